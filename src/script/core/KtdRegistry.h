#pragma once
// How families of commands, functions and settings join the Kotodama engine.
//
// The engine knows a word only by its table number (MAIN 101 commands, 102
// functions, 103 settings). A family is one file that registers the rows it
// implements: the number, the handler, and the security-gate class the row
// needs. Dispatch is a lookup of the number; a number no family registered
// fails loudly with the word as detail: a command with message 1, a
// function with message 6, a setting with message 102.
//
// A family keeps its state in its own class and hears when a fresh run
// resets the run state and when a run ends. Families may live in any
// library: the engine installs its own, and a program's composition root
// installs the others, for example the window families of src/script/host
// (which link QtWidgets) into an engine that links only QtCore:
//
//   class TurtleFamily final : public lumi::KtdFamily {
//   public:
//       void registerRows(lumi::KtdRegistry& rows) override {
//           rows.command(700, [this](lumi::KtdContext& k) {          // 右へ
//               turn(-k.evaluateNumber(k.objectArg()));
//           });
//           rows.function(205, [this](lumi::KtdContext&, const lumi::KtdArguments&) {
//               return QString::number(x_);                         // カメの横
//           });
//           rows.setting(7, [this](lumi::KtdContext& k, const QString& value) {
//               heading_ = 90 - k.evaluateNumber(value);            // 向きは　…
//           });
//       }
//       void reset(lumi::KtdContext&) override { heading_ = 90; x_ = 0; }
//   private:
//       void turn(double degrees);
//       double heading_ = 90, x_ = 0;
//   };
//
//   // kotodama's main:
//   lumi::KTD engine(host, &system);
//   engine.install(std::make_unique<TurtleFamily>());
//
// A word several families share (作 makes folders and windows, 表示 shows
// boxes and windows) is a row with a handler plus forms: a form is tried
// first, newest first, and returns false to hand the sentence on.
//
// Handlers reach the sentence, values, variables, errors, the gate, the
// events and the ports through KtdContext (KtdContext.h).

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace lumi {

class KtdContext;
class KtdArguments;

// The security-gate class of a row.
enum class KtdGate : unsigned char {
    Open,   // never asks the gate
    Gated,  // the engine asks the gate first; a refusal ends the sentence
    ByForm, // only some forms are gated: the handler calls KtdContext::gate()
};

// Tables of the words that reach families.
enum class KtdTableKind : unsigned char { Command = 101, Function = 102, Setting = 103 };

// A command reads its arguments from the context; a value it yields goes
// to LastResult (KtdContext::setLastResult).
using KtdCommand = std::function<void(KtdContext&)>;
// One form of a shared command word: true when it took the sentence.
using KtdCommandForm = std::function<bool(KtdContext&)>;
// A function returns its result; its arguments are the text in brackets.
using KtdFunction = std::function<QString(KtdContext&, const KtdArguments&)>;
// A setting sentence (word は　value); `value` is the text as written.
using KtdSetting = std::function<void(KtdContext&, const QString& value)>;

// What the interpreter and the evaluator ask about script objects
// (windows, controls, extension components). Without a host no name is an
// object. Every hook has a default, so a host overrides what it serves.
class KtdObjectHost {
public:
    virtual ~KtdObjectHost() = default;
    // The first dispatch step: an extension component named by the
    // sentence takes it. True when the sentence is done.
    virtual bool offerSentence(KtdContext&) { return false; }
    // The last command look-up: a web-browser object named by the object
    // argument handles the command word. True when it took it.
    virtual bool offerToBrowser(KtdContext&) { return false; }
    // A term read as "object の property"; nullopt when it names none.
    virtual std::optional<QString> property(KtdContext&, const QString& term) {
        return std::nullopt;
    }
    // The left side of a は/＝ sentence as "object の property"; false when
    // it names no property.
    virtual bool setProperty(KtdContext&, const QString& name, const QString& value) {
        return false;
    }
    // Whether a script object of that name exists (the condition "オブジェクト").
    virtual bool exists(KtdContext&, const QString& name) { return false; }
    // The host's GetSetInfo kinds "オブジェクト", "オブジェクトの設定" and "色".
    virtual QVariant info(KtdContext&, const QString& kind, const QString& content) { return {}; }
    // GetObjName: the name of the object owning a window handle.
    virtual QString nameOf(quintptr windowHandle) { return {}; }
};

class KtdRegistry {
public:
    // The row's handler; a later registration of the number replaces it.
    virtual void command(int number, KtdCommand handler, KtdGate gate = KtdGate::Open) = 0;
    // A form tried before the row's handler, the newest first.
    virtual void commandForm(int number, KtdCommandForm form) = 0;
    virtual void function(int number, KtdFunction handler, KtdGate gate = KtdGate::Open) = 0;
    virtual void setting(int number, KtdSetting handler) = 0;
    // The one object host; a later one replaces it (nullptr removes it).
    virtual void objects(KtdObjectHost* host) = 0;

    // Whether a number of a table has a handler or a form, and its gate.
    virtual bool handles(KtdTableKind table, int number) const = 0;
    virtual KtdGate gateOf(KtdTableKind table, int number) const = 0;

    // The context every handler receives, for families that keep it.
    virtual KtdContext& context() = 0;

protected:
    ~KtdRegistry() = default;
};

// A family of rows with its own state. The engine owns installed families.
class KtdFamily {
public:
    virtual ~KtdFamily() = default;
    virtual void registerRows(KtdRegistry& rows) = 0;
    // A fresh run resets the run state (not a run that preserves it).
    virtual void reset(KtdContext&) {}
    // Every run ends here: release what the run made.
    virtual void endRun(KtdContext&) {}
};

} // namespace lumi

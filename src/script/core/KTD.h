#pragma once
// The Kotodama engine object: what a host (the kotodama program, a test, an
// editor) sees of the script engine. Everything the engine needs from the
// user goes through lumi::UserPort; everything it needs from the platform
// (clock, dice, programs, file changes, stores, DLL calls, the day's access
// number) goes through KtdSystemPort, which the platform layer implements.
// Command families beyond the engine's own join through install()
// (KtdRegistry.h).

#include "common/Ports.h"
#include "script/core/KtdRegistry.h"
#include "script/core/KtdSystemPort.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace lumi {

class KtdEngine; // the run state and the interpreter

// Message box styles and answers in the numbering scripts use (they combine
// buttons and icons with ＋, and 質問 returns the answer's number).
namespace ktdbox {
inline constexpr int OK = 0, OKCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4,
                     RetryCancel = 5;
inline constexpr int IconStop = 16, IconQuestion = 32, IconWarning = 48, IconInformation = 64;
inline constexpr int AnswerOK = 1, AnswerCancel = 2, AnswerAbort = 3, AnswerRetry = 4,
                     AnswerIgnore = 5, AnswerYes = 6, AnswerNo = 7;
// The request a style number stands for (buttons, icon, default button 256/512).
MessageBoxRequest toRequest(const QString& text, const QString& title, int style);
int toAnswer(BoxResult result);
} // namespace ktdbox

class KTD {
public:
    // `user` and `system` must outlive the engine object.
    explicit KTD(UserPort& user, KtdSystemPort* system = nullptr);
    ~KTD();
    KTD(const KTD&) = delete;
    KTD& operator=(const KTD&) = delete;

    // Events. The host sets `cancel` to true when it did not handle a request.
    std::function<void(QString& answer, const QString& name)> GetData;
    std::function<void(bool& cancel, const QString& argument, const QVariant& number,
                       const QString& value, const QString& name)>
        SetData;
    std::function<void(bool& cancel, const QString& target, const QString& command)> RunCmd;

    void DoPause();
    // Safe to call from a signal handler or another thread: it only raises
    // two atomic flags that every loop of the interpreter watches.
    void DoStop();
    int GetErrLine() const;
    QString GetErrWord() const;
    int GetStatus() const;
    QString GetObjName(quintptr windowHandle) const;
    QString GetForEditor(int kind) const;
    void Run(const QString& programText, qint32 accessNumber, const QString& fileName,
             int preserve);
    void RunComnd(const QString& line);
    // Reads the file as code page 932 text; an unreadable file runs as an
    // empty program.
    void RunFile(const QString& fileName, qint32 accessNumber, int preserve);
    QVariant GetSetInfo(const QString& kind, const QString& content);
    void SetObj(QObject* window);
    void SetDebugObj(bool attached);
    void SetStopLine(const QList<qint16>& lines);
    QString xCallBack(int kind, const QString& name, const QString& argument);

    // The files named by "使うファイルは　" lines of the current program, in
    // line order, as written (not evaluated).
    QStringList UsedFiles() const;
    // Evaluates each used file name and deletes the file; failures ignored.
    void DeleteUsedFiles();

    // The day's access number as the system port computes it.
    qint32 AccessNumber() const;

    // Adds a family of commands, functions and settings; the engine owns it.
    void install(std::unique_ptr<KtdFamily> family);
    KtdRegistry& registry();

    // The interpreter, for tests of its look-ups.
    KtdEngine& engine() { return *d; }

private:
    QVariant InfoOnDeepStack(const QString& kind, const QString& content);
    QString CallBackOnDeepStack(int kind, const QString& name, const QString& argument);
    std::unique_ptr<KtdEngine> d;
};

} // namespace lumi

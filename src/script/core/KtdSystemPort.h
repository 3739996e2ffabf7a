#pragma once
// The platform pieces the script engine calls: the clock, the random
// source, programs it starts, changes to the file system, the registry
// substitute, the settings stores and DLL calls. The composition root of a
// program passes one implementation to the engine; a test overrides what it
// wants to fix (the date, the dice, the programs) and keeps the rest.
//
// The defaults of the clock, dice, programs and file changes act on this
// machine through QtCore; the stores and DLL calls default to "missing" so
// that a host without a platform layer still runs scripts.

#include "common/Ports.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace lumi {

// One argument of a DLL call, as the engine builds it from the script.
// Texts are code page 932 bytes without the terminating NUL; the callee's
// buffer is read back into `text` (up to its first NUL) after the call.
struct KtdDllField {
    bool isText = false;
    qint32 number = 0;
    QByteArray text;
};

struct KtdDllArgument {
    enum class Kind { Number, Text, Block };
    Kind kind = Kind::Number;
    qint32 number = 0;
    QByteArray text;
    // For Kind::Block: one pointer-sized field per element, in element order.
    QList<KtdDllField> fields;
};

enum class KtdDllStatus { Ok, LibraryNotFound, FunctionNotFound, CallFailed };

// What became of a program the script asked to start.
struct KtdStartedProgram {
    enum class Status { Started, NotFound, NotAProgram };
    Status status = Status::NotFound;
    qint64 processId = 0;
};

class KtdSystemPort {
public:
    virtual ~KtdSystemPort() = default;

    // ---- time and chance

    // The current local date and time (今, 日付, 時間, タイマー and the rest).
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    // A fresh random source; the engine asks for one at every fresh run.
    virtual std::unique_ptr<RandomSource> newRandomSource() {
        return std::make_unique<MersenneRandom>();
    }

    // The day's access number; the same formula is used where a run is
    // started and where the engine checks it.
    virtual qint32 accessNumber(const QDate& day) const { return 0; }

    // ---- programs

    // Starts the program a command line names (program, then arguments in
    // the usual quoting). With `wait` it returns once the program ended,
    // calling `keepWaiting` about every 20 ms; the wait ends early when
    // that returns false.
    virtual KtdStartedProgram startProgram(const QString& commandLine, bool wait,
                                           const std::function<bool()>& keepWaiting);

    // ---- changes to the file system; each returns false when it failed

    virtual bool makeFolder(const QString& path);   // parents included
    virtual bool removeFolder(const QString& path); // with everything in it
    virtual bool removeFile(const QString& path);
    virtual bool copyFile(const QString& from, const QString& to);
    virtual bool moveFile(const QString& from, const QString& to); // also renames
    // Replaces the file's content as a whole (never half-written).
    virtual bool writeFile(const QString& path, const QByteArray& bytes);
    virtual bool setCurrentFolder(const QString& path);

    // ---- stores

    // An entry of the engine's own settings file ("sysdatze.zrf"), e.g.
    // "Kotodama\\Sec"; nullopt when the file or the entry is missing.
    virtual std::optional<QString> engineSetting(const QString& name) const { return std::nullopt; }

    // Registry substitute. `root` is one of the HKEY_ names (upper case,
    // already checked by the engine), `key` the key path with backslashes.
    // Returns false when the value could not be written.
    virtual bool registryWrite(const QString& root, const QString& key, const QString& valueName,
                               const QString& value) {
        return false;
    }
    // nullopt when the key or the value is missing.
    virtual std::optional<QString> registryRead(const QString& root, const QString& key,
                                                const QString& valueName) {
        return std::nullopt;
    }
    // Deletes a key with everything below it; false when that failed.
    virtual bool registryDeleteKey(const QString& root, const QString& key) { return false; }

    // Per-user application settings of the application "Kotodama".
    // `section` is already "AppSettings\\" + the script's section.
    virtual QString appSettingRead(const QString& section, const QString& key) { return {}; }
    // An empty value deletes the key; an empty key deletes the section.
    virtual void appSettingWrite(const QString& section, const QString& key, const QString& value) {
    }

    // ---- DLL calls

    // Calls `function` of `library` with the standard calling convention and
    // a 32-bit integer result. Text and block arguments are updated in place
    // with what the callee left in their buffers.
    virtual KtdDllStatus callDll(const QString& library, const QString& function,
                                 QList<KtdDllArgument>& arguments, qint32& result) {
        return KtdDllStatus::LibraryNotFound;
    }
};

} // namespace lumi

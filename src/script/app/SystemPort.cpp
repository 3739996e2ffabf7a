/*
 * Carries out the engine's platform requests. Each method hands its arguments to one of three
 * stores built in the constructor (the settings file in the program folder, the registry tree and
 * the application settings kept in that tree) or to the DLL caller. callDll carries the one real
 * conversion: it copies the engine's arguments into the DLL layer's own types, makes the call,
 * copies the changed text and fields back and maps the status.
 */
#include "script/app/SystemPort.h"

#include "script/sys/AccessNumber.h"
#include "script/sys/DllCall.h"
#include "script/sys/LibraryPort.h"

namespace lumi {
namespace {
const QString AppName = QStringLiteral("Kotodama");
}

// appSettings_ is built on registry_, so registry_ must already exist; the member order in the
// class declaration ensures this.
SystemPort::SystemPort(const QString& programFolder, const QString& registryFile)
    : settings_(ZekoSys::FilePathIn(programFolder)), registry_(registryFile),
      appSettings_(registry_) {}

qint32 SystemPort::accessNumber(const QDate& day) const {
    return AccessNumber(day);
}

KtdStartedProgram SystemPort::startProgram(const QString& commandLine, bool wait,
                                           const std::function<bool()>& keepWaiting) {
    // The command line is first translated by PlatformCommandLine, then started by the base
    // implementation with the same wait and keepWaiting.
    return KtdSystemPort::startProgram(PlatformCommandLine(commandLine), wait, keepWaiting);
}

std::optional<QString> SystemPort::engineSetting(const QString& name) const {
    // An absent entry gives nullopt, so the engine can tell it apart from an entry whose value is
    // empty.
    if (!settings_.HasYSetting(name))
        return std::nullopt;
    return settings_.GetYSetting(name);
}

bool SystemPort::registryWrite(const QString& root, const QString& key, const QString& valueName,
                               const QString& value) {
    return registry_.SetValue(root, key, valueName, value);
}

std::optional<QString> SystemPort::registryRead(const QString& root, const QString& key,
                                                const QString& valueName) {
    return registry_.Value(root, key, valueName);
}

bool SystemPort::registryDeleteKey(const QString& root, const QString& key) {
    return registry_.DeleteKey(root, key);
}

QString SystemPort::appSettingRead(const QString& section, const QString& key) {
    // Every application setting is kept under the one application name "Kotodama".
    return appSettings_.GetSetting(AppName, section, key);
}

void SystemPort::appSettingWrite(const QString& section, const QString& key, const QString& value) {
    // An empty key deletes the whole section and an empty value deletes just that key; only a
    // non-empty value is saved. For ("s", "k", "") the key k in section s is removed.
    if (key.isEmpty())
        appSettings_.DeleteSetting(AppName, section);
    else if (value.isEmpty())
        appSettings_.DeleteSetting(AppName, section, key);
    else
        appSettings_.SaveSetting(AppName, section, key, value);
}

KtdDllStatus SystemPort::callDll(const QString& library, const QString& function,
                                 QList<KtdDllArgument>& arguments, qint32& result) {
    QList<dll::Argument> args;
    args.reserve(arguments.size());
    for (const KtdDllArgument& a : arguments) {
        // Number and text are copied for every kind; only the kind field is translated.
        dll::Argument d;
        d.number = a.number;
        d.text = a.text;
        switch (a.kind) {
        case KtdDllArgument::Kind::Number:
            d.kind = dll::Argument::Kind::Number;
            break;
        case KtdDllArgument::Kind::Text:
            d.kind = dll::Argument::Kind::Text;
            break;
        case KtdDllArgument::Kind::Block:
            d.kind = dll::Argument::Kind::Block;
            break;
        }
        for (const KtdDllField& f : a.fields)
            d.fields.append(dll::Field{f.isText, f.number, f.text});
        args.append(d);
    }
    const dll::Status status = dll::Call(library, function, args, result);
    // Only text and block fields are copied back, by position and up to the shorter list. A DLL's
    // change to a text or block argument is therefore seen by the script, but the argument's own
    // number is not copied back.
    for (qsizetype i = 0; i < args.size() && i < arguments.size(); ++i) {
        arguments[i].text = args[i].text;
        for (qsizetype f = 0; f < args[i].fields.size() && f < arguments[i].fields.size(); ++f) {
            arguments[i].fields[f].isText = args[i].fields[f].isText;
            arguments[i].fields[f].number = args[i].fields[f].number;
            arguments[i].fields[f].text = args[i].fields[f].text;
        }
    }
    // CallFailed, like any status value outside the four named ones, falls through to the return
    // after the switch.
    switch (status) {
    case dll::Status::Ok:
        return KtdDllStatus::Ok;
    case dll::Status::LibraryNotFound:
        return KtdDllStatus::LibraryNotFound;
    case dll::Status::FunctionNotFound:
        return KtdDllStatus::FunctionNotFound;
    case dll::Status::CallFailed:
        break;
    }
    return KtdDllStatus::CallFailed;
}

} // namespace lumi

/*
 * Implements the engine's KtdSystemPort on top of three stores one instance owns: the settings
 * file in the program folder, the registry tree, and the application settings kept in that tree.
 * The engine calls its overrides for access numbers, starting programs, settings, registry entries
 * and DLL calls.
 */
#pragma once
// The engine's platform port over this layer's stores and DLL calls.

#include "script/core/KTD.h"
#include "script/sys/Registry.h"
#include "script/sys/ZekoSys.h"

namespace lumi {

class SystemPort final : public KtdSystemPort {
public:
    // `programFolder` holds "sysdatze.zrf"; `registryFile` the registry tree.
    SystemPort(const QString& programFolder,
               const QString& registryFile = Registry::DefaultFilePath());

    // Delegates to AccessNumber for the given day.
    qint32 accessNumber(const QDate& day) const override;
    // The program table's Windows programs become this platform's.
    KtdStartedProgram startProgram(const QString& commandLine, bool wait,
                                   const std::function<bool()>& keepWaiting) override;
    std::optional<QString> engineSetting(const QString& name) const override;
    bool registryWrite(const QString& root, const QString& key, const QString& valueName,
                       const QString& value) override;
    std::optional<QString> registryRead(const QString& root, const QString& key,
                                        const QString& valueName) override;
    bool registryDeleteKey(const QString& root, const QString& key) override;
    QString appSettingRead(const QString& section, const QString& key) override;
    void appSettingWrite(const QString& section, const QString& key, const QString& value) override;
    KtdDllStatus callDll(const QString& library, const QString& function,
                         QList<KtdDllArgument>& arguments, qint32& result) override;

private:
    // Only read in this class, by engineSetting.
    ZekoSys settings_;
    Registry registry_;
    // Refers to registry_ and is declared after it, which the constructor's initialisation order
    // depends on.
    AppSettings appSettings_;
};

} // namespace lumi

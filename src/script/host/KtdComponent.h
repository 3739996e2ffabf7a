#pragma once
// Extension components: on this platform a component named by a program
// identifier ("KTDNet.MailClass", "KTDSample.Counter" …) is made by a
// plugin library in the engine's plugin folder. The plugin's root object
// implements KtdComponentFactory; each component it makes answers the
// engine's three calls:
//   RunCmd (argument, command word)  → true when it did not handle it
//   GetData (property)               → text
//   SetData (argument, number, value, property)
// and hears the engine object once, through SetKTDClass.

#include <QString>
#include <QStringList>
#include <QtPlugin>

namespace lumi {

class KTD;

class KtdComponent {
public:
    virtual ~KtdComponent() = default;
    virtual void SetKTDClass(KTD* engine) = 0;
    virtual bool RunCmd(const QString& argument, const QString& command) = 0;
    virtual QString GetData(const QString& property) = 0;
    virtual void SetData(const QString& argument, double number, const QString& value,
                         const QString& property) = 0;
};

class KtdComponentFactory {
public:
    virtual ~KtdComponentFactory() = default;
    // The program identifiers the plugin makes components for.
    virtual QStringList programIds() const = 0;
    // A new component, owned by the caller; null for an unknown identifier.
    virtual KtdComponent* create(const QString& programId) = 0;
};

} // namespace lumi

#define KtdComponentFactory_iid "Kotodama.KtdComponentFactory/1"
Q_DECLARE_INTERFACE(lumi::KtdComponentFactory, KtdComponentFactory_iid)

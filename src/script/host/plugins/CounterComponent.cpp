// KTDSample.Counter: a sentence with the component as its object and a
// command word beginning with 数え adds one to its count 数; the property
// 数 reads and sets the count, 名前 reads the identifier.
#include "script/host/KtdComponent.h"

#include <QHash>
#include <QObject>

namespace {

class Counter final : public lumi::KtdComponent {
public:
    void SetKTDClass(lumi::KTD*) override {}
    bool RunCmd(const QString& argument, const QString& command) override {
        if (!command.startsWith(QStringLiteral("数え")))
            return true; // not ours
        ++counts_[QStringLiteral("数")];
        return false;
    }
    QString GetData(const QString& property) override {
        if (property == QStringLiteral("名前"))
            return QStringLiteral("KTDSample.Counter");
        return QString::number(counts_.value(property));
    }
    void SetData(const QString&, double number, const QString&, const QString& property) override {
        counts_[property] = int(number);
    }

private:
    QHash<QString, int> counts_;
};

class CounterFactory final : public QObject, public lumi::KtdComponentFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KtdComponentFactory_iid)
    Q_INTERFACES(lumi::KtdComponentFactory)
public:
    QStringList programIds() const override { return {QStringLiteral("KTDSample.Counter")}; }
    lumi::KtdComponent* create(const QString& id) override {
        return id == QStringLiteral("KTDSample.Counter") ? new Counter : nullptr;
    }
};

} // namespace

#include "CounterComponent.moc"

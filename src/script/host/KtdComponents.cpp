// Extension components reached by name: メール, エクセル, ワード,
// ダイレクト３Ｄ, ダイレクトサウンド and 拡張オブジェクト followed by a
// program identifier, made by plugins of the engine's plugin folder.
#include "script/core/KTD.h"
#include "script/core/KtdText.h"
#include "script/host/KtdComponent.h"
#include "script/host/KtdWindowHost.h"

#include <QDir>
#include <QPluginLoader>

namespace lumi {

using namespace ktdtext;

namespace {

struct Named {
    const char16_t* name;
    const char* programId;
};

constexpr Named kNamed[] = {
    {u"ダイレクト３Ｄ", "KTDDirectX.Dx3DKTD"}, {u"ダイレクトサウンド", "KTDDirectX.DxSdKTD"},
    {u"メール", "KTDNet.MailClass"},          {u"エクセル", "KTDOffice.ExcelClass"},
    {u"ワード", "KTDOffice.WordClass"}};

} // namespace

QString KtdWindowHost::componentId(const QString& name) {
    const QString n = trimSpaces(name);
    for (const Named& c : kNamed)
        if (n == QString::fromUtf16(c.name))
            return QString::fromLatin1(c.programId);
    const QString extension = QStringLiteral("拡張オブジェクト");
    if (n.startsWith(extension) && n.size() > extension.size()) {
        const QString id = trimSpaces(n.mid(extension.size()));
        // 拡張オブジェクト１ is a control; an identifier has a dot.
        if (id.contains(u'.'))
            return id;
    }
    return {};
}

KtdComponent* KtdWindowHost::component(KtdContext& k, const QString& programId) {
    auto found = components_.find(programId);
    if (found != components_.end())
        return found->second.get();
    if (!k.gate())
        return nullptr;
    std::unique_ptr<KtdComponent> made;
    const QDir folder(pluginFolder_);
    if (!pluginFolder_.isEmpty())
        for (const QString& file : folder.entryList(QDir::Files, QDir::Name)) {
            QPluginLoader loader(folder.filePath(file));
            auto* factory = qobject_cast<KtdComponentFactory*>(loader.instance());
            if (!factory || !factory->programIds().contains(programId))
                continue;
            made.reset(factory->create(programId));
            if (made)
                break;
        }
    if (!made) {
        k.showError(603, 16, programId);
        return nullptr;
    }
    made->SetKTDClass(&ktd_);
    KtdComponent* c = made.get();
    components_[programId] = std::move(made);
    return c;
}

bool KtdWindowHost::offerSentence(KtdContext& k) {
    const QString object = trimSpaces(k.objectArg());
    // "component の property" is a value of the sentence, not its object.
    if (object.isEmpty() || findFirstOutside(object, u"の") >= 0)
        return false;
    const QString id = componentId(object);
    if (id.isEmpty())
        return false;
    KtdComponent* c = component(k, id);
    if (!c)
        return true;
    // The component answers true when the sentence was not its own.
    return !c->RunCmd(object, k.commandWord());
}

} // namespace lumi

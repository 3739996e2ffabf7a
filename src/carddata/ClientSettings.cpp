/*
 * Reads and writes the battle client's settings record against an ini file, and derives the
 * default lobby, address-lookup and help addresses from one host. Loading reads the document once
 * through IniDocument, then parses each key on its own with readFlag, ParseInt16 or parseWhole,
 * keeping the field's default when a key is missing or does not parse. Saving goes through
 * INIAccess one key at a time from a fixed list and stops at the first key that fails. Which host
 * every default address uses is chosen at build time by LUMI_LOBBY_HOST.
 */
#include "carddata/ClientSettings.h"

#include "carddata/CardInfo.h"
#include "carddata/INIAccess.h"
#include "carddata/IniDocument.h"

#include <limits>

namespace lumi {

QString DefaultLobbyHost() {
#ifdef LUMI_LOBBY_HOST
    return QStringLiteral(LUMI_LOBBY_HOST);
#else
    return QStringLiteral("http://lobby.luminaria-online.example/");
#endif
}

QString DefaultGetIPURL() {
    return DefaultLobbyHost() + QStringLiteral("ipaddr.php");
}

QString DefaultLobbyURL() {
    return DefaultLobbyHost() + QStringLiteral("lmnlobby.php");
}

// Page paths are appended to the host exactly as given, with no slash added between them. The "&"
// in each caption marks the menu's access key.
QList<HelpLink> HelpLinks() {
    const QString site = DefaultLobbyHost();
    return {{QStringLiteral("公式サイト(&O)"), site},
            {QStringLiteral("遊び方(&H)"), site + QStringLiteral("howto/")},
            {QStringLiteral("カードリスト(&C)"), site + QStringLiteral("cards/")},
            {QStringLiteral("掲示板(&B)"), site + QStringLiteral("bbs/")}};
}

namespace {

bool readFlag(const IniDocument& ini, const char* section, const char* key) {
    // "1" is on; "0" and anything else give the default, which is off.
    return ini.get(QLatin1String(section), QLatin1String(key)) == QLatin1String("1");
}

// Reads only base-10 text after trimming, so "0x10" fails. An out-of-range value is rejected, not
// clamped: "70000" with the range 1 to 65535 gives nullopt.
std::optional<qint64> parseWhole(const QString& text, qint64 lo, qint64 hi) {
    bool ok = false;
    qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v < lo || v > hi)
        return std::nullopt;
    return v;
}

} // namespace

ClientSettings LoadINISetting(const QString& settingsFile) {
    ClientSettings s;
    // A missing or unreadable file becomes an empty document, so every lookup below behaves as if
    // its key were absent, and each field keeps its default.
    IniDocument ini = IniDocument::load(settingsFile).value_or(IniDocument());
    auto get = [&](const char* section, const char* key) {
        return ini.get(QLatin1String(section), QLatin1String(key));
    };

    s.DefaultName = get("Connection", "DefaultName");
    s.GetIPfromWeb = readFlag(ini, "Connection", "GetIPfromWeb");
    // An empty value keeps the built-in address rather than storing a blank one. The same holds
    // for LobbyURL.
    if (QString v = get("Connection", "GetIPURL"); !v.isEmpty())
        s.GetIPURL = v;
    if (QString v = get("Connection", "LobbyURL"); !v.isEmpty())
        s.LobbyURL = v;

    s.AutoopenOnTurnstart = readFlag(ini, "General", "AutoopenOnTurnstart");
    s.ManuallyTurnstart = readFlag(ini, "General", "ManuallyTurnstart");
    s.TurnendFunction = readFlag(ini, "General", "TurnendFunction");
    s.DrawCheck = readFlag(ini, "General", "DrawCheck");
    // Moonpetal is read here, but SaveINISetting never writes it; only SaveMoonpetal does.
    s.Moonpetal = readFlag(ini, "General", "Moonpetal");
    s.UsePalette = readFlag(ini, "General", "UsePalette");
    s.TurnEndReturn = readFlag(ini, "General", "TurnEndReturn");
    // An unparsable AutoBackup falls back to 0, which is also the default.
    s.AutoBackup = ParseInt16(get("General", "AutoBackup")).value_or(0);
    s.AutoBackupSecurityLevel = ParseInt16(get("General", "AutoBackupSecurityLevel")).value_or(0);
    // An empty SSTPLevel is skipped. A value that does not parse keeps the current field value,
    // which at this point is still the default.
    if (QString v = get("General", "SSTPLevel"); !v.isEmpty())
        s.SSTPLevel = ParseInt16(v).value_or(s.SSTPLevel);
    // A port outside 1 to 65535 falls back to the default: "0" or "70000" both give
    // DefaultSSTPPort.
    if (QString v = get("General", "SSTPPort"); !v.isEmpty())
        s.SSTPPort = int(parseWhole(v, 1, 65535).value_or(DefaultSSTPPort));

    s.ChangeFieldColor = readFlag(ini, "View", "ChangeFieldColor");
    // FieldColor accepts the whole int32 range, so negative numbers load too. Text that is not a
    // number gives DefaultFieldColor.
    if (QString v = get("View", "FieldColor"); !v.isEmpty())
        s.FieldColor = std::int32_t(parseWhole(v, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max())
                                        .value_or(DefaultFieldColor));
    s.FieldSign = readFlag(ini, "View", "FieldSign");

    s.OnJoin = get("Sound", "OnJoin");
    s.OnLeave = get("Sound", "OnLeave");
    s.OnBattleStart = get("Sound", "OnBattleStart");
    s.OnBattleEnd = get("Sound", "OnBattleEnd");
    s.OnTurnStart = get("Sound", "OnTurnStart");

    s.MyMasterEnabled = readFlag(ini, "MyMaster", "Enabled");
    s.MyMasterPath = get("MyMaster", "Path");
    return s;
}

// Collects every key and value first, then writes them in list order, so the file is updated in
// the same order on every save.
bool SaveINISetting(const ClientSettings& s, const QString& settingsFile, UserPort* report,
                    bool deckBuilder) {
    INIAccess ini;
    ini.FileName = settingsFile;
    auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    auto num = [](qint64 n) { return QString::number(n); };

    struct Item {
        const char* section;
        const char* key;
        QString value;
    };
    QList<Item> items = {
        {"Connection", "DefaultName", s.DefaultName},
        {"Connection", "GetIPURL", s.GetIPURL},
        {"Connection", "GetIPfromWeb", flag(s.GetIPfromWeb)},
        {"Connection", "LobbyURL", s.LobbyURL},
        {"General", "AutoopenOnTurnstart", flag(s.AutoopenOnTurnstart)},
        {"General", "ManuallyTurnstart", flag(s.ManuallyTurnstart)},
        {"General", "TurnendFunction", flag(s.TurnendFunction)},
        {"General", "DrawCheck", flag(s.DrawCheck)},
        {"General", "UsePalette", flag(s.UsePalette)},
        {"General", "TurnEndReturn", flag(s.TurnEndReturn)},
        {"General", "AutoBackup", num(s.AutoBackup)},
        {"General", "AutoBackupSecurityLevel", num(s.AutoBackupSecurityLevel)},
    };
    // A level of 0 or below writes neither SSTPLevel nor SSTPPort.
    if (s.SSTPLevel > 0) {
        items.append({"General", "SSTPLevel", num(s.SSTPLevel)});
        items.append({"General", "SSTPPort", num(s.SSTPPort)});
    }
    items.append({
        {"View", "ChangeFieldColor", flag(s.ChangeFieldColor)},
        {"View", "FieldColor", num(s.FieldColor)},
        {"View", "FieldSign", flag(s.FieldSign)},
        {"Sound", "OnJoin", s.OnJoin},
        {"Sound", "OnLeave", s.OnLeave},
        {"Sound", "OnBattleStart", s.OnBattleStart},
        {"Sound", "OnBattleEnd", s.OnBattleEnd},
        {"Sound", "OnTurnStart", s.OnTurnStart},
        {"MyMaster", "Enabled", flag(s.MyMasterEnabled)},
        {"MyMaster", "Path", s.MyMasterPath},
    });

    // Stops at the first key that fails. Keys written before it stay written, and the error text
    // comes from the INIAccess LastError of that write.
    for (const Item& it : items) {
        if (!ini.SetINIData(QLatin1String(it.key), it.value, QLatin1String(it.section))) {
            if (report)
                ReportError(*report, ErrFileAccess, FileAccessErrorText(ini.LastError),
                            QStringLiteral("mdlMain.SaveINISetting"), deckBuilder);
            return false;
        }
    }
    return true;
}

// Touches only General/Moonpetal, writing "1" or "0"; nothing is reported on failure.
bool SaveMoonpetal(bool on, const QString& settingsFile) {
    INIAccess ini;
    ini.FileName = settingsFile;
    return ini.SetINIData(QStringLiteral("Moonpetal"),
                          on ? QStringLiteral("1") : QStringLiteral("0"),
                          QStringLiteral("General"));
}

} // namespace lumi

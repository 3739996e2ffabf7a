// The persistent stores of 設定 (command 29, function 220): the registry,
// a settings file named by the setting 設定ファイル, and the per-user
// application settings.
#include "common/Cp932.h"
#include "common/TextFile.h"
#include "script/core/KtdContext.h"
#include "script/core/KtdText.h"
#include "script/core/families/CoreFamilies.h"

namespace lumi {

using namespace ktdtext;

namespace {

// Splits at every の outside 「」 and （）; a の in the first position does not split.
QStringList splitAtNo(const QString& text) {
    QStringList out;
    // The mask marks what lies inside 「」 and （）, so a の in a quoted registry path such as
    // 「HKEY_CURRENT_USER\Aの設定\B」 stays part of its piece.
    const BracketMask mask(text, Corner | FullParen);
    qsizetype b = 0;
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text[i] == u'の' && !mask.inside(i)) {
            out << text.mid(b, i - b);
            b = i + 1;
        }
    // The last piece is always added, so an empty text gives one empty piece, and two の in a row
    // give an empty piece between them.
    out << text.mid(b);
    return out;
}

// A missing or unreadable file gives an empty list, so a first write starts a new file.
QStringList settingsFileLines(const QString& path) {
    std::optional<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return {};
    QString text = cp932::decode(*bytes);
    text.replace(CrLf, QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The file is written ending in CrLf, and that would leave an empty last element; dropping it
    // keeps each rewrite from adding a blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A settings file in the usual [section] key=value form, in code page 932:
// the key's line is replaced, or a new one goes after the section's last
// line (the section is appended when missing).
bool writeIniValue(KtdSystemPort& port, const QString& path, const QString& section,
                   const QString& key, const QString& value) {
    // An empty path means the setting 設定ファイル was never given or was cleared by reset; returning
    // false makes store report the failure.
    if (path.isEmpty())
        return false;
    QStringList lines = settingsFileLines(path);
    const QString header = QLatin1Char('[') + section + QLatin1Char(']');
    qsizetype sec = -1;
    // Only the first matching header counts; the comparison is trimmed and case-insensitive.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed().compare(header, Qt::CaseInsensitive) == 0) {
            sec = i;
            break;
        }
    const QString entry = key + QLatin1Char('=') + value;
    if (sec < 0) {
        lines << header << entry;
    } else {
        qsizetype i = sec + 1;
        qsizetype insertAt = i;
        bool done = false;
        // The scan stops at the next line that starts with '['. insertAt follows the last
        // non-blank line, so a new key goes before the blank lines that separate sections.
        // Example: ["[A]","x=1","","[B]"] with key y gives insertAt 2, which yields
        // ["[A]","x=1","y=v","","[B]"].
        for (; i < lines.size() && !lines[i].trimmed().startsWith(QLatin1Char('[')); ++i) {
            if (!lines[i].trimmed().isEmpty())
                insertAt = i + 1;
            const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
            // The key matches case-insensitively on the trimmed text before the first '='. The
            // replaced line uses the caller's spelling of the key.
            if (eq >= 0 && lines[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
                lines[i] = entry;
                done = true;
                break;
            }
        }
        if (!done)
            lines.insert(insertAt, entry);
    }
    // The result is whatever the port's write returns, so a failed write is reported by store.
    return port.writeFile(path, cp932::encode(lines.join(CrLf) + CrLf));
}

QString readIniValue(const QString& path, const QString& section, const QString& key) {
    const QString header = QLatin1Char('[') + section + QLatin1Char(']');
    // Lines before any header never match, because in starts false. Each header sets it again, so
    // a section that appears twice is searched both times.
    bool in = false;
    for (const QString& line : settingsFileLines(path)) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            in = t.compare(header, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (in && eq >= 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

bool isRegistryRoot(const QString& root) {
    static const QStringList roots = {
        QStringLiteral("HKEY_CLASSES_ROOT"),     QStringLiteral("HKEY_CURRENT_USER"),
        QStringLiteral("HKEY_LOCAL_MACHINE"),    QStringLiteral("HKEY_USERS"),
        QStringLiteral("HKEY_PERFORMANCE_DATA"), QStringLiteral("HKEY_CURRENT_CONFIG"),
        QStringLiteral("HKEY_DYN_DATA")};
    // The match is case-sensitive; registryPlace upper-cases the root before asking.
    return roots.contains(root);
}

// A registry place: root \ key path \ value name.
struct RegistryPlace {
    QString root, key, valueName;
};

// Checks the place the way both directions of 設定 do; reports and gives
// nullopt when it is not one.
std::optional<RegistryPlace> registryPlace(KtdContext& k, const QString& spec) {
    // The text is split at its first and last backslash. "HKEY_CURRENT_USER\Software\X\Name" gives
    // key "Software\X" and value name "Name". "hkey_users\Name" has only one backslash, so it
    // gives root HKEY_USERS with an empty key.
    const qsizetype first = spec.indexOf(u'\\');
    const qsizetype last = spec.lastIndexOf(u'\\');
    if (first < 0) {
        k.showError(QStringLiteral("キーが不正です。{ch}"
                                   "キーを指定するときは「 」をつける必要があります。"),
                    48);
        return std::nullopt;
    }
    RegistryPlace place;
    place.root = spec.left(first).toUpper();
    if (!isRegistryRoot(place.root)) {
        k.showError(32, 48, spec.left(first));
        return std::nullopt;
    }
    place.key = first < last ? spec.mid(first + 1, last - first - 1) : QString();
    place.valueName = spec.mid(last + 1);
    return place;
}

class StoreFamily final : public KtdFamily {
public:
    void registerRows(KtdRegistry& rows) override {
        rows.command(
            29, [this](KtdContext& k) { store(k); }, KtdGate::ByForm);
        rows.function(
            220, [this](KtdContext& k, const KtdArguments& a) { return read(k, a.text()); },
            KtdGate::ByForm);
        // The file name is evaluated once, when the setting is met, and is then kept for every
        // later 設定 and function 220.
        rows.setting(
            34, [this](KtdContext& k, const QString& value) { settingsFile_ = k.evaluate(value); });
    }
    // After a reset, writes to the settings file fail until the setting is given again.
    void reset(KtdContext&) override { settingsFile_.clear(); }

private:
    QString settingsFile_;

    void store(KtdContext& k) {
        const QString target = k.targetArg();
        const QString value = k.evaluate(k.objectArg());
        QStringList parts = splitAtNo(target);
        // Each piece is evaluated on its own, so a variable in any position stands for its value.
        for (QString& p : parts)
            p = k.evaluate(p);
        if (parts.value(0) == QStringLiteral("レジストリ")) {
            // Only the registry branch asks the gate; a refusal silently does nothing.
            if (!k.gate())
                return;
            const std::optional<RegistryPlace> place = registryPlace(k, parts.value(1));
            if (place &&
                !k.system().registryWrite(place->root, place->key, place->valueName, value))
                k.showError(26, 48);
            return;
        }
        if (parts.value(0) == QStringLiteral("設定ファイル")) {
            if (!writeIniValue(k.system(), settingsFile_, parts.value(1), parts.value(2), value))
                k.showError(QStringLiteral("設定ファイルへの書き込みが失敗しました"), 48);
            return;
        }
        // Any other first word names a section under AppSettings\. The second piece is the key,
        // and further pieces are ignored.
        k.system().appSettingWrite(QStringLiteral("AppSettings\\") + parts.value(0), parts.value(1),
                                   value);
    }

    QString read(KtdContext& k, const QString& spec) {
        QStringList parts = splitAtNo(spec);
        for (QString& p : parts)
            p = k.evaluate(p);
        // The two-piece check comes before the branches, so for 設定ファイル a missing key piece reads
        // as an empty key.
        if (parts.size() < 2) {
            k.showError(35, 48);
            return {};
        }
        if (parts[0] == QStringLiteral("レジストリ")) {
            if (!k.gate())
                return {};
            const std::optional<RegistryPlace> place = registryPlace(k, parts[1]);
            if (!place)
                return {};
            const std::optional<QString> v =
                k.system().registryRead(place->root, place->key, place->valueName);
            // A registry value is cut to its first 255 characters; a missing value gives empty
            // text.
            return v ? v->left(255) : QString();
        }
        if (parts[0] == QStringLiteral("設定ファイル"))
            return readIniValue(settingsFile_, parts.value(1), parts.value(2));
        return k.system().appSettingRead(QStringLiteral("AppSettings\\") + parts[0], parts[1]);
    }
};

} // namespace

std::unique_ptr<KtdFamily> makeStoreFamily() {
    return std::make_unique<StoreFamily>();
}

} // namespace lumi

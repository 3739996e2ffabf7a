// Screen and system questions (functions 200–229 that the other families
// do not answer), and the ports of the library families: every answer that
// depends on windows comes from the host port, so a console run answers
// with the port's documented defaults.
#include "script/core/KTD.h"
#include "script/core/KtdContext.h"
#include "script/core/KtdText.h"
#include "script/core/families/CoreFamilies.h"
#include "script/core/families/FamilyText.h"
#include "script/core/families/LibraryPorts.h"

#include <QFile>
#include <QSysInfo>
#include <cmath>

namespace lumi {

using namespace ktdtext;

namespace {

using Args = const KtdArguments&;


// Colour text as every colour answer writes it: "&h" and RRGGBB.
QString colourText(int r, int g, int b) {
    // Each component is clamped to 0–255 and written as two hex digits. Uppercasing also raises
    // the prefix, so it is lowered back. Example: (255, 0, 16) gives "&hFF0010"; 300 clamps to FF.
    auto byte = [](int v) { return qBound(0, v, 255); };
    return QStringLiteral("&h%1%2%3")
        .arg(byte(r), 2, 16, QLatin1Char('0'))
        .arg(byte(g), 2, 16, QLatin1Char('0'))
        .arg(byte(b), 2, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QStringLiteral("&H"), QStringLiteral("&h"));
}

// ＨＬＳ in the ranges of the system's colour dialog: hue, lightness and
// saturation 0–240.
QString hlsColour(double h, double l, double s) {
    // Hue wraps into [0, 240) even when negative: -40 becomes 200. Lightness and saturation are
    // clamped and scaled to 0–1.
    h = std::fmod(std::fmod(h, 240) + 240, 240);
    l = qBound(0.0, l, 240.0) / 240;
    s = qBound(0.0, s, 240.0) / 240;
    // With no saturation the colour is grey from lightness alone: lightness 120 scales to 0.5,
    // giving 128 for each channel.
    if (s == 0) {
        const int v = int(std::lround(l * 255));
        return colourText(v, v, v);
    }
    // m2 and m1 are the upper and lower channel levels of the HLS conversion. Example: lightness
    // 120 and saturation 240 give m2 = 1 and m1 = 0.
    const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double m1 = 2 * l - m2;
    // Hue runs over 240 units, so 40 units stand for 60 degrees. A channel rises over 0–40, stays
    // at m2 up to 120, falls over 120–160 and stays at m1 after that.
    auto channel = [&](double hue) {
        hue = std::fmod(hue + 240, 240);
        double v;
        if (hue < 40)
            v = m1 + (m2 - m1) * hue / 40;
        else if (hue < 120)
            v = m2;
        else if (hue < 160)
            v = m1 + (m2 - m1) * (160 - hue) / 40;
        else
            v = m1;
        return int(std::lround(v * 255));
    };
    // Red is read 80 units ahead of the hue and blue 80 behind. Example: hue 0, lightness 120,
    // saturation 240 gives red at 80 = 255, green at 0 = 0 and blue at 160 = 0, which is
    // "&hFF0000".
    return colourText(channel(h + 80), channel(h), channel(h - 80));
}

// A list answer: items joined with ",", a comma inside an item escaped.
QString listOf(const QStringList& items) {
    QStringList out;
    for (const QString& i : items)
        out << encodeEscapes(i);
    return out.join(QLatin1Char(','));
}

// The kernel's version stands for the system's: major.minor, then the
// third number as the build.
QList<int> kernelNumbers() {
    QList<int> n;
    // Only the leading digits of each dotted part count, so "6.5.0-arch1" gives 6, 5, 0. A part
    // without leading digits gives 0. At most three numbers are kept, and missing ones are padded
    // with 0.
    for (const QString& part : QSysInfo::kernelVersion().split(QLatin1Char('.'))) {
        bool ok = false;
        int digits = 0;
        while (digits < part.size() && part[digits].isDigit())
            ++digits;
        const int v = part.left(digits).toInt(&ok);
        n << (ok ? v : 0);
        if (n.size() == 3)
            break;
    }
    while (n.size() < 3)
        n << 0;
    return n;
}

class ScreenFamily final : public KtdFamily {
public:
    // Installed ports, which this family does not own; null selects the matching default member
    // below.
    KtdHostPort* hostOverride = nullptr;
    KtdLibraryPort* libraryOverride = nullptr;
    KtdHostPort& hostPort() { return hostOverride ? *hostOverride : defaultHost; }
    KtdLibraryPort& libraryPort() { return libraryOverride ? *libraryOverride : defaultLibrary; }

    void registerRows(KtdRegistry& rows) override {
        rows.function(200, [this](KtdContext&, Args) { return hostPort().clipboardText(); });
        rows.function(201, [this](KtdContext&, Args) {
            return QString::number(hostPort().screenSize().width());
        });
        rows.function(202, [this](KtdContext&, Args) {
            return QString::number(hostPort().screenSize().height());
        });
        rows.function(203,
                      [this](KtdContext&, Args) { return QString::number(hostPort().windowMouse().x()); });
        rows.function(204,
                      [this](KtdContext&, Args) { return QString::number(hostPort().windowMouse().y()); });
        rows.function(205, [this](KtdContext&, Args) {
            return numberText(hostPort().turtlePosition().x());
        });
        rows.function(206, [this](KtdContext&, Args) {
            return numberText(hostPort().turtlePosition().y());
        });
        rows.function(207, [this](KtdContext&, Args a) {
            // With no arguments the colour is asked at the turtle; otherwise the first two
            // arguments are the x and y of the point.
            if (a.isEmpty())
                return hostPort().pixelColour(std::nullopt);
            const QStringList v = a.values(2);
            return hostPort().pixelColour(QPoint(intOf(v[0]), intOf(v[1])));
        });
        rows.function(208, [this](KtdContext&, Args) {
            // Handles are widened to 64 bits before formatting.
            return QString::number(quint64(hostPort().windowHandle()));
        });
        rows.function(209, [this](KtdContext&, Args) {
            return QString::number(quint64(hostPort().deviceContextHandle()));
        });
        rows.function(210, [this](KtdContext&, Args) { return QString::number(hostPort().mouseCursor()); });
        rows.function(211, [](KtdContext&, Args a) {
            const QStringList v = a.values(3);
            return colourText(intOf(v[0]), intOf(v[1]), intOf(v[2]));
        });
        rows.function(212, [](KtdContext&, Args) {
            const QList<int> n = kernelNumbers();
            return QString::number(n[0]) + QLatin1Char('.') + QString::number(n[1]);
        });
        // Only the low 16 bits of the third kernel number are reported as the build.
        rows.function(213,
                      [](KtdContext&, Args) { return QString::number(kernelNumbers()[2] & 0xFFFF); });
        // No Windows of any kind runs here: the "cannot tell" form, with the
        // kernel's type where the platform number would stand.
        rows.function(214, [](KtdContext&, Args) {
            const QList<int> n = kernelNumbers();
            return QStringLiteral("判別不可 ") + QSysInfo::kernelType() + QLatin1Char('/') +
                   QString::number(n[0]) + QLatin1Char('.') + QString::number(n[1]);
        });
        rows.function(216, [this](KtdContext&, Args) {
            return QString::number(libraryPort().anotherCopyRunning() ? 1 : 0);
        });
        rows.function(221, [](KtdContext&, Args a) {
            const QStringList v = a.values(3);
            return hlsColour(toNumber(v[0]), toNumber(v[1]), toNumber(v[2]));
        });
        rows.function(222,
                      [this](KtdContext&, Args) { return QString::number(hostPort().screenMouse().x()); });
        rows.function(223,
                      [this](KtdContext&, Args) { return QString::number(hostPort().screenMouse().y()); });
        rows.function(224,
                      [this](KtdContext&, Args) { return QString::number(hostPort().pressedButton()); });
        rows.function(225, [this](KtdContext&, Args) { return QString::number(hostPort().pressedKey()); });
        rows.function(226, [this](KtdContext&, Args) { return listOf(hostPort().windowTitles()); });
        rows.function(227, [this](KtdContext&, Args) {
            QStringList fonts;
            // Names beginning with '@' are left out of the list.
            for (const QString& f : hostPort().fontNames())
                if (!f.startsWith(QLatin1Char('@')))
                    fonts << f;
            return listOf(fonts);
        });
        rows.function(228, [this](KtdContext&, Args) { return hostPort().drawingColour(); });
        rows.function(229, [this](KtdContext&, Args) { return hostPort().activeWindowTitle(); });
    }

private:
    KtdHostPort defaultHost;
    KtdLibraryPort defaultLibrary;
};

// Finds the registered ScreenFamily in the context. It asserts in debug builds, so every port
// accessor below needs this family to be registered.
ScreenFamily& screenFamily(KtdContext& k) {
    ScreenFamily* f = k.family<ScreenFamily>();
    Q_ASSERT(f);
    return *f;
}

} // namespace

// The default asks QtCore to move the path to the trash and passes on its success flag.
bool KtdLibraryPort::moveToTrash(const QString& path) {
    return QFile::moveToTrash(path);
}

void useHostPort(KTD& engine, KtdHostPort* port) {
    // Sets the override on the engine's ScreenFamily; a null port sends later answers back to the
    // built-in defaults.
    screenFamily(engine.registry().context()).hostOverride = port;
}

void useLibraryPort(KTD& engine, KtdLibraryPort* port) {
    screenFamily(engine.registry().context()).libraryOverride = port;
}

// Other families reach the ports through here, so they see the same override that useHostPort
// installs.
KtdHostPort& hostPort(KtdContext& k) {
    return screenFamily(k).hostPort();
}

KtdLibraryPort& libraryPort(KtdContext& k) {
    return screenFamily(k).libraryPort();
}

std::unique_ptr<KtdFamily> makeScreenFamily() {
    return std::make_unique<ScreenFamily>();
}

} // namespace lumi

#pragma once
// Colour texts of scripts. Every colour argument, the settings 色 and 背景
// and the colour properties read a colour the same way:
//   - a colour word of MAIN 206 (赤, あか …), also with 色 or いろ after it;
//   - "&h" and eight hexadecimal digits: a raw colour value, red in the
//     lowest byte (the order the platform's colour values keep);
//   - "&h" and fewer digits: RRGGBB, red first;
//   - "#" and a decimal number: a raw colour value;
//   - 16 to 22: the system colours (button face, window text, desktop,
//     tool-tip background, active and inactive title bar, highlight);
//   - 0 to 15: the classic sixteen-colour palette;
//   - anything else: black.
// Colours are written back as "&h" and RRGGBB in capitals.

#include <QColor>
#include <QString>

namespace lumi {

class KtdContext;

namespace ktdcolour {

// The colour of a value already evaluated (no colour words).
QColor fromValue(const QString& value);
// A colour argument as written: colour words first, then the evaluated value.
QColor read(KtdContext& k, const QString& written);
QString text(const QColor& colour);
// The classic palette entry 0–15.
QColor palette(int index);
// A raw colour value (red in the lowest byte).
QColor fromRaw(quint32 raw);

} // namespace ktdcolour
} // namespace lumi

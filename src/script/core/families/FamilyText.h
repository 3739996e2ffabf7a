#pragma once
// Small readings the families share.

#include "common/Ports.h"
#include "script/core/KtdText.h"

namespace lumi {

// A value as a 32-bit whole number (halves to even); 0 when it does not fit.
inline qint32 intOf(const QString& s) {
    qint32 v = 0;
    ktdtext::roundToInt32(ktdtext::toNumber(s), v);
    return v;
}

// Where the first line of a CR LF text that begins with head starts, or -1.
// Lines start at 0 and after every CR LF, so one search for CR LF + head
// finds it without walking the lines one by one.
inline qsizetype findLineStarting(QStringView text, const QString& head) {
    if (text.startsWith(head))
        return 0;
    const QString marked = CrLf + head;
    const qsizetype at = text.indexOf(marked);
    return at < 0 ? -1 : at + CrLf.size();
}

} // namespace lumi

#pragma once
// Small readings the families share.

#include "script/core/KtdText.h"

namespace lumi {

// A value as a 32-bit whole number (halves to even); 0 when it does not fit.
inline qint32 intOf(const QString& s) {
    qint32 v = 0;
    ktdtext::roundToInt32(ktdtext::toNumber(s), v);
    return v;
}

} // namespace lumi

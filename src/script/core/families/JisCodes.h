#pragma once
// EUC-JP and ISO-2022-JP beside code page 932, by their byte rules: a
// double-byte character is its JIS X 0208 row and cell, reached by the
// standard Shift JIS arithmetic.
//
// Half-width katakana (single bytes A1–DF) are written to EUC-JP with its
// single-shift byte 8E, and to ISO-2022-JP as their full-width forms, since
// that encoding has no place for them; reading EUC-JP turns 8E pairs back
// into them. A character whose row lies outside JIS X 0208 (the vendor rows
// of code page 932) is written as 〓, the usual mark for a character that
// could not be converted, so no writer ever produces bytes a reader cannot
// take back.

#include <QByteArray>
#include <QByteArrayView>

namespace lumi::jiscodes {

// Code page 932 bytes (up to the first NUL) to EUC-JP: CR is dropped, so
// lines end in LF.
QByteArray toEuc(QByteArrayView sjis);
// Code page 932 bytes (up to the first NUL) to ISO-2022-JP, CR LF kept.
QByteArray toJis(QByteArrayView sjis);

// EUC-JP / ISO-2022-JP bytes to code page 932, LF becoming CR LF, reading
// at most `maxSteps` characters (an escape sequence is one step) and
// stopping at a NUL byte.
QByteArray fromEuc(QByteArrayView euc, int maxSteps = 32001);
QByteArray fromJis(QByteArrayView jis, int maxSteps = 32001);

} // namespace lumi::jiscodes

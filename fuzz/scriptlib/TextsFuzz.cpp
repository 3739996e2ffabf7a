// The script library's readers of untrusted text: format patterns of 書式
// with any value, date texts, and the EUC-JP and ISO-2022-JP readers and
// writers. Input: value, NUL, pattern; the whole input also as file bytes.
#include "common/Cp932.h"
#include "script/core/families/JisCodes.h"
#include "script/core/families/KtdFormat.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = bytes.indexOf('\0');
    const QString value = lumi::cp932::decode(nul < 0 ? bytes : bytes.left(nul));
    const QString pattern = lumi::cp932::decode(nul < 0 ? QByteArray() : bytes.mid(nul + 1));
    (void)lumi::ktdformat::format(value, pattern);
    (void)lumi::ktdformat::parseMoment(value);
    // Whatever the readers make of the bytes, the writers take it back.
    const QByteArray fromEuc = lumi::jiscodes::fromEuc(bytes);
    const QByteArray fromJis = lumi::jiscodes::fromJis(bytes);
    (void)lumi::jiscodes::toEuc(fromEuc);
    (void)lumi::jiscodes::toJis(fromJis);
    return 0;
}

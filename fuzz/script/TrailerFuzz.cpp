// The trailer a packaged program carries after its image: the image-end
// reader, the trailer parser and the script-record decoder take any bytes,
// and the trailer is also read from where the image claims to end.
// Attached contents are exact bytes taken by their length, so contents the
// parser found come back unchanged through a written trailer, whatever
// markers they hold.
#include "script/sys/PackagedScript.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // An image may claim to end past the data (a cut file); the loader
    // checks that. A negative end is no answer the loader expects.
    const qint64 end = lumi::packaged::ImageEnd(bytes);
    if (end < 0)
        std::abort();
    if (end > 0 && end < bytes.size())
        (void)lumi::packaged::ParseTrailer(QByteArrayView(bytes).sliced(end));
    const lumi::packaged::Trailer trailer = lumi::packaged::ParseTrailer(bytes);
    (void)lumi::packaged::DecodeScriptRecord(bytes);

    QList<lumi::packaged::AttachedFile> renamed;
    for (qsizetype i = 0; i < trailer.files.size(); ++i)
        renamed.append({QStringLiteral("f%1").arg(i), trailer.files[i].content});
    const lumi::packaged::Trailer again =
        lumi::packaged::ParseTrailer(lumi::packaged::BuildTrailer(renamed, trailer.script));
    if (again.files.size() != renamed.size() || !again.hasScript)
        std::abort();
    for (qsizetype i = 0; i < renamed.size(); ++i)
        if (again.files[i].content != renamed[i].content)
            std::abort();
    return 0;
}

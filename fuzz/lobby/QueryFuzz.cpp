// Whatever bytes a caller sends: the request head parser, the lobby query
// parser and the service's answer must stay in bounds, and a query the
// parser accepts must never be able to break the list answer's rows.
#include "lobby/HttpRequest.h"
#include "lobby/LobbyQuery.h"
#include "lobby/LobbyService.h"

#include <QCoreApplication>
#include <cstdint>

namespace {

using namespace lumi::lobby;

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void checkQuery(QByteArrayView bytes) {
    const ParsedQuery p = ParseLobbyQuery(bytes);
    check(p.query.has_value() != !p.error.isEmpty());
    if (!p.query)
        return;
    for (const QByteArray& text : {p.query->name, p.query->comment, p.query->ddns}) {
        check(!text.contains('\r') && !text.contains('\n') && !text.contains("<>"));
    }
    check(p.query->name.size() <= MaxNameBytes && p.query->comment.size() <= MaxCommentBytes &&
          p.query->ddns.size() <= MaxDdnsBytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static MemoryStore store;
    static LobbyService service(store, LobbyConfig{}, nullptr);

    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkQuery(bytes);
    const HeadResult head = ParseHead(bytes, 8192);
    check(head.consumed <= bytes.size());
    if (head.kind == HeadResult::Complete) {
        checkQuery(head.request.query);
        const Answer a = service.answer(head.request, "192.0.2.1");
        check(a.status >= 200 && a.status < 600);
        // Every row of the list has its three columns.
        const Answer list = service.answer({"GET", {}, "/lmnlobby.php", "mode=client"}, "192.0.2.1");
        for (const QByteArray& row : list.body.split('\r').mid(1))
            check(row.count("<>") == 2);
    }
    return 0;
}

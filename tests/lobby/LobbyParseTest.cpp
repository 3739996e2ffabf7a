// The lobby's parsers and its memory store, without sockets.
#include "common/Cp932.h"
#include "lobby/HttpRequest.h"
#include "lobby/LobbyQuery.h"
#include "lobby/LobbyStore.h"

#include <gtest/gtest.h>

using namespace lumi;
using namespace lumi::lobby;

namespace {

// Encodes UTF-8 test text into code page 932 bytes, the form the lobby reads and stores names and
// comments in.
QByteArray sjis(const char* utf8) {
    return cp932::encode(QString::fromUtf8(utf8));
}

} // namespace

// Each row gives a raw query and the fields it should yield. In server mode the comment runs to
// the end of the query, so "&" and "=" after "comment=" stay in it. In long-term mode the comment
// stops at "&ddns=". Percent escapes are decoded once only: "%2541" becomes "%41", and a trailing
// "%2" that is cut short stays as it is.
TEST(LobbyQuery, ReadsTheFieldsOfEachMode) {
    const struct {
        const char* label;
        QByteArray query;
        LobbyMode mode;
        QByteArray name, comment, ddns;
    } cases[] = {
        {"comment keeps & and =", "mode=server&name=Taro&comment=a&b=c", LobbyMode::Server, "Taro",
         "a&b=c", ""},
        {"percent-encoded once", "mode=server&name=%83%5E%83%8D%83E&comment=%2541%20x%2",
         LobbyMode::Server, sjis("タロウ"), "%41 x%2", ""},
        {"raw code page 932 bytes", "mode=server&name=" + sjis("ハナコ") + "&comment=" + sjis("対戦募集"),
         LobbyMode::Server, sjis("ハナコ"), sjis("対戦募集"), ""},
        {"no comment", "mode=server&name=Taro", LobbyMode::Server, "Taro", "", ""},
        {"a waiting server's comment runs to the end", "mode=server&name=a&comment=x&ddns=y",
         LobbyMode::Server, "a", "x&ddns=y", ""},
        {"list", "mode=client", LobbyMode::Client, "", "", ""},
        {"long-term with ddns", "mode=longregist&name=N&comment=c&d&ddns=host.example",
         LobbyMode::LongRegist, "N", "c&d", "host.example"},
        {"long-term without ddns", "mode=longregist&name=N&comment=c", LobbyMode::LongRegist, "N",
         "c", ""},
        {"unregister", "mode=longunregist&ddns=host.example", LobbyMode::LongUnregist, "", "",
         "host.example"},
        {"unregister the caller", "mode=longunregist", LobbyMode::LongUnregist, "", "", ""},
        {"limits are inclusive", "mode=server&name=" + QByteArray(64, 'n') + "&comment=" +
                                     QByteArray(256, 'c'),
         LobbyMode::Server, QByteArray(64, 'n'), QByteArray(256, 'c'), ""},
        {"lengths count decoded bytes", "mode=server&name=x&comment=" + QByteArray("%41").repeated(256),
         LobbyMode::Server, "x", QByteArray(256, 'A'), ""},
    };
    // SCOPED_TRACE names the failing row, because every row shares the same assertions.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ParsedQuery p = ParseLobbyQuery(c.query);
        // ASSERT rather than EXPECT, because the field checks below dereference p.query.
        ASSERT_TRUE(p.query) << p.error.toStdString();
        EXPECT_EQ(p.query->mode, c.mode);
        EXPECT_EQ(p.query->name, c.name);
        EXPECT_EQ(p.query->comment, c.comment);
        EXPECT_EQ(p.query->ddns, c.ddns);
    }
}

// A refused query yields no query and a Japanese reason. The expected reason strings must match
// the parser's text byte for byte once decoded from UTF-8.
TEST(LobbyQuery, RefusesWithAReason) {
    const struct {
        QByteArray query;
        const char* reason;
    } cases[] = {
        {"", "モードが指定されていません。"},
        {"name=x&comment=y", "モードが指定されていません。"},
        {"mode=&name=x", "モードが指定されていません。"},
        {"mode=servers&name=x", "不明なモードです。"},
        {"mode=server&name=&comment=x", "名前が指定されていません。"},
        {"mode=server&comment=x", "名前が指定されていません。"},
        {"mode=longregist&comment=x", "名前が指定されていません。"},
        {"mode=server&name=" + QByteArray(65, 'n'), "名前が長すぎます。(64バイトまで)"},
        {"mode=server&name=n&comment=" + QByteArray(257, 'c'), "コメントが長すぎます。(256バイトまで)"},
        // A CR would make a row of its own, "<>" would shift the columns, and
        // a broken double-byte character is no code page 932 text.
        {"mode=server&name=n&comment=x%0Dy", "名前またはコメントに使えない文字が含まれています。"},
        {"mode=server&name=a<>b&comment=x", "名前またはコメントに使えない文字が含まれています。"},
        {"mode=server&name=n&comment=x%81", "名前またはコメントに使えない文字が含まれています。"},
        {"mode=longunregist&ddns=a%0Ab", "DDNSの指定が正しくありません。"},
        {"mode=longregist&name=n&ddns=" + QByteArray(256, 'd'), "DDNSの指定が正しくありません。"},
    };
    // No SCOPED_TRACE here; each message prints the query instead, since the rows have no label.
    for (const auto& c : cases) {
        const ParsedQuery p = ParseLobbyQuery(c.query);
        EXPECT_FALSE(p.query) << c.query.toStdString();
        EXPECT_EQ(p.error, QString::fromUtf8(c.reason)) << c.query.toStdString();
    }
}

// Rows expected to be Incomplete or refused only check the kind. Field checks run only for
// Complete heads. The keepAlive column is filler on those rows.
TEST(HttpHead, ReadsRequestsAndRefusesWhatIsNoRequest) {
    const struct {
        const char* label;
        QByteArray bytes;
        HeadResult::Kind kind;
        QByteArray path, query;
        bool keepAlive;
    } cases[] = {
        {"HTTP/1.1 stays open", "GET /lmnlobby.php?mode=client HTTP/1.1\r\nHost: x\r\n\r\n",
         HeadResult::Complete, "/lmnlobby.php", "mode=client", true},
        {"close asked", "GET /ipaddr.php HTTP/1.1\r\nConnection: Close\r\n\r\n",
         HeadResult::Complete, "/ipaddr.php", "", false},
        {"HTTP/1.0 closes", "GET /ipaddr.php HTTP/1.0\r\n\r\n", HeadResult::Complete,
         "/ipaddr.php", "", false},
        {"HTTP/1.0 keep-alive", "GET /ipaddr.php HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
         HeadResult::Complete, "/ipaddr.php", "", true},
        {"unencoded spaces in the query",
         "GET /lmnlobby.php?mode=server&name=a b&comment=c d HTTP/1.1\n\n", HeadResult::Complete,
         "/lmnlobby.php", "mode=server&name=a b&comment=c d", true},
        {"absolute form", "GET http://lobby:8080/ipaddr.php?x HTTP/1.1\r\n\r\n",
         HeadResult::Complete, "/ipaddr.php", "x", true},
        {"encoded path", "GET /lmn%6Cobby.php HTTP/1.1\r\n\r\n", HeadResult::Complete,
         "/lmnlobby.php", "", true},
        {"line breaks before the request", "\r\n\r\nGET / HTTP/1.1\r\n\r\n", HeadResult::Complete,
         "/", "", true},
        {"head not ended yet", "GET / HTTP/1.1\r\nHost: x\r\n", HeadResult::Incomplete, "", "",
         true},
        {"no version", "GET /\r\n\r\n", HeadResult::Bad, "", "", true},
        {"header without a name", "GET / HTTP/1.1\r\nnonsense\r\n\r\n", HeadResult::Bad, "", "",
         true},
        {"folded header", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", HeadResult::Bad, "", "", true},
        {"target without slash", "GET lobby HTTP/1.1\r\n\r\n", HeadResult::Bad, "", "", true},
        {"other version", "GET / HTTP/2.0\r\n\r\n", HeadResult::BadVersion, "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // 8192 is the largest head, counted with its blank line, that ParseHead accepts.
        const HeadResult r = ParseHead(c.bytes, 8192);
        EXPECT_EQ(r.kind, c.kind);
        if (c.kind != HeadResult::Complete)
            continue;
        // A Complete head consumes every byte of these bodiless requests, including any blank
        // lines before the request line.
        EXPECT_EQ(r.consumed, c.bytes.size());
        EXPECT_EQ(r.request.path, c.path);
        EXPECT_EQ(r.request.query, c.query);
        EXPECT_EQ(r.request.keepAlive, c.keepAlive);
        EXPECT_FALSE(r.request.hasBody);
    }
    // A pipelined second request is left for later.
    const QByteArray two = "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n";
    // Each request here is 19 bytes, so consumed is 19 of the 38. The second request stays in the
    // buffer for the next call.
    EXPECT_EQ(ParseHead(two, 8192).consumed, two.size() / 2);
    // hasBody is set from the Content-Length header. The three body bytes after the head are not
    // part of the head.
    EXPECT_TRUE(ParseHead("GET / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 8192).request.hasBody);
    // The limit covers the head with its blank line.
    const QByteArray big = "GET /" + QByteArray(8192 - 10, 'x') + " HTTP/1.1\r\n\r\n";
    // big is 5 + 8182 + 13 = 8200 bytes, so the head ends past the limit.
    EXPECT_EQ(ParseHead(big, 8192).kind, HeadResult::TooLarge);
    // The first 8192 bytes hold no blank line yet. Reaching the limit without one is already
    // TooLarge.
    EXPECT_EQ(ParseHead(big.left(8192), 8192).kind, HeadResult::TooLarge);
    // One byte short of the limit, a head without its end is still only Incomplete.
    EXPECT_EQ(ParseHead(big.left(8191), 8192).kind, HeadResult::Incomplete);
}

// Fake clock in milliseconds. StoreLimits{2, 4} lets one address hold two rows and the whole lobby
// hold four, which this trace relies on.
TEST(MemoryStore, KeepsOrderRefreshesExpiresAndLimits) {
    qint64 now = 1000;
    // The store reads time through the lambda, so moving `now` ages every row without sleeping.
    MemoryStore store(StoreLimits{2, 4}, [&now] { return now; });
    using namespace std::chrono_literals;
    // Flattens the list into "address/name/comment" words joined by spaces, so the order of rows
    // can be compared in one string.
    auto names = [&store] {
        QByteArrayList out;
        const std::optional<QList<Registration>> rows = store.list();
        // list() returns an optional. The memory store is expected always to give a value, so it
        // is dereferenced unchecked.
        for (const Registration& r : *rows)
            out << r.address + '/' + r.name + '/' + r.comment;
        return out.join(' ');
    };
    EXPECT_EQ(store.registerWaiting({"1.1.1.1", "A", "a"}, 10s), StoreResult::Ok);
    EXPECT_EQ(store.registerWaiting({"2.2.2.2", "B", "b"}, 10s), StoreResult::Ok);
    // The generation is read before the refresh, to show that a refresh changes it even though the
    // number of rows stays the same.
    const quint64 before = *store.generation();
    // now = 7000. A and B, both registered at 1000, are 6 s old, within their 10 s.
    now += 6000;
    // A refresh keeps the place, takes the new comment and restarts the time.
    EXPECT_EQ(store.registerWaiting({"1.1.1.1", "A", "a2"}, 10s), StoreResult::Ok);
    EXPECT_NE(*store.generation(), before);
    EXPECT_EQ(names(), "1.1.1.1/A/a2 2.2.2.2/B/b");
    // The same name from another address is another registration.
    EXPECT_EQ(store.registerWaiting({"1.1.1.1", "C", ""}, 10s), StoreResult::Ok);
    EXPECT_EQ(store.registerWaiting({"1.1.1.1", "D", ""}, 10s), StoreResult::AddressFull);
    EXPECT_EQ(store.registerLongTerm({"host.example", "L", "long"}), StoreResult::Ok);
    // A, B, C and L make four rows, the lobby limit. A long-term row counts toward that limit too.
    EXPECT_EQ(store.registerWaiting({"3.3.3.3", "E", ""}, 10s), StoreResult::LobbyFull);
    // now = 11000. B, registered at 1000, reaches exactly 10 s and is gone, so expiry includes the
    // boundary. A, refreshed at 7000, is only 4 s old.
    now += 4000; // B is 10 s old
    EXPECT_EQ(names(), "1.1.1.1/A/a2 1.1.1.1/C/ host.example/L/long");
    // B's expiry freed a place, so E fits as the fourth row.
    EXPECT_EQ(store.registerWaiting({"3.3.3.3", "E", ""}, 10s), StoreResult::Ok);
    // now = 71000. Every waiting row is past its 10 s, while L has no time to run out.
    now += 60000;
    // Only the long-term entry outlives its time; a new one replaces it.
    EXPECT_EQ(store.registerLongTerm({"host.example", "L2", "again"}), StoreResult::Ok);
    EXPECT_EQ(names(), "host.example/L2/again");
    EXPECT_EQ(store.unregisterLongTerm("host.example"), StoreResult::Ok);
    EXPECT_EQ(names(), "");
    // An expired registration that comes back goes to the end as new.
    EXPECT_EQ(store.registerWaiting({"1.1.1.1", "A", ""}, 10s), StoreResult::Ok);
    EXPECT_EQ(store.registerWaiting({"2.2.2.2", "B", ""}, 10s), StoreResult::Ok);
    EXPECT_EQ(names(), "1.1.1.1/A/ 2.2.2.2/B/");
}

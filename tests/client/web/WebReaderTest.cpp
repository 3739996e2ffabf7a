// The web reader against a page server on loopback: what it sends, how it
// cuts and decodes, and that it never hangs.
#include "client/web/WebReader.h"
#include "common/Cp932.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace lumi;

namespace {

// Answers each path with fixed bytes; "/silent" never answers.
class PageServer {
public:
    // The full header block of the latest request, whichever path it asked for.
    QByteArray lastRequest;
    // Bodies by path; a path not listed here, including one with a query string, gets a 404 with
    // an empty body.
    QMap<QByteArray, QByteArray> pages;

    PageServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = server_.nextPendingConnection();
            // A per-connection buffer kept on the heap because the lambdas outlive this scope; it
            // is freed when the socket is destroyed.
            auto* got = new QByteArray;
            QObject::connect(s, &QObject::destroyed, [got] { delete got; });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, got] {
                *got += s->readAll();
                // Data can arrive in pieces, so nothing is answered until the blank line that ends
                // the headers is in.
                if (!got->contains("\r\n\r\n"))
                    return;
                lastRequest = *got;
                // The request target is the second space-separated token of the request line, with
                // any query included.
                const QByteArray path = lastRequest.split(' ').value(1);
                // The server neither answers nor closes, so the reader can only end by its own
                // time limit.
                if (path == "/silent")
                    return;
                const QByteArray body = pages.value(path);
                const QByteArray status = pages.contains(path) ? "200 OK" : "404 Not Found";
                s->write("HTTP/1.1 " + status + "\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                s->disconnectFromHost();
            });
        });
    }
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path));
    }

private:
    QTcpServer server_;
};

} // namespace

TEST(WebReader, SendsOneGetAndCutsAndDecodesTheAnswer) {
    PageServer pages;
    pages.pages["/long"] = QByteArray(30000, 'x');
    // A double-byte character across the cut is left out whole.
    pages.pages["/across"] = QByteArray(23552, 'y') + "\x82\xa0" + QByteArray(100, 'z');
    pages.pages["/nul"] = QByteArray("OK\0: ", 5) + cp932::encode(u"ルミナリア");
    QtWebReader web;

    // 30000 bytes come back cut to 23553 characters.
    EXPECT_EQ(web.ReadURL(pages.url("/long")), QString(23553, u'x'));
    // Here the two-byte character would take bytes 23552 and 23553 and straddle the 23553-byte
    // cut, so the result stops at 23552 characters.
    EXPECT_EQ(web.ReadURL(pages.url("/across")), QString(23552, u'y'));
    // The NUL byte is dropped from the decoded text, so "OK\0: " reads as "OK: ".
    EXPECT_EQ(web.ReadURL(pages.url("/nul")), QStringLiteral("OK: ルミナリア"));
    // ReadURL15 keeps only the first 15 characters.
    EXPECT_EQ(web.ReadURL15(pages.url("/long")), QString(15, u'x'));
    // An error page is still what the server answered.
    EXPECT_EQ(web.ReadURL(pages.url("/missing")), QString());

    pages.lastRequest.clear();
    // The query is percent-encoded in CP932: あ becomes %82%A0, a space %20, # %23 and % itself
    // %25, while & and = stay as separators.
    web.ReadURL(pages.url("/nul") + QStringLiteral("?name=あ&comment=a b#c%41<>"));
    EXPECT_TRUE(pages.lastRequest.startsWith(
        "GET /nul?name=%82%A0&comment=a%20b%23c%2541%3C%3E HTTP/1.1\r\n"))
        << pages.lastRequest.constData();
    EXPECT_TRUE(pages.lastRequest.contains("User-Agent: LuminariaOnline/0.54\r\n"));
    EXPECT_TRUE(pages.lastRequest.contains("Cache-Control: no-cache\r\n"));
}

TEST(WebReader, AnUnreachableOrSilentServerGivesNothingAndNoHang) {
    PageServer pages;
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 closedPort = closed.serverPort();
    closed.close();

    // Built with 500, the reader must give up on the silent page well inside the 3000 ms checked
    // below.
    QtWebReader web(500);
    bool busySeen = false, eventsRan = false;
    QTimer during;
    during.setSingleShot(true);
    // Fires 100 ms in, during ReadURL, which can only happen if the read keeps processing events.
    QObject::connect(&during, &QTimer::timeout, [&] {
        busySeen = web.Busy();
        eventsRan = true;
    });
    during.start(100);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(web.ReadURL(pages.url("/silent")), QString());
    EXPECT_LT(took.elapsed(), 3000);
    // The wait ran the event loop, and said it was busy meanwhile.
    EXPECT_TRUE(eventsRan);
    EXPECT_TRUE(busySeen);
    EXPECT_FALSE(web.Busy());
    // A refused connection and an empty URL also come back empty.
    EXPECT_EQ(web.ReadURL(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)), QString());
    EXPECT_EQ(web.ReadURL(QString()), QString());
}

// lumilobby answering the list (mode=client) with 1,000 registrations to 50
// concurrent keep-alive clients, beside a minimal HTTP responder that sends
// the same bytes without doing anything else. Each server runs on a thread
// of its own, the clients on the main thread; prints requests per second and
// latency percentiles of both, and the ratio.
//
// The lobby's per-address request limit is lifted here: the clients all come
// from one address, and the limit would measure itself rather than the
// service. Its access log is formatted as always and written to /dev/null.
#include "lobby/LobbyService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace lumi::lobby;

namespace {

constexpr int Clients = 50;
constexpr int RequestsPerClient = 600;
const QByteArray Request = "GET /lmnlobby.php?mode=client HTTP/1.1\r\nHost: lobby\r\n\r\n";

// Answers every request head on a connection with one fixed response.
class MinimalResponder : public QObject {
public:
    explicit MinimalResponder(QByteArray response) : response_(std::move(response)) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    qsizetype end;
                    while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                        buffer->remove(0, end + 4);
                        s->write(response_);
                    }
                });
                connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
                    delete buffer;
                    s->deleteLater();
                });
            }
        });
        server_.setListenBacklogSize(1024);
        server_.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
    QByteArray response_;
};

// Runs `make` on a new thread with its own event loop; the object lives there.
template <class T>
struct OnThread {
    QThread thread;
    QObject* context = new QObject;
    T* object = nullptr;
    template <class Make>
    explicit OnThread(Make make) {
        context->moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(context, [&] { object = make(); }, Qt::BlockingQueuedConnection);
    }
    ~OnThread() {
        QMetaObject::invokeMethod(
            context,
            [this] {
                delete object;
                context->deleteLater();
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

struct Result {
    double perSecond = 0;
    double p50 = 0, p99 = 0; // milliseconds
    QByteArray firstResponse;
};

// 50 keep-alive clients, each sending its next request when the whole
// answer to the last has arrived.
Result drive(quint16 port) {
    struct Client {
        QTcpSocket socket;
        QByteArray buffer;
        qsizetype expected = -1;
        int done = 0;
        QElapsedTimer sent;
    };
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<double> latencies;
    latencies.reserve(Clients * RequestsPerClient);
    Result result;
    int finished = 0;
    QElapsedTimer wall;
    for (int i = 0; i < Clients; ++i) {
        auto c = std::make_unique<Client>();
        Client* raw = c.get();
        QObject::connect(&raw->socket, &QTcpSocket::connected, [raw] {
            raw->sent.start();
            raw->socket.write(Request);
        });
        QObject::connect(&raw->socket, &QTcpSocket::readyRead, [&, raw] {
            raw->buffer += raw->socket.readAll();
            for (;;) {
                if (raw->expected < 0) {
                    const qsizetype end = raw->buffer.indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const qsizetype at = raw->buffer.indexOf("Content-Length: ");
                    raw->expected = end + 4 +
                                    raw->buffer.mid(at + 16, raw->buffer.indexOf('\r', at) - at - 16)
                                        .toLongLong();
                }
                if (raw->buffer.size() < raw->expected)
                    return;
                latencies.push_back(double(raw->sent.nsecsElapsed()) / 1e6);
                if (result.firstResponse.isEmpty())
                    result.firstResponse = raw->buffer.left(raw->expected);
                raw->buffer.remove(0, raw->expected);
                raw->expected = -1;
                if (++raw->done == RequestsPerClient) {
                    ++finished;
                    return;
                }
                raw->sent.start();
                raw->socket.write(Request);
            }
        });
        clients.push_back(std::move(c));
    }
    wall.start();
    for (auto& c : clients)
        c->socket.connectToHost(QHostAddress::LocalHost, port);
    while (finished < Clients)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    std::sort(latencies.begin(), latencies.end());
    result.perSecond = double(latencies.size()) / seconds;
    result.p50 = latencies[latencies.size() / 2];
    result.p99 = latencies[latencies.size() * 99 / 100];
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FILE* devNull = std::fopen("/dev/null", "w");

    MemoryStore store;
    for (int i = 0; i < 1000; ++i)
        store.registerWaiting({"198.51." + QByteArray::number(i / 8) + ".1",
                               "host" + QByteArray::number(i), "comment of host " + QByteArray::number(i)},
                              std::chrono::hours(1));
    LobbyConfig config;
    config.requestsPerSecond = 0;
    Result lobby, baseline;
    {
        OnThread<LobbyService> service([&] {
            auto* s = new LobbyService(store, config, [devNull](const QByteArray& line) {
                std::fwrite(line.constData(), 1, size_t(line.size()), devNull);
                std::fputc('\n', devNull);
            });
            QString error;
            s->listen(QHostAddress::LocalHost, 0, &error);
            return s;
        });
        lobby = drive(service.object->port());
    }
    {
        OnThread<MinimalResponder> responder(
            [&] { return new MinimalResponder(lobby.firstResponse); });
        baseline = drive(responder.object->port());
    }
    std::printf("list answer: %lld bytes, %d clients x %d requests\n",
                static_cast<long long>(lobby.firstResponse.size()), Clients, RequestsPerClient);
    std::printf("lumilobby          %9.0f req/s  p50 %6.2f ms  p99 %6.2f ms\n", lobby.perSecond,
                lobby.p50, lobby.p99);
    std::printf("minimal responder  %9.0f req/s  p50 %6.2f ms  p99 %6.2f ms\n", baseline.perSecond,
                baseline.p50, baseline.p99);
    std::printf("ratio (lumilobby / minimal): %.2f (target at least 0.50)\n",
                lobby.perSecond / baseline.perSecond);
    std::fclose(devNull);
    return 0;
}

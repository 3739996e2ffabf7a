// lumilobby: the lobby service that battle clients register with and list
// from, and the address lookup page. One process on one event loop; with
// --redis several processes share one list.
#include "lobby/LobbyService.h"
#include "lobby/RedisStore.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace lumi::lobby;

namespace {

// Printed to stdout for --help and to stderr after any argument error; the defaults it names for
// --port and --bind are the ones main sets before parsing.
const char Usage[] =
    "usage: lumilobby [--port N] [--bind ADDR] [--title TEXT] [--ttl SECONDS] [--redis URL]\n"
    "  --port N        TCP port to listen on (default 8080; 0 lets the system choose)\n"
    "  --bind ADDR     address to listen on (default 127.0.0.1)\n"
    "  --title TEXT    the lobby's title in the list answer (default \"ルミナリアOnline ロビー\")\n"
    "  --ttl SECONDS   a waiting registration not refreshed within this disappears (default 180)\n"
    "  --redis URL     keep registrations in Redis, redis://HOST[:PORT][/DB], shared by every\n"
    "                  lumilobby using the same Redis (default: in this process's memory)\n";

// Writes the text and a newline, then flushes at once so each log line shows up whole and in
// order; main also hands this to the service as its log sink.
void line(FILE* stream, const QByteArray& text) {
    std::fwrite(text.constData(), 1, size_t(text.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Exit status 2 marks bad arguments, apart from 1 for a failed listen and 0 for --help.
int usageError(const QString& why) {
    line(stderr, "lumilobby: " + why.toUtf8());
    std::fputs(Usage, stderr);
    return 2;
}

// Self-pipe for shutdown: the signal handler writes to end 1 and the event loop watches end 0;
// both stay -1 when pipe() fails.
int signalPipe[2] = {-1, -1};

// Does nothing but write(), which may be called inside a signal handler; the result is ignored
// because a full pipe already holds an unread byte, so the quit is still pending.
void onSignal(int) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &b, 1);
}

// Many keep-alive clients need many descriptors: take what the system allows.
void raiseDescriptorLimit() {
    // Raises the soft limit to the hard one, for example 1024 to 4096; a failure of either call is
    // ignored and the old limit stays.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

// Options are read in pairs, and a later repeat of an option overrides the earlier one.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // Drops the program name so that only the options are left.
    args.removeFirst();

    LobbyConfig config;
    QHostAddress bind(QHostAddress::LocalHost);
    int port = 8080;
    std::optional<RedisAddress> redis;
    QString redisText;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(Usage, stdout);
            return 0;
        }
        // Every option other than --help takes a value, so a last lone word is either an option
        // without its value ("--port" gives "--port needs a value") or an unknown word ("foo"
        // gives "unknown argument: foo").
        if (i + 1 >= args.size())
            return usageError(a.startsWith(QLatin1String("--")) ? a + QStringLiteral(" needs a value")
                                                               : QStringLiteral("unknown argument: ") + a);
        // Consumes the value, so the loop's ++i moves on to the next option.
        const QString v = args[++i];
        bool ok = false;
        if (a == QLatin1String("--port")) {
            // toInt fails on non-numbers; 0 is allowed, and the line at 194 then logs the port the
            // system chose.
            port = v.toInt(&ok);
            if (!ok || port < 0 || port > 65535)
                return usageError(QStringLiteral("--port must be 0 to 65535"));
        } else if (a == QLatin1String("--bind")) {
            if (!bind.setAddress(v))
                return usageError(QStringLiteral("--bind needs an IP address: ") + v);
        } else if (a == QLatin1String("--title")) {
            config.title = v;
        } else if (a == QLatin1String("--ttl")) {
            const int ttl = v.toInt(&ok);
            // The upper bound of 86400 seconds is one day.
            if (!ok || ttl < 1 || ttl > 86400)
                return usageError(QStringLiteral("--ttl must be 1 to 86400 seconds"));
            config.ttl = std::chrono::seconds(ttl);
        } else if (a == QLatin1String("--redis")) {
            redis = ParseRedisURL(v);
            if (!redis)
                return usageError(QStringLiteral("--redis needs redis://HOST[:PORT][/DB]: ") + v);
            redisText = v;
        } else {
            return usageError(QStringLiteral("unknown argument: ") + a);
        }
    }

    // Runs before any socket exists; SIGPIPE is then ignored, so writing to a client that has gone
    // gives an error and does not end the process.
    raiseDescriptorLimit();
    ::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<LobbyStore> store;
    QByteArray storeText = "memory store";
    // An unreachable Redis is not fatal at start: the process still listens, and the store keeps
    // answering errors until a connection stands.
    if (redis) {
        auto r = std::make_unique<RedisStore>(*redis);
        if (!r->reachable())
            line(stderr, "lumilobby: Redis cannot be reached yet (" + r->lastError().toUtf8() +
                             "); answering errors until it can");
        storeText = "Redis " + redisText.toUtf8();
        store = std::move(r);
    } else {
        store = std::make_unique<MemoryStore>();
    }

    // The service keeps a reference to *store; store is declared first, so it is destroyed after
    // the service.
    LobbyService service(*store, config, [](const QByteArray& l) { line(stderr, l); });
    QString error;
    // The cast is lossless because --port was checked to be 0 to 65535.
    if (!service.listen(bind, quint16(port), &error)) {
        line(stderr, "lumilobby: cannot listen on " + bind.toString().toUtf8() + ':' +
                         QByteArray::number(port) + ": " + error.toUtf8());
        return 1;
    }
    // Logs the address and port actually bound, not the requested ones, so --port 0 shows the real
    // port.
    line(stderr, "lumilobby: listening on " + service.address().toString().toUtf8() + ':' +
                     QByteArray::number(service.port()) + " (" + storeText + ")");

    // When pipe() fails no handlers are installed, and SIGINT or SIGTERM then end the process with
    // their default action, without service.close().
    if (::pipe(signalPipe) == 0) {
        ::fcntl(signalPipe[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(signalPipe[1], F_SETFD, FD_CLOEXEC);
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
            // The byte is never read out of the pipe, so the read notifier would fire again on
            // every loop pass; disabling it makes quit() run once.
            notifier->setEnabled(false);
            QCoreApplication::quit();
        });
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        // SA_RESTART resumes system calls the signal interrupted instead of failing them with
        // EINTR.
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGTERM, &sa, nullptr);
    }
    // Returns once quit() runs, which happens after SIGINT or SIGTERM.
    const int status = QCoreApplication::exec();
    // The service is closed only after the event loop has ended.
    service.close();
    line(stderr, "lumilobby: stopped");
    return status;
}

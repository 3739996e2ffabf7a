/*
 * Fetches a short page by one blocking GET and turns its bytes into text. EncodeWebURL builds the
 * request target; ReadURL runs a local event loop until the reply finishes, is cut off at
 * WebReadLimit + 1 bytes, or times out; DecodeWebAnswer cuts and decodes what arrived. depth_
 * stays raised for the length of each read, so Busy() is also true for a read started from an
 * event handled during another read's wait.
 */
#include "client/web/WebReader.h"

#include "common/Cp932.h"
#include "common/Version.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <cstring>

namespace lumi {

QString WebUserAgent() {
    return QStringLiteral("LuminariaOnline/%1.%2").arg(VersionMajor).arg(VersionMinor);
}

QString DecodeWebAnswer(QByteArrayView bytes) {
    return cp932::decode(cp932::cutAtCharBoundary(bytes, WebReadLimit)).remove(QChar(0));
}

QByteArray EncodeWebURL(const QString& url) {
    const QByteArray bytes = cp932::encode(url);
    QByteArray out;
    out.reserve(bytes.size());
    // Set only after the first "?" has passed the check, so that "?" itself stays literal and only
    // later "%" and "#" are encoded; for example "a b?x=%" becomes "a%20b?x=%25".
    bool inQuery = false;
    static const char hex[] = "0123456789ABCDEF";
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const bool encode = b <= 0x20 || b >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr ||
                            (inQuery && (c == '%' || c == '#'));
        if (c == '?')
            inQuery = true;
        if (encode) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

QtWebReader::QtWebReader(int timeoutMs) : timeoutMs_(timeoutMs) {}

QtWebReader::~QtWebReader() = default;

QString QtWebReader::ReadURL(const QString& urlText) {
    const QUrl url = QUrl::fromEncoded(EncodeWebURL(urlText), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return {};
    // Counted only after the checks above, so a rejected URL never leaves Busy() set.
    ++depth_;
    QNetworkAccessManager manager;
    const QHostAddress host(url.host());
    // A host given as a name other than localhost makes a null address, which is not loopback, so
    // only "localhost" and loopback literals bypass the proxy.
    if (url.host() == QLatin1String("localhost") || host.isLoopback()) {
        manager.setProxy(QNetworkProxy::NoProxy);
    } else {
        const QList<QNetworkProxy> proxies =
            QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
        manager.setProxy(proxies.value(0, QNetworkProxy(QNetworkProxy::NoProxy)));
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, WebUserAgent());
    // Always from the origin, through any cache on the way.
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(timeoutMs_);

    QNetworkReply* reply = manager.get(request);
    // One byte past the limit tells whether the cut falls inside a character.
    constexpr qsizetype keep = WebReadLimit + 1;
    QByteArray body;
    QEventLoop wait;
    // Reads no more than is still missing from keep, so body never grows past WebReadLimit + 1
    // bytes; the abort then finishes the reply and ends the wait.
    QObject::connect(reply, &QNetworkReply::readyRead, &wait, [&] {
        body += reply->read(keep - body.size());
        // Nothing past the limit is wanted: stop receiving.
        if (body.size() >= keep)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    // The transfer time-out only catches a stalled transfer, while this timer bounds the whole
    // read at timeoutMs_.
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit.start(timeoutMs_);
    // A reply that has already finished will not emit finished again, so entering the loop would
    // never return.
    if (!reply->isFinished())
        wait.exec();
    // Collects bytes still buffered that readyRead did not deliver, up to the same limit.
    if (body.size() < keep)
        body += reply->read(keep - body.size());
    delete reply;
    --depth_;
    // An answer with an error status is still the page the server sent.
    return DecodeWebAnswer(body);
}

} // namespace lumi

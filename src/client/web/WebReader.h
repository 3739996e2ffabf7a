#pragma once
// Reading a short web page over HTTP GET: the lobby's answers and the
// address lookup. The client core reaches the web only through this port.

#include <QByteArrayView>
#include <QString>

class QNetworkAccessManager;

namespace lumi {

// Answers longer than this are cut here.
inline constexpr qsizetype WebReadLimit = 23553;

// "LuminariaOnline/0.54": the program's version after the slash.
QString WebUserAgent();

// An answer's bytes as text: cut at WebReadLimit (never inside a
// double-byte character), decoded from code page 932, NULs removed.
QString DecodeWebAnswer(QByteArrayView bytes);

// The URL's text as the bytes of a request target: code page 932, with
// what cannot travel in a request line percent-encoded. In the query a
// "%" is encoded too, so a lobby that decodes once gets the text back.
QByteArray EncodeWebURL(const QString& url);

class WebReader {
public:
    virtual ~WebReader() = default;
    // ReadURL: the page's text; "" when it cannot be read.
    virtual QString ReadURL(const QString& url) = 0;
    // The first 15 characters (an address lookup's answer).
    QString ReadURL15(const QString& url) { return ReadURL(url).left(15); }
    // True while a read waits. The wait runs the event loop, so sockets and
    // timers go on; front ends take no user command until it is over.
    virtual bool Busy() const { return false; }
};

// GET with QtNetwork: user agent WebUserAgent(), always from the origin
// (no cache read or write), the system's proxy except for this machine.
// The wait is a local event loop with a time-out.
class QtWebReader final : public WebReader {
public:
    explicit QtWebReader(int timeoutMs = 10000);
    ~QtWebReader() override;
    QString ReadURL(const QString& url) override;
    bool Busy() const override { return depth_ > 0; }

private:
    int timeoutMs_;
    int depth_ = 0;
};

} // namespace lumi

/*
 * Small free helpers for the addresses, version text and command links the client shows or
 * handles. Each depends only on its arguments, except LocalAddress, which asks the network
 * interfaces, and ServerAnnouncedAddress, which may make one web read.
 */
#include "client/web/WebServices.h"

#include "client/web/clsLobby.h"
#include "common/Ports.h"
#include "common/Version.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace lumi {

QString LocalAddress() {
    // Takes the first match in the order QNetworkInterface lists addresses, so on a machine with
    // several adapters the choice follows that order.
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    return QStringLiteral("127.0.0.1");
}

QString ServerAnnouncedAddress(const ClientSettings& settings, WebReader& web,
                               const QString& local) {
    if (!settings.GetIPfromWeb)
        return local;
    const QString address = web.ReadURL15(settings.GetIPURL);
    return address.isEmpty() ? QStringLiteral("<収得失敗>") : address;
}

QString IPVersionText(const QString& address) {
    // The minor number is padded to two digits: major 0 with minor 5 gives "Ver.0.05".
    return QStringLiteral("IP:") + address + CrLf + QStringLiteral("Ver.") +
           QString::number(VersionMajor) + u'.' +
           QStringLiteral("%1").arg(VersionMinor, 2, 10, QLatin1Char('0'));
}

QStringList VersionAddressBlock(const QString& local, bool getIPfromWeb, const QString& web) {
    QStringList lines{QStringLiteral("**IPアドレス情報**"), QStringLiteral("LMN 認識アドレス：") + local};
    if (getIPfromWeb)
        lines << QStringLiteral("Web 収得アドレス：") +
                     (web.isEmpty() ? QStringLiteral("収得失敗") : web);
    return lines;
}

QStringList WizardAddressLines(const QString& local, const QString& web) {
    return {QStringLiteral("LMN 認識アドレス：") + local, QStringLiteral("Web 収得アドレス：") + web};
}

CommandLink ParseCommandLink(const QString& target) {
    const QString lower = target.toLower();
    if (!lower.startsWith(QLatin1String("lmn://")))
        return {CommandLink::Navigate, {}};
    const QString rest = lower.mid(6);
    // The chat text is the target as written: not lower-cased, not decoded.
    if (rest.startsWith(QLatin1String("macro/talk/")))
        return {CommandLink::Talk, target.mid(17)};
    if (rest.startsWith(QLatin1String("macro/message/")))
        return {CommandLink::Message, target.mid(20)};
    // The other commands must match exactly, so a trailing slash or a query makes them None.
    if (rest == QLatin1String("connect/server"))
        return {CommandLink::ConnectServer, {}};
    if (rest == QLatin1String("connect/client"))
        return {CommandLink::ConnectClient, {}};
    if (rest == QLatin1String("file/deckbuilder"))
        return {CommandLink::DeckBuilder, {}};
    if (rest == QLatin1String("connect/lobby"))
        return {CommandLink::Lobby, {}};
    return {CommandLink::None, {}};
}

QString frmLobby::TimeText(const QDateTime& when) {
    return when.toString(QStringLiteral("yy/MM/dd HH:mm:ss"));
}

} // namespace lumi

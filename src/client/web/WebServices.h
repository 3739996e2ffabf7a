#pragma once
// The small services around the battle client: the address it announces,
// the text its copy command puts on the clipboard, the address blocks of
// the version window and the first-boot wizard, and the "lmn://" command
// links of the local pages.

#include "carddata/ClientSettings.h"
#include "client/web/WebReader.h"
#include "client/web/clsLobby.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace lumi {

// This computer's address as the local network sees it: the first IPv4
// address that is not loopback ("127.0.0.1" when there is none).
QString LocalAddress();

// The address a starting server announces: the lookup page's first 15
// characters when GetIPfromWeb is on ("<収得失敗>" when it gives nothing),
// else `local`.
QString ServerAnnouncedAddress(const ClientSettings& settings, WebReader& web,
                               const QString& local);

// "IP:" + address + CR LF + "Ver." + major + "." + minor as two digits.
QString IPVersionText(const QString& address);

// The version window's address block (without its empty last line):
// "**IPアドレス情報**", "LMN 認識アドレス：" + local, and with GetIPfromWeb
// "Web 収得アドレス：" + the lookup or "収得失敗".
QStringList VersionAddressBlock(const QString& local, bool getIPfromWeb, const QString& web);

// The first-boot wizard's two address lines ("LMN 認識アドレス：",
// "Web 収得アドレス："); `web` is whatever the reader returned.
QStringList WizardAddressLines(const QString& local, const QString& web);

// What an embedded-browser navigation to `target` asks for.
struct CommandLink {
    enum Action {
        Navigate,      // not a command link: the browser goes there
        None,          // a command link that does nothing (still cancelled)
        Talk,          // a chat line with the name prefix
        Message,       // a raw chat line
        ConnectServer, // the server menu command
        ConnectClient, // the client menu command
        DeckBuilder,   // start the deck builder
        Lobby,         // the lobby list command
    } action = Navigate;
    QString text; // the chat text, as written in the target
};
CommandLink ParseCommandLink(const QString& target);

// The lobby list dialog: rows with the address as key, the title and time
// labels, and how it was closed.
struct frmLobby {
    QList<LobbyRow> Rows;
    QString lblTitle;
    QString lblTime; // "yy/mm/dd hh:nn:ss"
    int Selected = -1;
    bool Cancel = true;
    static QString TimeText(const QDateTime& when);
};

} // namespace lumi

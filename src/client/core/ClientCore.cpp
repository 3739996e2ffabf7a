/*
 * Runs one networked battle session as either a listening server with numbered client slots or a
 * single client. Requests from peers go through `ServerDispatch` or `ClientDispatch`, wrapped by
 * `handlePeerRequest`. While a handler runs, `handlingFrom_` names its source, so any error it
 * raises counts against that connection in `unknownCounts_`, and each connection gets at most one
 * box. A battle starts with an offer from the server: `OfferBattle` for a new battle,
 * `LoadAndResume` for a saved one. The client answers in `ClientBattleOffer` with okbattle and,
 * for new battles only, a delayed deck request. The server then settles the first move in
 * `ServerOkBattle` and starts play in `StartBattleServer`. Boxes, logs, dialogs, randomness and
 * the clock all go through `ports_`; views follow the session through the `redraw`,
 * `menusChanged`, `membersChanged` and `viewerUpdate` signals.
 */
#include "client/core/ClientCore.h"

#include "carddata/DeckList.h"
#include "carddata/ReportError.h"
#include "carddata/Rules.h"
#include "client/engine/BattleState.h"
#include "client/engine/SetRequest.h"
#include "common/Cp932.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTimer>

namespace lumi {

using namespace wire;

namespace {

// Title used by the communication-error boxes and the connect-failure box; every other box uses
// `ClientTitle`.
const QString ErrorTitle = QStringLiteral("エラー");

// Joins a field list into one request string; used wherever a single request is built inline.
QString req(const QStringList& fields) {
    return joinFields(fields);
}

// The integer part of the leading number of a text, as the original's Val
// reads an answer ("3.7" is 3, "abc" is 0).
int valInteger(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    // Only ASCII digits count, so full-width digits end the number, and "3.7" stops at the dot,
    // leaving "3".
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
        ++i;
    bool ok = false;
    const long long v = t.left(i).toLongLong(&ok);
    // An empty prefix, or a sign with no digits ("-", "abc"), fails to convert and yields 0. So
    // does a digit run too long for long long.
    if (!ok)
        return 0;
    // Clamping keeps a long but convertible number inside int: "99999999999" gives 100000.
    return int(std::clamp<long long>(v, -100000, 100000));
}

} // namespace

// When the web reader or launcher port is absent, the core creates and owns a Qt implementation,
// and `web_`/`launcher_` refer to it. Otherwise they refer to the given port.
ClientCore::ClientCore(Ports ports, InstallPaths paths, ClientSettings settings,
                       const CardDatabase& cards, const StatusDatabase& statuses, QObject* parent)
    : QObject(parent), ports_(ports),
      ownWeb_(ports.web ? nullptr : std::make_unique<QtWebReader>()),
      ownLauncher_(ports.launcher ? nullptr : std::make_unique<QtProgramLauncher>()),
      web_(ports.web ? *ports.web : *ownWeb_),
      launcher_(ports.launcher ? *ports.launcher : *ownLauncher_),
      lobby_(std::make_unique<clsLobby>(web_)), paths_(std::move(paths)),
      settings_(std::move(settings)), cards_(cards), statuses_(statuses) {
    // Lobby wait-state changes drive status panel 2 and the lobby-registration menu tick.
    connect(lobby_.get(), &clsLobby::ChangeWaitState, this, &ClientCore::OnChangeWaitState);
    // The record stays as never filled (no master, HP 0, lists never sized)
    // until a battle resets it, so the field before any battle shows empty
    // stones, free areas and "0枚" counters.
    engine_ = std::make_unique<BattleEngine>(
        data_, state_,
        BattleEngine::Ports{ports_.user, ports_.log, *this, ports_.dialogs, cards_, statuses_,
                            settings_, paths_, ports_.random, ports_.clock});
    // Wire-level errors go through `reportError`, so those raised while a peer's request is being
    // handled count against that peer rather than always opening a box.
    const ErrorReporter report = [this](int n, const QString& d, const QString& place) {
        reportError(n, d, place);
    };
    server_ = std::make_unique<WireServer>(ports_.log, report);
    client_ = std::make_unique<WireClient>(ports_.log, report);
    sstp_ = std::make_unique<SstpNotifier>(ports_.log);
    // The place string carries the slot number, so an error box shows which connection's request
    // raised it.
    server_->setDispatcher([this](int slot, const QStringList& f) {
        handlePeerRequest(slot, QStringLiteral("frmMain.wskServer_DataArrival:") + QString::number(slot),
                          [&] { ServerDispatch(slot, f); });
    });
    // The client connection uses source -1, the key `unknownCounts_` and `UnknownRequest` also use
    // for the server side.
    client_->setDispatcher([this](const QStringList& f) {
        handlePeerRequest(-1, QStringLiteral("frmMain.wskClient_DataArrival"),
                          [&] { ClientDispatch(f); });
    });
    connect(server_.get(), &WireServer::peerClosed, this, &ClientCore::OnPeerClosed);
    // A newly accepted slot drops the count left by an earlier connection on the same slot, so the
    // new peer can again raise its one box.
    connect(server_.get(), &WireServer::slotAccepted, this,
            [this](int slot) { unknownCounts_.remove(slot); });
    connect(server_.get(), &WireServer::slotError, this, &ClientCore::OnSlotError);
    // Once the socket connects, the client announces its program version, protocol number and
    // name. `OnConnect` on the server reads them as fields 1, 2 and 3.
    connect(client_.get(), &WireClient::connected, this, [this] {
        unknownCounts_.remove(-1);
        ports_.log.DebugPut(QStringLiteral("Connected sequence completed."));
        client_->ClientSend(
            req({kw::Connect, number(ProgramVersion), number(ProtocolNumber), state_.MyName}));
        ports_.log.ChatPut(QStringLiteral("接続を確立しました。"));
    });
    // Menus are reset before the socket is closed, so views show the disconnected state even
    // though the close itself says nothing.
    connect(client_.get(), &WireClient::peerClosed, this, [this] {
        MenuReset();
        ports_.log.ChatPut(QStringLiteral("切断されました。"));
        client_->close();
    });
    connect(client_.get(), &WireClient::socketError, this, &ClientCore::OnClientError);
}

ClientCore::~ClientCore() = default;

// ------------------------------------------------------------------ helpers

void ClientCore::reportError(int number, const QString& description, const QString& place) {
    // An error raised while a peer's request is being handled goes through the per-connection
    // limit; any other error opens a box at once.
    if (handlingFrom_ != NoPeer) {
        reportPeerError(handlingFrom_, number, description, place);
        return;
    }
    ReportError(ports_.user, number, description, place);
}

void ClientCore::handlePeerRequest(int source, const QString& place,
                                   const std::function<void()>& handler) {
    // The previous source is saved and restored so nested handling (a box that lets further input
    // run) leaves the outer attribution intact afterwards.
    const int outer = handlingFrom_;
    handlingFrom_ = source;
    try {
        handler();
    } catch (const HandlerError& e) {
        reportPeerError(source, e.number, e.description, place);
    } catch (const std::exception& e) {
        // Any other standard exception is reported as error 5 with its what() text, decoded with
        // the local 8-bit codec.
        reportPeerError(source, 5, QString::fromLocal8Bit(e.what()), place);
    }
    handlingFrom_ = outer;
}

void ClientCore::reportPeerError(int source, int number, const QString& description,
                                 const QString& place) {
    // Whatever a peer sends, it raises at most one box per connection and
    // never a second while one is open, so no peer can bury a player in boxes.
    const int count = ++unknownCounts_[source];
    if (count == 1 && !unknownBoxOpen_) {
        unknownBoxOpen_ = true;
        const int outer = handlingFrom_;
        // During the box `handlingFrom_` is `NoPeer`, so errors raised while it is open go to the
        // user directly instead of counting against this connection.
        handlingFrom_ = NoPeer;
        ReportError(ports_.user, number, description, place);
        handlingFrom_ = outer;
        unknownBoxOpen_ = false;
        return;
    }
    // Later errors become one debug line naming the error and how many this connection has sent,
    // e.g. "... no box for request 2 from this connection".
    ports_.log.DebugPut(QStringLiteral("error %1 (%2) at %3: no box for request %4 from this connection")
                            .arg(number)
                            .arg(description, place)
                            .arg(count));
}

void ClientCore::redraw() {
    Q_EMIT redrawRequested();
}

void ClientCore::showHandPage() {
    Q_EMIT handPageRequested();
}

// The batch is joined into one text. A server sends it to every open slot; a client sends it to
// its server.
void ClientCore::send(const RequestBatch& batch) {
    QStringList requests;
    for (const Request& r : batch)
        requests << joinFields(r);
    const QString text = joinBatch(requests);
    if (state_.ServerMode)
        server_->ServerSend(text);
    else
        client_->ClientSend(text);
}

// Unlike `send`, only the current opponent's slot receives this batch.
void ClientCore::sendToOpponent(const RequestBatch& batch) {
    QStringList requests;
    for (const Request& r : batch)
        requests << joinFields(r);
    server_->PinpointSend(joinBatch(requests), opponentSlot_);
}

void ClientCore::raiseEvent(const QString& name, const QString& reference) {
    NotifyEvent(name, reference);
}

// Servers only. The local chat line is needed because `ServerSend` goes to the clients and not
// back to the server's own log.
void ClientCore::AnnounceAll(const QString& text) {
    server_->ServerSend(req({kw::Chat, text}));
    ports_.log.ChatPut(text);
}

// A server counts as connected whenever it is listening, even with no clients; a client only while
// its socket is connected.
bool ClientCore::IsConnection() const {
    return listening_ ? server_->isListening() : client_->IsConnection();
}

// Out-of-range slots, including -1 when no opponent is set, give an empty name. Dispatch treats an
// empty name as "not joined".
QString ClientCore::ClientName(int slot) const {
    if (slot < 0 || slot >= int(ClientNames.size()))
        return {};
    return ClientNames[size_t(slot)];
}

// ------------------------------------------------------------------ connecting

void ClientCore::ReportBadPort(const QString& portText, const QString& place) {
    // Called when `parsePort` rejected the text. Text that still reads as an integer (e.g.
    // "70000") is reported as error 6; text that does not (e.g. "abc") as error 13.
    bool numeric = false;
    portText.trimmed().toLongLong(&numeric);
    if (numeric)
        reportError(6, QStringLiteral("オーバーフローしました。"), place);
    else
        reportError(13, QStringLiteral("型が一致しません。"), place);
}

// Shows `message` in a plain box and returns false when `value` is empty. Callers stop at the
// first false.
bool ClientCore::RequireFilled(const QString& value, const QString& message) {
    if (!value.isEmpty())
        return true;
    ports_.user.messageBox({message, ClientTitle});
    return false;
}

bool ClientCore::StartServer(const QString& portText, const QString& name, bool lobby,
                             const QString& comment) {
    // The port is checked trimmed but the name as given, so a name of spaces passes here.
    if (!RequireFilled(portText.trimmed(), QStringLiteral("ポートが入力されていません。")) ||
        !RequireFilled(name, QStringLiteral("名前が入力されていません。")))
        return false;
    const std::optional<quint16> port = parsePort(portText);
    if (!port) {
        ReportBadPort(portText, QStringLiteral("frmMain.mnuConnectServer_Click"));
        return false;
    }
    return Listen(*port, name, lobby, comment);
}

// The client socket is closed first, so a session is never both client and server.
bool ClientCore::Listen(quint16 port, const QString& name, bool lobby, const QString& comment) {
    state_.MyName = name;
    client_->close();
    // The lookup blocks, as the original's did; asking before the port opens
    // keeps connections from being served while it runs.
    const QString address = ServerAnnouncedAddress(settings_, web_, LocalIPAddress());
    // A failed listen reports the server's own error code and text, and leaves `listening_`,
    // `ServerMode` and the menus unchanged.
    QString error;
    if (!server_->listen(port, &error)) {
        reportError(server_->listenErrorCode(), error,
                    QStringLiteral("frmMain.mnuConnectServer_Click"));
        return false;
    }
    listening_ = true;
    ports_.user.statusText(3, QStringLiteral("サーバーです"));
    ports_.log.ChatPut(QStringLiteral("サーバーを起動しました。"));
    ports_.log.ChatPut(QStringLiteral("あなたのIPアドレスは[") + address +
                       QStringLiteral("]です。"));
    ports_.log.DebugPut(QStringLiteral("Server Listen Started... in Port:") +
                        QString::number(server_->port()));
    // Only a server started with the lobby box registers at once. `LobbyRegistCommand` can
    // register later by filling the same fields.
    if (lobby) {
        lobby_->LobbyURL = settings_.LobbyURL;
        lobby_->Name = state_.MyName;
        lobby_->Comment = comment;
        lobby_->setWaiting(true);
    }
    // `ServerMode` is set before `ResendMemberList`, whose list starts with this server's own
    // name.
    state_.ServerMode = true;
    ResendMemberList();
    // The menus start from defaults and then open the server actions. Registration shows ticked
    // unless the lobby state is 1, the same test `OnChangeWaitState` uses.
    menus_ = MenuState{};
    menus_.Server = menus_.Client = false;
    menus_.Disconnect = true;
    menus_.BattleMenu = menus_.BattleEnd = menus_.HandView = true;
    menus_.LobbyWait = true;
    menus_.LobbyList = false;
    menus_.LobbyRegist = lobbyState_ != 1;
    Q_EMIT menusChanged();
    return true;
}

// Returns true once the connection attempt has started. Success and failure arrive later through
// the client's connected and socketError signals.
bool ClientCore::StartClient(const QString& host, const QString& portText, const QString& name) {
    if (!RequireFilled(host.trimmed(), QStringLiteral("接続先が入力されていません。")) ||
        !RequireFilled(portText.trimmed(), QStringLiteral("ポートが入力されていません。")) ||
        !RequireFilled(name, QStringLiteral("名前が入力されていません。")))
        return false;
    const std::optional<quint16> port = parsePort(portText);
    if (!port) {
        ReportBadPort(portText, QStringLiteral("frmMain.mnuConnectClient_Click"));
        return false;
    }
    state_.MyName = name;
    // Any server slots are closed, so a session is never both client and server.
    server_->closeAll();
    listening_ = false;
    client_->connectTo(host.trimmed(), *port);
    ports_.log.DebugPut(QStringLiteral("Connection Started... ") + host.trimmed() +
                        QStringLiteral(":") + QString::number(*port));
    menus_ = MenuState{};
    menus_.Server = menus_.Client = false;
    menus_.Disconnect = true;
    menus_.BattleEnd = false;
    menus_.LobbyList = false;
    state_.ServerMode = false;
    Q_EMIT menusChanged();
    return true;
}

// `/sstpEnable` only takes effect while unconnected and with SSTP at level 0. It raises the level
// to 1 and saves through the optional callback. The text is still passed on to `SendChat`, which
// sends nothing while unconnected.
void ClientCore::ChatEnter(const QString& text) {
    if (text.isEmpty())
        return;
    if (text == QLatin1String("/sstpEnable") && !IsConnection() && settings_.SSTPLevel == 0) {
        settings_.SSTPLevel = 1;
        if (saveSettings)
            saveSettings(settings_);
        ports_.log.ChatPut(QStringLiteral("隠し機能「SSTP」を有効にしました。"));
        ports_.log.ChatPut(QStringLiteral("設定画面から使用設定ができます。"));
    }
    SendChat(text, false);
}

// Raw text goes out as given; otherwise it is prefixed with "name > ". The server logs its own
// line because its broadcast does not echo back, while a client sees its line when the server
// rebroadcasts it.
void ClientCore::SendChat(const QString& text, bool raw) {
    if (!IsConnection())
        return;
    const QString line = raw ? text : state_.MyName + QStringLiteral(" > ") + text;
    if (state_.ServerMode) {
        server_->ServerSend(req({kw::Chat, line}));
        ports_.log.ChatPut(line);
    } else {
        client_->ClientSend(req({kw::Chat, line}));
    }
}

// A server asks twice, because disconnecting drops every client; any answer other than Yes leaves
// the session as it is.
bool ClientCore::CloseMessage() {
    const MessageBoxRequest first{QStringLiteral("切断します。よろしいですか？"), ClientTitle,
                                  BoxButtons::YesNo, BoxIcon::Question, 1};
    if (ports_.user.messageBox(first) != BoxResult::Yes)
        return false;
    if (state_.ServerMode) {
        const MessageBoxRequest second{
            QStringLiteral(
                "あなたはサーバーです。切断すると接続者全員が切断されます。よろしいですか？"),
            ClientTitle, BoxButtons::YesNo, BoxIcon::Warning, 1};
        if (ports_.user.messageBox(second) != BoxResult::Yes)
            return false;
    }
    Disconnect();
    return true;
}

void ClientCore::Disconnect() {
    if (state_.ServerMode) {
        server_->closeAll();
        listening_ = false;
        ports_.log.ChatPut(QStringLiteral("サーバーを終了しました。"));
    } else {
        client_->close();
        ports_.log.ChatPut(QStringLiteral("切断しました。"));
    }
    MenuReset();
}

// Stops the lobby timer so no registration is sent after the session ends, then closes both sides.
void ClientCore::ShutDown() {
    // The lobby client is released with the window: no more registrations.
    lobby_->LobbyTimer().stop();
    server_->closeAll();
    listening_ = false;
    client_->close();
}

// Stops lobby waiting, clears the connection panel and battle flags, and restores default menus.
void ClientCore::MenuReset() {
    lobby_->setWaiting(false);
    ports_.user.statusText(3, QStringLiteral("接続先：(なし)"));
    state_.BattleRunning = false;
    negotiating_ = false;
    menus_ = MenuState{};
    Q_EMIT menusChanged();
}

// ------------------------------------------------------------------ server

void ClientCore::ResendMemberList() {
    // The list always starts with the server's own name, so `members_.first()` is the server on
    // both sides: clients copy this list in `ClientDispatch`. Only open slots with a name are
    // included.
    members_ = QStringList{state_.MyName};
    QStringList fields{kw::Member, state_.MyName};
    for (int i = 0; i < int(ClientNames.size()); ++i)
        if (server_->isSlotOpen(i) && !ClientNames[size_t(i)].isEmpty()) {
            members_ << ClientNames[size_t(i)];
            fields << ClientNames[size_t(i)];
        }
    Q_EMIT membersChanged();
    server_->ServerSend(req(fields));
}

// Returns the first slot holding `name`, or -1. An empty name can match a cleared slot.
int ClientCore::Name2ClientIndex(const QString& name) const {
    for (int i = 0; i < int(ClientNames.size()); ++i)
        if (ClientNames[size_t(i)] == name)
            return i;
    return -1;
}

bool ClientCore::IsMemberName(const QString& name) const {
    return members_.contains(name);
}

// An empty result means the name is acceptable. The byte limit applies to the CP932 encoding, so
// e.g. two-byte kana count double.
QString UnfitMemberName(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("empty name");
    if (cp932::encode(name).size() > MaxMemberNameBytes)
        return QStringLiteral("name over %1 bytes").arg(MaxMemberNameBytes);
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("control character in the name");
    return {};
}

// Accepted when field 1 equals the program version, or when there are at least four fields and
// field 2 equals the protocol number. E.g. ["connect","V","P","Alice"] with a matching P is
// accepted and the name is "Alice"; a three-field request takes its name from field 2.
void ClientCore::OnConnect(int slot, const QStringList& f) {
    const int n = int(f.size());
    const std::optional<int> version = toNumber(fieldAt(f, 1));
    const bool accepted = (version && *version == ProgramVersion) ||
                          (n >= 4 && fieldAt(f, 2) == number(ProtocolNumber));
    if (!accepted) {
        server_->closeSlot(slot);
        // A rejection is logged only for three- or four-field requests, naming the last field.
        if (n == 3 || n == 4)
            ports_.log.ChatPut(
                fieldAt(f, n - 1) +
                QStringLiteral(
                    " さんからの接続要求がありましたが、バージョンが異なるため拒否しました。"));
        return;
    }
    const QString name = n >= 4 ? fieldAt(f, 3) : fieldAt(f, 2);
    const QString unfit = UnfitMemberName(name);
    if (!unfit.isEmpty()) {
        ports_.log.DebugPut(QStringLiteral("Receive ") + QString::number(slot) +
                            QStringLiteral("> connect refused: ") + unfit);
        // An unacceptable name gets the same "name already in use" chat as a duplicate. The reason
        // appears only in the debug log.
        server_->PinpointSend(
            req({kw::Chat, QStringLiteral("サーバー上でその名前はすでに使われています。")}), slot);
        server_->closeSlot(slot);
        return;
    }
    if (IsMemberName(name)) {
        server_->PinpointSend(
            req({kw::Chat, QStringLiteral("サーバー上でその名前はすでに使われています。")}), slot);
        server_->closeSlot(slot);
        ports_.log.ChatPut(
            name + QStringLiteral(
                       " さんからの接続要求がありましたが、同じ名前の人が居るため拒否しました。"));
        return;
    }
    // `ClientNames` grows to cover the slot, so slots may be registered in any order.
    if (slot >= int(ClientNames.size()))
        ClientNames.resize(size_t(slot) + 1);
    ClientNames[size_t(slot)] = name;
    ResendMemberList();
    // The version is shown divided by 100 with two decimals: 123 gives "1.23". A peer accepted by
    // protocol number with a non-numeric version shows "0.00".
    AnnounceAll(name + QStringLiteral(" さんが接続されました。(Ver.") +
                QString::number(version.value_or(0) / 100.0, 'f', 2) + QStringLiteral(")"));
    NotifyEvent(QStringLiteral("OnJoin"), name);
    // Every newcomer first gets connected plus endbattle, so it starts with no battle running
    // before any viewer state arrives.
    server_->PinpointSend(joinBatch({kw::Connected, kw::EndBattle}), slot);
    // A newcomer during a battle becomes a viewer. It gets a chat line, viewbattle, the turn
    // number and the hand-view flag. Deck names and all ten areas are then broadcast to every
    // client.
    if (state_.BattleRunning) {
        server_->PinpointSend(
            joinBatch({req({kw::Chat, QStringLiteral("現在、") + state_.MyName +
                                          QStringLiteral(" さんと ") + ClientName(opponentSlot_) +
                                          QStringLiteral(" さんのバトルが進行中です。")}),
                       kw::ViewBattle, req({kw::TurnNum, number(data_.TurnNumber)}),
                       req({kw::VwHand,
                            state_.HandViewAllowed ? QStringLiteral("1") : QStringLiteral("0")})}),
            slot);
        SendDeckNames();
        for (int area = 0; area <= 9; ++area)
            ResendField(area);
    }
}

void ClientCore::SendDeckNames() {
    server_->ServerSend(joinBatch(
        {req(NamedValue2setString(0, DeckNameKey, data_.Own.DeckDefaultData.DeckName)),
         req(NamedValue2setString(5, DeckNameKey, data_.Enemy.DeckDefaultData.DeckName))}));
}

namespace {

// The requests that move a battle: the server takes them only from the
// connection the battle runs with.
bool isBattleRequest(const QString& k) {
    // These requests are taken only from the opponent's slot, so a third client cannot move the
    // battle.
    return k == kw::Set || k == kw::EndTurn || k == kw::TurnNum || k == kw::TurnStandby ||
           k == kw::OkBattle || k == kw::Deck || k == kw::VwHand;
}

// A debug line may quote a request from a peer; a long one only in part.
QString quoted(const QString& text) {
    // Long peer texts are cut to 64 characters plus an ellipsis in debug lines.
    constexpr qsizetype Shown = 64;
    return text.size() <= Shown ? text : text.left(Shown) + QStringLiteral("…");
}

} // namespace

// The checks run in this order: not serving, connect, not yet joined, battle request from a
// non-opponent, turn-moving request with no battle. Only then is the request handled.
void ClientCore::ServerDispatch(int slot, const QStringList& f) {
    const QString& k = f[0];
    const QString from = QStringLiteral("Receive ") + QString::number(slot) + QStringLiteral("> ");
    if (!listening_) {
        ports_.log.DebugPut(from + quoted(k) + QStringLiteral(" ignored: not serving"));
        return;
    }
    const bool joined = !ClientName(slot).isEmpty();
    // A slot joins once; a second connect from a joined slot is only logged.
    if (k == kw::Connect) {
        if (joined)
            ports_.log.DebugPut(from + QStringLiteral("connect ignored: already joined as ") +
                                ClientName(slot));
        else
            OnConnect(slot, f);
        return;
    }
    if (!joined) {
        ports_.log.DebugPut(from + quoted(k) + QStringLiteral(" ignored: not joined"));
        return;
    }
    if (isBattleRequest(k) && slot != opponentSlot_) {
        ports_.log.DebugPut(from + k + QStringLiteral(" refused: ") + ClientName(slot) +
                            QStringLiteral(" is not in the battle"));
        // An answer to an offer that went elsewhere ends the sender's wait.
        if (k == kw::OkBattle || k == kw::Deck)
            server_->PinpointSend(kw::EndBattle, slot);
        return;
    }
    // Set, endturn, turnnum and turnstandby need a running battle. Okbattle, deck and vwhand are
    // handled before the battle starts.
    if ((k == kw::Set || k == kw::EndTurn || k == kw::TurnNum || k == kw::TurnStandby) &&
        !state_.BattleRunning) {
        ports_.log.DebugPut(from + k + QStringLiteral(" refused: no battle is running"));
        return;
    }
    // The chat is shown locally and rebroadcast to every client, the sender included, which is how
    // a client sees its own line.
    if (k == kw::Chat) {
        ports_.log.ChatPut(fieldAt(f, 1));
        server_->ServerSend(req(f));
    } else if (k == kw::Battle) {
        server_->PinpointSend(kw::NoBattle, slot);
    } else if (k == kw::NoBattle) {
        // A refusal from the opponent ends negotiation. One from anyone else gets endbattle.
        if (slot == opponentSlot_) {
            ports_.log.ChatPut(ClientName(slot) +
                               QStringLiteral("さんへの対戦要求は却下されました。"));
            state_.BattleRunning = false;
            negotiating_ = false;
        } else {
            server_->PinpointSend(kw::EndBattle, slot);
        }
    } else if (k == kw::OkBattle) {
        // Only the first okbattle of a pending offer counts; later ones are only logged.
        if (negotiating_ && !okReceived_)
            ServerOkBattle(f);
        else
            ports_.log.DebugPut(QStringLiteral("okbattle ignored: no offer pending"));
    } else if (k == kw::Deck) {
        // A deck is taken only while a new battle (kind 0) is negotiated. Resumed battles use the
        // saved decks.
        if (negotiating_ && battleKind_ == 0)
            ServerDeck(f);
        else
            ports_.log.DebugPut(QStringLiteral("deck ignored: no new battle pending"));
    } else if (k == kw::Set) {
        // A refused set is neither applied nor forwarded. An applied one is rewritten by
        // `RemakeSetRequest` and sent to everyone but the sender; a failed rewrite is error 9.
        if (!SetField(f))
            return;
        if (const std::optional<QString> mirrored = RemakeSetRequest(req(f)))
            server_->ExceptionSend(*mirrored, slot);
        else
            reportError(9, QStringLiteral("インデックスが有効範囲にありません。"),
                        QStringLiteral("frmMain.RemakeSetRequest"));
    } else if (k == kw::TurnNum) {
        // The turn number is applied locally and forwarded to every other client.
        engine_->OnTurnnum(fieldAt(f, 1));
        server_->ExceptionSend(req(f), slot);
    } else if (k == kw::EndTurn) {
        engine_->OnEndturn(fieldAt(f, 1));
    } else if (k == kw::TurnStandby) {
        engine_->OnTurnstandby();
    } else if (k == kw::Event) {
        // The event reference is optional. `NotifyEvent` rebroadcasts the event to all clients,
        // the sender included.
        NotifyEvent(fieldAt(f, 1), f.size() > 2 ? f[2] : QString());
    } else {
        UnknownRequest(slot, f);
    }
}

// Shares `unknownCounts_` and `unknownBoxOpen_` with `reportPeerError`, so a connection's first
// problem of either kind uses up its one box. The request is logged either way.
void ClientCore::UnknownRequest(int source, const QStringList& f) {
    // A peer can send unknown requests at will: one box per connection, and
    // never a second while one is open; the rest are only counted.
    const int count = ++unknownCounts_[source];
    if (count == 1 && !unknownBoxOpen_) {
        unknownBoxOpen_ = true;
        ports_.user.messageBox({QStringLiteral("不明なデータが送信されてきました。"), ClientTitle,
                                BoxButtons::OK, BoxIcon::Warning});
        unknownBoxOpen_ = false;
        ports_.log.DebugPut(QStringLiteral("不明リクエスト:") + req(f));
        return;
    }
    ports_.log.DebugPut(QStringLiteral("不明リクエスト:") + req(f));
    ports_.log.DebugPut(QStringLiteral("unknown request %1 from this connection: no box").arg(count));
}

// The leave is announced before the name is cleared, so `ClientName` still returns it for the
// message and the event.
void ClientCore::MemberLeave(int slot) {
    const QString name = ClientName(slot);
    AnnounceAll(name + QStringLiteral("さんが切断されました。"));
    NotifyEvent(QStringLiteral("OnLeave"), name);
    if (slot >= 0 && slot < int(ClientNames.size()))
        ClientNames[size_t(slot)].clear();
    // When the opponent leaves mid-battle, the battle ends for everyone and the player may save
    // the state (default button 0) before the battle flags are cleared.
    if (slot == opponentSlot_ && state_.BattleRunning) {
        ports_.log.ChatPut(QStringLiteral("バトル終了"));
        server_->ServerSend(kw::EndBattle);
        NotifyEvent(QStringLiteral("OnBattleEnd"), QString());
        const MessageBoxRequest ask{
            QStringLiteral("対戦中に切断されました。現在の状況を保存しますか？"), ClientTitle,
            BoxButtons::YesNo, BoxIcon::Question, 0};
        if (ports_.user.messageBox(ask) == BoxResult::Yes)
            engine_->ManualSave();
        state_.BattleRunning = false;
        negotiating_ = false;
        Q_EMIT menusChanged();
    }
    // The member list is resent after the name is cleared, so the leaver drops out of it. The slot
    // is closed last.
    ResendMemberList();
    server_->closeSlot(slot);
}

// A connection that never joined closes silently; a member leaves with announcements.
void ClientCore::OnPeerClosed(int slot) {
    if (!ClientName(slot).isEmpty())
        MemberLeave(slot);
    else
        server_->closeSlot(slot);
}

// Only a server kicks. The first member, the server itself, and unknown names are ignored, and the
// kick needs a Yes.
void ClientCore::Kick(const QString& name) {
    if (!state_.ServerMode || name.isEmpty() || (!members_.isEmpty() && name == members_.first()))
        return;
    const int slot = Name2ClientIndex(name);
    if (slot < 0)
        return;
    const MessageBoxRequest ask{name + QStringLiteral(" さんを追い出します。よろしいですか？"),
                                ClientTitle, BoxButtons::YesNo, BoxIcon::Question, 1};
    if (ports_.user.messageBox(ask) != BoxResult::Yes)
        return;
    AnnounceAll(name + QStringLiteral(" さんを追い出しました。"));
    MemberLeave(slot);
}

// Returns true when the player chose Yes and the error number and description lines were copied to
// the clipboard.
bool ClientCore::CommunicationErrorBox(int code, const QString& description) {
    const QString number = QStringLiteral("・エラー番号：") + QString::number(code);
    const QString content = QStringLiteral("・エラー内容：") + description;
    const MessageBoxRequest box{
        QStringLiteral("通信エラーが発生しました。") + CrLf + number + CrLf + content + CrLf +
            QStringLiteral("このエラーが同じ所で何度も起こる場合は作者に連絡してください。") +
            QStringLiteral("エラーの内容をクリップボードにコピーしますか？"),
        ErrorTitle, BoxButtons::YesNo, BoxIcon::Warning, 1};
    if (ports_.user.messageBox(box) == BoxResult::Yes) {
        ports_.user.setClipboardText(number + CrLf + content);
        return true;
    }
    return false;
}

void ClientCore::OnSlotError(int slot, int code, const QString& description) {
    CommunicationErrorBox(code, description);
    // The box appears for every code. Only for these listed codes is the connection also removed,
    // as a member leaving if it had joined.
    if (code == 10053 || code == 10054 || code == 10060 || code == 10061 || code == 10035) {
        // A registered member whose connection broke has left: keep the
        // member list true to the open connections.
        if (!ClientName(slot).isEmpty())
            MemberLeave(slot);
        else
            server_->closeSlot(slot);
    }
}

void ClientCore::OnClientError(int code, const QString& description) {
    // Code 10061 gets its own message box instead of the general error box, and the socket is
    // closed.
    if (code == 10061) {
        ports_.user.messageBox(
            {QStringLiteral("接続できませんでした。") + CrLf +
                 QStringLiteral(
                     "接続先がサーバーを起動していないか、ネットワークに接続されていません。"),
             ErrorTitle, BoxButtons::YesNo, BoxIcon::Warning, 1});
        client_->close();
        return;
    }
    CommunicationErrorBox(code, description);
    // Other codes not in this list only show the box and keep the socket.
    if (code == 10053 || code == 10054 || code == 10060 || code == 10035)
        client_->close();
}

// ------------------------------------------------------------------ client

void ClientCore::ClientDispatch(const QStringList& f) {
    const QString& k = f[0];
    // A server ignores client-side requests, e.g. a leftover from an earlier client session.
    if (state_.ServerMode) {
        ports_.log.DebugPut(QStringLiteral("Receive C> ") + quoted(k) +
                            QStringLiteral(" ignored: serving, not a client"));
        return;
    }
    // Acceptance shows the server address on panel 3 and opens the battle menu.
    if (k == kw::Connected) {
        ports_.user.statusText(3, QStringLiteral("接続先：") + client_->peerAddress());
        ports_.log.ChatPut(QStringLiteral("サーバーの受け入れが完了しました。"));
        menus_.BattleMenu = true;
        menus_.BattlePrepare = false;
        Q_EMIT menusChanged();
    } else if (k == kw::Chat) {
        ports_.log.ChatPut(fieldAt(f, 1));
    } else if (k == kw::Member) {
        // The member list is replaced wholesale; its first entry is the server.
        members_ = f.mid(1);
        Q_EMIT membersChanged();
    } else if (k == kw::Battle) {
        ClientBattleOffer(f);
    } else if (k == kw::Set) {
        SetField(f);
    } else if (k == kw::TurnNum) {
        engine_->OnTurnnum(fieldAt(f, 1));
        redraw();
    } else if (k == kw::StartBattle) {
        state_.ViewMode = false;
        state_.HandViewAllowed = false;
        Q_EMIT viewerUpdate(0);
    } else if (k == kw::ViewBattle) {
        state_.BattleRunning = true;
        state_.ViewMode = true;
        ports_.log.ChatPut(QStringLiteral("観覧モードです。"));
        state_.HandViewAllowed = false;
        Q_EMIT viewerUpdate(0);
        Q_EMIT menusChanged();
    } else if (k == kw::EndTurn) {
        engine_->OnEndturn(fieldAt(f, 1));
    } else if (k == kw::EndBattle) {
        if (state_.BattleRunning) {
            ports_.log.ChatPut(QStringLiteral("バトル終了"));
            state_.BattleRunning = false;
            Q_EMIT menusChanged();
        }
    } else if (k == kw::VwHand) {
        state_.HandViewAllowed = fieldAt(f, 1) == QLatin1String("1");
        Q_EMIT viewerUpdate(0);
    } else if (k == kw::Event) {
        const QString name = fieldAt(f, 1);
        SendSSTPNotify(name, f.size() > 2 ? f[2] : QString());
        PlayEventSound(name);
    } else {
        UnknownRequest(-1, f);
    }
}

// ------------------------------------------------------------------ debug commands

void ClientCore::AnyRequest(const QString& target, const QString& text) {
    if (target.isEmpty() || text.isEmpty())
        return;
    const int t = valInteger(target);
    QString request = text;
    request.replace(QStringLiteral("<>"), QString(QChar(FieldSeparator)));
    if (t == -1) {
        if (state_.ServerMode)
            server_->ServerSend(request);
        else
            client_->ClientSend(request);
    } else if (t == -2) {
        client_->ClientSend(request);
    } else if (t >= 0) {
        if (state_.ServerMode)
            server_->PinpointSend(request, t);
    } else {
        ports_.user.beep();
    }
}

// "-1" resends all ten areas, 0–9 resend one area, and any other number beeps. Only a server
// resends.
void ClientCore::ResendFieldCommand(const QString& answer) {
    if (answer.isEmpty() || !state_.ServerMode)
        return;
    const int area = valInteger(answer);
    if (area == -1) {
        for (int a = 0; a <= 9; ++a)
            ResendField(a);
    } else if (area >= 0 && area <= 9) {
        ResendField(area);
    } else {
        ports_.user.beep();
    }
}

// ------------------------------------------------------------------ synchronisation

void ClientCore::ResendField(int area) {
    if (area < 0 || area > 9)
        return;
    // Each area goes out as a one-request batch through `send`, so a server broadcasts it to every
    // client.
    send(RequestBatch{ResendFieldRequest(data_, area)});
}

// Returns false only for a refused request or a non-numeric area, and the server forwards only on
// true. Errors parsing an area's fields are reported but still return true.
bool ClientCore::SetField(const QStringList& f) {
    const QString refusal = SetRequestRefusal(f);
    if (!refusal.isEmpty()) {
        ports_.log.DebugPut(QStringLiteral("set refused: ") + refusal);
        return false;
    }
    const std::optional<int> areaNumber = toNumber(fieldAt(f, 1));
    if (!areaNumber) {
        reportError(13, QStringLiteral("型が一致しません。"), QStringLiteral("frmMain.SetField"));
        return false;
    }
    const int area = *areaNumber;
    SetParseResult result;
    // Areas 0–4 are the enemy's master and monsters 1–4, and 5–9 the own master and monsters 1–4.
    // E.g. area 7 writes own monster 2. `viewerUpdate` gets 1 for the enemy side and 2 for the own
    // side.
    if (area == 0) {
        result = setString2MasterType(f, data_.Enemy);
        Q_EMIT viewerUpdate(1);
    } else if (area >= 1 && area <= 4) {
        result = setString2MonsterType(f, data_.Enemy.Monster(area));
        Q_EMIT viewerUpdate(1);
    } else if (area == 5) {
        result = setString2MasterType(f, data_.Own);
        Q_EMIT viewerUpdate(2);
    } else if (area >= 6 && area <= 9) {
        result = setString2MonsterType(f, data_.Own.Monster(area - 5));
        Q_EMIT viewerUpdate(2);
    } else if (area == 10) {
        const QString& side = fieldAt(f, 2);
        const QString& key = fieldAt(f, 3);
        const QString& value = fieldAt(f, 4);
        // Area 10 carries a deck name. The key is matched case-insensitively, side "0" writes the
        // enemy's deck name, "5" the own one, and other sides are ignored.
        if (key.compare(DeckNameKey, Qt::CaseInsensitive) == 0) {
            if (side == QLatin1String("0"))
                data_.Enemy.DeckDefaultData.DeckName = value;
            else if (side == QLatin1String("5"))
                data_.Own.DeckDefaultData.DeckName = value;
        }
    }
    if (!result)
        reportError(result.errorNumber, result.description, result.place);
    redraw();
    return true;
}

// ------------------------------------------------------------------ events

void ClientCore::NotifyEvent(const QString& name, const QString& reference) {
    const QString request = req({kw::Event, name, reference});
    // A server broadcasts the event and plays its sound and SSTP locally. A client only sends it;
    // the server's dispatch calls this again and so reaches every client.
    if (state_.ServerMode) {
        server_->ServerSend(request);
        PlayEventSound(name);
        SendSSTPNotify(name, reference);
    } else {
        client_->ClientSend(request);
    }
}

void ClientCore::PlayEventSound(const QString& name) {
    QString path;
    // Only these five event names have sounds. A path that is empty, not a file, or lacks a sound
    // port plays nothing.
    if (name == QLatin1String("OnJoin"))
        path = settings_.OnJoin;
    else if (name == QLatin1String("OnLeave"))
        path = settings_.OnLeave;
    else if (name == QLatin1String("OnBattleStart"))
        path = settings_.OnBattleStart;
    else if (name == QLatin1String("OnBattleEnd"))
        path = settings_.OnBattleEnd;
    else if (name == QLatin1String("OnTurnStart"))
        path = settings_.OnTurnStart;
    if (path.isEmpty() || !ports_.sound || !QFileInfo(path).isFile())
        return;
    ports_.sound->play(path);
}

void ClientCore::SendSSTPNotify(const QString& name, const QString& reference) {
    // Notices go out only at level 2; level 1, set by /sstpEnable, only makes the setting
    // available.
    if (settings_.SSTPLevel != 2)
        return;
    SstpBattleView view;
    view.MyName = state_.MyName;
    view.ServerMode = state_.ServerMode;
    view.OwnName = data_.Own.PlayerName;
    view.EnemyName = data_.Enemy.PlayerName;
    view.OwnHP = data_.Own.MasterHP;
    view.EnemyHP = data_.Enemy.MasterHP;
    const QString message = BuildSSTPMessage(name, reference, view);
    if (message.isEmpty())
        return;
    // A configured port that `parsePort` rejects falls back to the default SSTP port.
    const std::optional<quint16> port = parsePort(QString::number(settings_.SSTPPort));
    sstp_->send(message, port.value_or(wire::DefaultSSTPPort));
}

// ------------------------------------------------------------------ negotiation

void ClientCore::OfferBattle() {
    if (!state_.ServerMode)
        return;
    // `members_` includes the server, so fewer than two means no client to fight.
    if (members_.size() < 2) {
        ports_.user.messageBox(
            {QStringLiteral("相手が居ません。"), ClientTitle, BoxButtons::OK, BoxIcon::Warning});
        return;
    }
    if (state_.BattleRunning) {
        const MessageBoxRequest ask{QStringLiteral("現在、バトルが行われています。このバトルを終了"
                                                   "させないと新しくバトルを開始できません。"
                                                   "現在のバトルを終了させてよろしいですか？"),
                                    ClientTitle, BoxButtons::YesNo, BoxIcon::Warning, 1};
        if (ports_.user.messageBox(ask) != BoxResult::Yes)
            return;
    }
    frmBattleSetting dialog(paths_.RulesPath, cards_, ports_.user);
    dialog.Form_Load(members_);
    dialog.Visible = true;
    ports_.dialogs.showBattleSetting(dialog);
    if (dialog.Canceled)
        return;
    // A running battle ends only after the dialog is confirmed, so cancelling leaves it going.
    if (state_.BattleRunning) {
        EndBattleLocal();
    }
    BattleOperation::ResetBattleData(data_);
    state_.MyTurn = false;
    redraw();
    data_.Own.DeckDefaultData = dialog.LoadSelectedDeck();
    // If the chosen name is no longer a member, the data has already been reset and the deck
    // loaded, but no offer is sent.
    const int slot = Name2ClientIndex(dialog.cboBattlerList.text());
    if (slot < 0)
        return;
    opponentSlot_ = slot;
    battleKind_ = 0;
    // `ServerOkBattle` reads 0–2 as a hand and 3 or 4 as a fixed order (server first or client
    // first).
    FirstMoveChoice = dialog.JankenChoice();
    data_.RuleText = dialog.GetRule();
    ports_.log.DebugPut(QStringLiteral("**<RuleData>----------"));
    ports_.log.DebugPut(data_.RuleText);
    ports_.log.DebugPut(QStringLiteral("**<End RuleData>------"));
    // Field 2 is "0" for a new battle: the client reads it as "deck not fixed" and so sends its
    // deck after okbattle.
    server_->PinpointSend(req({kw::Battle, state_.MyName, QStringLiteral("0"), data_.RuleText,
                               number(FirstMoveChoice)}),
                          slot);
    // `BattleRunning` is set during negotiation, so a second offer first asks to end this one.
    state_.BattleRunning = true;
    negotiating_ = true;
    okReceived_ = false;
    Q_EMIT menusChanged();
}

void ClientCore::EndBattleLocal() {
    ports_.log.ChatPut(QStringLiteral("バトル終了"));
    state_.BattleRunning = false;
    negotiating_ = false;
    // The endbattle broadcast and the OnBattleEnd event let every client leave battle or viewer
    // mode.
    server_->ServerSend(kw::EndBattle);
    NotifyEvent(QStringLiteral("OnBattleEnd"), QString());
    Q_EMIT menusChanged();
}

void ClientCore::ServerOkBattle(const QStringList& f) {
    okReceived_ = true;
    // A missing or non-numeric client hand becomes -1. It then shows as an empty name and can
    // match no hand.
    const int c = toNumber(fieldAt(f, 1)).value_or(-1);
    const int s = FirstMoveChoice;
    const QString opponent = ClientName(opponentSlot_);
    ports_.log.ChatPut(opponent + QStringLiteral("さんへの対戦要求は承認されました。"));
    NotifyEvent(QStringLiteral("OnBattleStart"), QString());
    // Setting the flag true first makes `HandViewCommand` take its revoke branch: viewers are sent
    // vwhand 0 with no box, and the flag ends false.
    state_.HandViewAllowed = true;
    HandViewCommand();
    // The hands are announced only when the server chose a hand (0–2) in a new battle.
    if (s < 3 && battleKind_ != 1)
        AnnounceAll(state_.MyName + QStringLiteral("[") + frmBattleSetting::JankenName(s) +
                    QStringLiteral("]：[") +
                    (c >= 0 && c < 3 ? frmBattleSetting::JankenName(c) : QString()) +
                    QStringLiteral("]") + opponent);
    bool serverFirst = false;
    // 3 puts the server first and 4 the client. Equal hands are decided at random. Otherwise 0
    // beats 1, 1 beats 2 and 2 beats 0: server 0 and client 1 puts the server first.
    if (s == 3) {
        serverFirst = true;
    } else if (s == 4) {
        serverFirst = false;
    } else if (s == c) {
        AnnounceAll(QStringLiteral("あいこなので先攻後攻はコンピュータが決定します。"));
        serverFirst = ports_.random.below(2) == 0;
    } else {
        const bool wins = (s == 0 && c == 1) || (s == 1 && c == 2) || (s == 2 && c == 0);
        serverFirst = wins;
    }
    state_.ServerFirst = serverFirst;
    if (serverFirst)
        AnnounceAll(state_.MyName + QStringLiteral("(サーバー)先攻です"));
    else
        AnnounceAll(opponent + QStringLiteral("(クライアント)先攻です"));
    // A resumed battle starts now. A new one waits for the client's deck in `ServerDeck`.
    if (battleKind_ == 1)
        StartBattleServer();
}

void ClientCore::ServerDeck(const QStringList& f) {
    // Problems in the received deck text are reported to the player; whatever was loaded becomes
    // the enemy deck, and the battle starts.
    DeckList loader(cards_, &ports_.log);
    const ReportTarget target{ports_.user};
    loader.Text2DeckData(fieldAt(f, 1), &target);
    data_.Enemy.DeckDefaultData = loader.LoadingDeck;
    StartBattleServer();
}

void ClientCore::StartBattleServer() {
    negotiating_ = false;
    // The opponent gets startbattle; every other client gets viewbattle and watches.
    server_->PinpointSend(kw::StartBattle, opponentSlot_);
    server_->ExceptionSend(kw::ViewBattle, opponentSlot_);
    if (battleKind_ == 0) {
        engine_->StartFunction(ClientName(opponentSlot_));
        SendDeckNames();
        redraw();
    } else {
        for (int area = 0; area <= 9; ++area)
            ResendField(area);
        SendDeckNames();
        server_->ServerSend(req({kw::TurnNum, number(data_.TurnNumber)}));
        if (ServerTurnAtSave) {
            state_.MyTurn = true;
            AnnounceAll(state_.MyName + QStringLiteral("の") + number(data_.TurnNumber) +
                        QStringLiteral("ターン開始"));
        } else {
            server_->PinpointSend(req({kw::EndTurn, QStringLiteral("1")}), opponentSlot_);
        }
        redraw();
    }
    Q_EMIT viewerUpdate(0);
}

void ClientCore::ClientBattleOffer(const QStringList& f) {
    // `BattleRunning` is set before the question, so an offer arriving while the box is open is
    // dropped.
    if (state_.BattleRunning)
        return;
    const QString challenger = fieldAt(f, 1);
    const QString fixed = fieldAt(f, 2);
    const QString rule = fieldAt(f, 3);
    const QString choice = fieldAt(f, 4);
    state_.BattleRunning = true;
    const MessageBoxRequest ask{
        challenger + QStringLiteral("さんからバトルの申し込みを受けました。受けますか？"),
        ClientTitle, BoxButtons::YesNo, BoxIcon::Question, 0};
    if (ports_.user.messageBox(ask) != BoxResult::Yes) {
        client_->ClientSend(kw::NoBattle);
        state_.BattleRunning = false;
        return;
    }
    frmBattleSetting dialog(paths_.RulesPath, cards_, ports_.user);
    dialog.Form_Load(members_);
    dialog.Accepting = true;
    dialog.Caption = QStringLiteral("対戦の受け入れ");
    dialog.cmdOKCaption = QStringLiteral("対戦受け入れ");
    dialog.lblMessage = QStringLiteral("この設定でバトルを受けます。");
    dialog.SetRule(rule);
    const bool deckFixed = fixed == QLatin1String("1");
    if (deckFixed)
        dialog.FixDeck();
    // A fixed order (3 or 4) is shown to the client with the other of the two numbers; any other
    // choice leaves only a hand to pick.
    if (choice == QLatin1String("3"))
        dialog.FixJanken(4);
    else if (choice == QLatin1String("4"))
        dialog.FixJanken(3);
    else
        dialog.OnlyHands();
    // The opponent is always the server, `members_[0]`, and the list is locked.
    dialog.cboBattlerList.Items = QStringList{members_.value(0) + QStringLiteral(" (サーバー)")};
    dialog.cboBattlerList.ListIndex = 0;
    dialog.cboBattlerList.Enabled = false;
    dialog.Visible = true;
    ports_.dialogs.showBattleSetting(dialog);
    if (dialog.Canceled) {
        client_->ClientSend(kw::NoBattle);
        state_.BattleRunning = false;
        return;
    }
    BattleOperation::ResetBattleData(data_);
    state_.MyTurn = false;
    // Okbattle goes out first with the client's choice. The deck, when it is not fixed, follows
    // later.
    client_->ClientSend(req({kw::OkBattle, number(dialog.JankenChoice())}));
    if (!deckFixed)
        data_.Own.DeckDefaultData = dialog.LoadSelectedDeck();
    data_.RuleText = rule;
    // Each accepted offer gets a new generation. A newer offer, or a lost connection, cancels the
    // delayed deck send of an older one.
    const quint64 generation = ++offerGeneration_;
    const QString accepted = challenger + QStringLiteral("さんからのバトルを受け入れました。");
    // A fixed deck (a resumed battle) sends no deck; the server does not take one for such a
    // battle.
    if (deckFixed) {
        ports_.log.ChatPut(accepted);
        return;
    }
    const QString deckText = SaveDeck(data_.Own.DeckDefaultData);
    // The deck request follows okbattle after 1000 ms. The acceptance message is logged only when
    // it is actually sent.
    QTimer::singleShot(1000, this, [this, generation, deckText, accepted] {
        if (generation != offerGeneration_ || !client_->isConnected())
            return;
        client_->ClientSend(req({kw::Deck, deckText}));
        ports_.log.ChatPut(accepted);
    });
}

void ClientCore::HandViewCommand() {
    if (!state_.ServerMode)
        return;
    QString request;
    // Revoking needs no question. Allowing asks first, and a No changes nothing.
    if (state_.HandViewAllowed) {
        request = req({kw::VwHand, QStringLiteral("0")});
    } else {
        const MessageBoxRequest ask{
            QStringLiteral("観戦中のクライアントに手札の閲覧を許可していいですか？"), ClientTitle,
            BoxButtons::YesNo, BoxIcon::Question, 1};
        if (ports_.user.messageBox(ask) != BoxResult::Yes)
            return;
        request = req({kw::VwHand, QStringLiteral("1")});
    }
    // Sent to every client except the opponent, the viewers. The local flag and the menu tick then
    // flip.
    server_->ExceptionSend(request, opponentSlot_);
    state_.HandViewAllowed = !state_.HandViewAllowed;
    menus_.HandViewChecked = state_.HandViewAllowed;
    Q_EMIT menusChanged();
}

void ClientCore::EndBattleCommand() {
    if (!state_.ServerMode)
        return;
    if (state_.BattleRunning) {
        const MessageBoxRequest ask{
            QStringLiteral("現在、バトルが行われていますが、終了してよろしいですか？"), ClientTitle,
            BoxButtons::YesNo, BoxIcon::Question, 1};
        if (ports_.user.messageBox(ask) != BoxResult::Yes)
            return;
    }
    // Forcing the flag true makes the next call revoke hand viewing without a box before the
    // battle ends.
    state_.HandViewAllowed = true;
    HandViewCommand();
    EndBattleLocal();
}

void ClientCore::LoadAndResume(const QString& givenPath) {
    if (!state_.ServerMode)
        return;
    // Same test as `OfferBattle`: only the server itself is listed.
    if (members_.size() <= 1) {
        ports_.user.messageBox(
            {QStringLiteral("相手が居ません。"), ClientTitle, BoxButtons::OK, BoxIcon::Warning});
        return;
    }
    if (state_.BattleRunning) {
        const MessageBoxRequest ask{QStringLiteral("現在、バトルが行われています。このバトルを終了"
                                                   "させないと新しくバトルを開始できません。"
                                                   "現在のバトルを終了させてよろしいですか？"),
                                    ClientTitle, BoxButtons::YesNo, BoxIcon::Warning, 1};
        if (ports_.user.messageBox(ask) != BoxResult::Yes)
            return;
        EndBattleLocal();
    }
    QString path = givenPath;
    // An empty path asks for a state file; cancelling the chooser ends here.
    if (path.isEmpty()) {
        const std::optional<QString> chosen =
            ports_.dialogs.chooseOpenFile(QStringLiteral("戦況を読み込んで再開"), StateFileFilter);
        if (!chosen)
            return;
        path = *chosen;
    }
    const std::optional<ResumeChoice> choice = engine_->ReadStateForResume(path);
    if (!choice)
        return;
    // Who moved first comes from the saved record and fixes the order in the dialog and in the
    // offer.
    const bool serverMovedFirst = choice->Data.Own.IsFirst;
    frmBattleSetting dialog(paths_.RulesPath, cards_, ports_.user);
    dialog.Form_Load(members_);
    dialog.SetRule(choice->Data.RuleText);
    dialog.FixDeck();
    dialog.FixJanken(serverMovedFirst ? 3 : 4);
    dialog.Visible = true;
    ports_.dialogs.showBattleSetting(dialog);
    if (dialog.Canceled)
        return;
    const QString opponent = dialog.cboBattlerList.text();
    // The saved state is adopted before the opponent is looked up, so an opponent who has left
    // leaves the state loaded with no offer sent.
    engine_->AdoptResumedState(*choice, opponent);
    redraw();
    const int slot = Name2ClientIndex(opponent);
    if (slot < 0)
        return;
    opponentSlot_ = slot;
    battleKind_ = 1;
    data_.RuleText = dialog.GetRule();
    ServerTurnAtSave = choice->ServerTurnAtSave;
    // The saved record tells who moved first; the decision at okbattle and
    // the turn counting both follow it.
    FirstMoveChoice = serverMovedFirst ? 3 : 4;
    state_.ServerFirst = serverMovedFirst;
    state_.MyTurn = false;
    // Field 2 is "1" here, which makes the client fix its deck and send none.
    server_->PinpointSend(req({kw::Battle, state_.MyName, QStringLiteral("1"), data_.RuleText,
                               serverMovedFirst ? QStringLiteral("3") : QStringLiteral("4")}),
                          slot);
    state_.BattleRunning = true;
    negotiating_ = true;
    okReceived_ = false;
    Q_EMIT menusChanged();
}

} // namespace lumi

namespace lumi {

// ------------------------------------------------------------------ lobby and web

void ClientCore::OnChangeWaitState(int LastState, int rest) {
    // The tooltip is cleared first and refilled with the lobby's last error only for state -1. The
    // menu tick follows `state != 1` and signals only on a change.
    lobbyState_ = LastState;
    ports_.user.statusToolTip(2, QString());
    ports_.user.statusText(2, LobbyStateText(LastState, rest));
    if (LastState == -1)
        ports_.user.statusToolTip(2, lobby_->LastError());
    const bool ticked = LastState != 1;
    if (menus_.LobbyRegist != ticked) {
        menus_.LobbyRegist = ticked;
        Q_EMIT menusChanged();
    }
}

void ClientCore::LobbyRegistCommand() {
    if (!menus_.LobbyWait)
        return;
    // Ticking the menu starts registration, unticking stops it. An unset lobby address is taken
    // from the settings.
    const bool on = !menus_.LobbyRegist;
    // A server started without the lobby box has handed the lobby nothing
    // yet; ticking the menu means registering with the configured lobby.
    if (on && lobby_->LobbyURL.isEmpty()) {
        lobby_->LobbyURL = settings_.LobbyURL;
        lobby_->Name = state_.MyName;
    }
    lobby_->setWaiting(on);
}

void ClientCore::LobbyCommentCommand() {
    if (!menus_.LobbyWait)
        return;
    const std::optional<QString> answer = ports_.user.inputBox(
        QStringLiteral("コメントを入力してください。(キャンセルすると空白になります)"),
        QStringLiteral("ロビーサーバー"), lobby_->Comment);
    // Cancelling the input box sets an empty comment. The comment is registered at once.
    lobby_->Comment = answer.value_or(QString());
    if (lobby_->LobbyURL.isEmpty()) {
        lobby_->LobbyURL = settings_.LobbyURL;
        lobby_->Name = state_.MyName;
    }
    lobby_->ExecWaitRegist();
}

void ClientCore::LobbyListCommand() {
    if (!menus_.LobbyList)
        return;
    // The address is reread from the settings each time. A failed fetch shows the lobby's last
    // error instead of the list.
    lobby_->LobbyURL = settings_.LobbyURL;
    frmLobby dialog;
    if (!lobby_->GetWaitingList(dialog.Rows, dialog.lblTitle)) {
        ports_.user.messageBox(
            {lobby_->LastError(), ClientTitle, BoxButtons::OK, BoxIcon::Warning, 0});
        return;
    }
    dialog.lblTime = frmLobby::TimeText(ports_.clock.now());
    ports_.dialogs.showLobby(dialog);
    // Only a confirmed, in-range selection connects.
    if (!dialog.Cancel && dialog.Selected >= 0 && dialog.Selected < dialog.Rows.size())
        ConnectFromLobby(dialog.Rows[dialog.Selected].Address);
}

void ClientCore::ConnectFromLobby(const QString& address) {
    // The address is left in `ConnectTarget` for the client dialog to show.
    ConnectTarget = address;
    Q_EMIT clientDialogRequested();
}

QString ClientCore::LocalIPAddress() const {
    return LocalAddress();
}

void ClientCore::CopyIPVersion() {
    QString address;
    // A failed web lookup falls back to the local address and says so in the chat.
    if (settings_.GetIPfromWeb) {
        address = web_.ReadURL15(settings_.GetIPURL);
        if (address.isEmpty()) {
            ports_.log.ChatPut(QStringLiteral(
                "WebからのIP収得に失敗したので、LMNで認識しているアドレスをコピーしました。"));
            address = LocalIPAddress();
        }
    } else {
        address = LocalIPAddress();
    }
    ports_.user.setClipboardText(IPVersionText(address));
}

bool ClientCore::BeforeNavigate(const QString& target) {
    // Returns false only for plain navigation, which the view then performs; every command link is
    // handled here and returns true.
    const CommandLink link = ParseCommandLink(target);
    switch (link.action) {
    case CommandLink::Navigate:
        return false;
    case CommandLink::Talk:
        SendChat(link.text, false);
        break;
    case CommandLink::Message:
        SendChat(link.text, true);
        break;
    case CommandLink::ConnectServer:
        // The connection dialogs open only while their menus are enabled, i.e. while unconnected.
        if (menus_.Server)
            Q_EMIT serverDialogRequested();
        break;
    case CommandLink::ConnectClient:
        if (menus_.Client)
            Q_EMIT clientDialogRequested();
        break;
    case CommandLink::DeckBuilder:
        StartDeckBuilder();
        break;
    case CommandLink::Lobby:
        LobbyListCommand();
        break;
    case CommandLink::None:
        break;
    }
    return true;
}

namespace {

// A program started from another installation folder than its own is told
// which one to use. An installed program's user folder is named too: the
// started program would find the same one, and naming it keeps the two
// together whatever the started program's environment says.
QStringList rootArguments(const QString& appPath) {
    // A program in the running program's own folder gets no arguments; any other folder is passed
    // as --root.
    if (QDir(appPath) == QDir(QCoreApplication::applicationDirPath()))
        return {};
    return {QStringLiteral("--root"), appPath};
}

} // namespace

// A missing program file gets its own box. A launch that fails is reported as error 53, with the
// place string chosen by program name.
void ClientCore::StartCardProgram(const QString& file, const QString& title) {
    const QString path = paths_.ProgramPath + file;
    const QString place = file == QLatin1String("lumideck")
                              ? QStringLiteral("frmMain.mnuFileBootdeckbuilder_Click")
                              : QStringLiteral("frmMain.mnuFileBootruleeditor_Click");
    if (!QFileInfo(path).isFile()) {
        ports_.user.messageBox(
            {file + QStringLiteral(" が見つかりません。") + CrLf +
                 QStringLiteral("このファイルはこのプログラムと同じディレクトリに設置する必要があります。"),
             title, BoxButtons::OK, BoxIcon::Warning, 0});
        return;
    }
    if (!launcher_.StartProgram(path, rootArguments(paths_.AppPath), paths_.AppPath))
        reportError(53, QStringLiteral("ファイルが見つかりません。"), place);
}

void ClientCore::StartDeckBuilder() {
    StartCardProgram(QStringLiteral("lumideck"), QStringLiteral("デッキビルダー起動"));
}

void ClientCore::StartRuleEditor() {
    StartCardProgram(QStringLiteral("lumirule"), QStringLiteral("ルールエディタ"));
}

void ClientCore::StartSecondCopy() {
    // The second copy starts from the same installation folder with the same --root rule.
    if (!launcher_.StartProgram(paths_.ProgramPath + QStringLiteral("lumiplay"),
                                rootArguments(paths_.AppPath), paths_.AppPath))
        reportError(53, QStringLiteral("ファイルが見つかりません。"),
                    QStringLiteral("frmMain.mnuDebugSecBoot_Click"));
}

void ClientCore::OpenHelpLink(int index) {
    const QList<HelpLink> links = HelpLinks();
    // Indexes outside the help list are ignored.
    if (index < 0 || index >= links.size())
        return;
    // The shell opens pages from the current directory, as the Help menu always has.
    if (!launcher_.OpenDocument(links[index].Address, QDir::currentPath()))
        reportError(53, QStringLiteral("ファイルが見つかりません。"),
                    QStringLiteral("frmMain.mnuLink_Click"));
}

} // namespace lumi

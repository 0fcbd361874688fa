/*
 * Holds a bounded list of WebSocket clients and sends each one the latest message of each topic.
 * take admits a connection, closing the oldest of an address when room is needed. publish stores
 * the message and passes it to send for every client. send holds back from a client whose unsent
 * bytes pass the high-water mark and marks that topic missed. catchUp resends the missed topics
 * once the client drains; it runs on bytesWritten or from the reader check. The reader check timer
 * also aborts clients idle past idleLimit_, and it stops when no client has bytes waiting.
 */
#include "board/EventHub.h"

#include "board/WebSocketConnection.h"

#include <QHash>

#include <algorithm>

namespace ardenza::board {
namespace {

// Listed in the order of indexOf: Fixture is 0 and Records is 1, the index into latest_ and
// Client::missed.
constexpr std::array<EventTopic, 2> topics{EventTopic::Fixture, EventTopic::Records};

const QString TooMany = QStringLiteral("too many boards are open at this station");

std::size_t indexOf(EventTopic topic)
{
    return topic == EventTopic::Fixture ? 0 : 1;
}

} // namespace

EventHub::EventHub(EventLimits limits, bool halvesPerAddress, QObject* parent)
    : QObject(parent), limits_(limits), halves_(halvesPerAddress)
{
    // The last byte a client took is seen at the check after it, and the
    // drop comes at the check after its limit. A fifth of the stall time is
    // left for a browser's own buffers, which go on taking a busy board's
    // messages for a second or two after the page's last read.
    const int checkMs = std::clamp(limits_.stallTimeoutMs / 60, 10, 250);
    // With the default 15000 ms, checkMs is 250 and idleLimit_ is 12000 − 500 = 11500 ms. With 600
    // ms, checkMs is 10 and idleLimit_ is 480 − 20 = 460 ms. The floor of checkMs keeps the limit
    // positive for very short timeouts.
    idleLimit_ = std::chrono::milliseconds(std::max(checkMs, limits_.stallTimeoutMs * 4 / 5 - 2 * checkMs));
    readerCheck_.setInterval(checkMs);
    connect(&readerCheck_, &QTimer::timeout, this, &EventHub::checkReaders);
}

EventHub::~EventHub()
{
    // Unhooks the hub from every socket, so signals raised while the client list is destroyed
    // reach neither drop nor catchUp.
    for (const std::unique_ptr<Client>& client : clients_)
        client->socket->disconnect(this);
}

bool EventHub::take(std::unique_ptr<WebSocketConnection> socket)
{
    const QByteArray peer = socket->peer();
    // The share is half of maxClients, at least 1. With 64 that is 32 per address.
    const bool atShare = halves_ && countOf(peer) >= std::max(1, limits_.maxClients / 2);
    const bool full = int(clients_.size()) >= limits_.maxClients;
    // Closing one of the newcomer's own address keeps the total unchanged, so this branch never
    // also has to handle a full hub.
    if (atShare) {
        closeOldestOf(peer);
    } else if (full) {
        const QByteArray most = peerHoldingMost();
        // A tie goes against the newcomer. It is refused when its address holds as many clients as
        // the busiest one.
        if (countOf(peer) >= countOf(most)) {
            refuse(std::move(socket), TooMany);
            return false;
        }
        closeOldestOf(most);
    }
    WebSocketConnection* raw = socket.get();
    // The lambdas capture the raw pointer, and drop and catchUp look it up in clients_. A socket
    // that is no longer held is ignored.
    connect(raw, &WebSocketConnection::disconnected, this, [this, raw] { drop(raw); });
    connect(raw, &WebSocketConnection::bytesWritten, this, [this, raw] { catchUp(raw); });
    raw->keepAlive(limits_.pingIntervalMs, limits_.pongTimeoutMs);
    clients_.push_back(std::make_unique<Client>(Client{std::move(socket), peer, {}, false, {}}));
    Client& client = *clients_.back();
    // A newcomer is sent each topic already published, so the page starts from the current state.
    for (EventTopic topic : topics)
        if (!latest_[indexOf(topic)].isEmpty())
            send(client, topic);
    return !atShare && !full;
}

void EventHub::closeOldestOf(const QByteArray& peer)
{
    // The clients are in the order they came.
    const auto oldest =
        std::find_if(clients_.begin(), clients_.end(),
                     [&peer](const std::unique_ptr<Client>& client) { return client->peer == peer; });
    // Each caller ensures peer holds a client: at the share its count is at least 1, and when full
    // the busiest address holds more than the newcomer's. So oldest is never end().
    std::unique_ptr<WebSocketConnection> socket = std::move((*oldest)->socket);
    // Disconnecting first keeps the socket's own disconnected signal from calling drop for a
    // client that is already erased.
    socket->disconnect(this);
    clients_.erase(oldest);
    refuse(std::move(socket), TooMany);
}

int EventHub::countOf(const QByteArray& peer) const
{
    return int(
        std::count_if(clients_.begin(), clients_.end(),
                      [&peer](const std::unique_ptr<Client>& client) { return client->peer == peer; }));
}

QByteArray EventHub::peerHoldingMost() const
{
    QHash<QByteArray, int> counts;
    for (const std::unique_ptr<Client>& client : clients_)
        ++counts[client->peer];
    const auto most = std::max_element(counts.cbegin(), counts.cend());
    return most == counts.cend() ? QByteArray() : most.key();
}

void EventHub::refuse(std::unique_ptr<WebSocketConnection> socket, const QString& reason)
{
    // Kept until the client has gone, or the closing time is over.
    WebSocketConnection* raw = socket.release();
    // Parented to the hub, the refused socket is still deleted with the hub if its client never
    // disconnects.
    raw->setParent(this);
    connect(raw, &WebSocketConnection::disconnected, raw, &QObject::deleteLater);
    raw->close(CloseCode::PolicyViolated, reason);
}

void EventHub::publish(EventTopic topic, const QString& message)
{
    // Kept even when no client is connected, so later newcomers get it in take.
    latest_[indexOf(topic)] = message.toUtf8();
    for (const std::unique_ptr<Client>& client : clients_)
        send(*client, topic);
}

void EventHub::send(Client& client, EventTopic topic)
{
    watch(client);
    // Only the flag is kept, not the message. A client that misses several messages of one topic
    // later gets only the newest.
    if (client.socket->bytesToWrite() > limits_.highWaterBytes) {
        client.behind = true;
        client.missed[indexOf(topic)] = true;
    } else {
        // Clearing the flag once sent stops catchUp from resending an older copy.
        client.missed[indexOf(topic)] = false;
        client.socket->sendText(latest_[indexOf(topic)]);
    }
    if (!readerCheck_.isActive())
        readerCheck_.start();
}

void EventHub::catchUp(WebSocketConnection* socket)
{
    const auto found = clientOf(socket);
    if (found == clients_.end())
        return;
    Client& client = **found;
    watch(client);
    // After behind is cleared, send may set it again if the resent messages push the buffer past
    // the mark.
    if (!client.behind || socket->bytesToWrite() > limits_.highWaterBytes)
        return;
    client.behind = false;
    for (EventTopic topic : topics)
        if (client.missed[indexOf(topic)])
            send(client, topic);
}

void EventHub::watch(Client& client)
{
    client.progress.sample(client.socket->bytesTaken(), client.socket->bytesToWrite(),
                           ReadProgress::Clock::now());
}

void EventHub::checkReaders()
{
    // The kernel drains without a signal: one that has caught up is sent what it missed.
    std::vector<WebSocketConnection*> caughtUp;
    std::vector<WebSocketConnection*> stalled;
    bool waiting = false;
    const ReadProgress::Clock::time_point now = ReadProgress::Clock::now();
    // Sockets are collected first and acted on after the loop, because catchUp and drop change
    // clients_ while it would still be iterated.
    for (const std::unique_ptr<Client>& client : clients_) {
        watch(*client);
        const qint64 unsent = client->socket->bytesToWrite();
        waiting = waiting || unsent > 0;
        // A stalled client is dropped even if it is also behind.
        if (client->progress.idleFor(now) >= idleLimit_)
            stalled.push_back(client->socket.get());
        else if (client->behind && unsent <= limits_.highWaterBytes)
            caughtUp.push_back(client->socket.get());
    }
    if (!waiting)
        readerCheck_.stop(); // until the next message
    for (WebSocketConnection* socket : caughtUp)
        catchUp(socket);
    for (WebSocketConnection* socket : stalled) {
        socket->abort();
        // If abort's disconnected signal has already dropped the client, this call finds nothing
        // and returns.
        drop(socket);
    }
}

void EventHub::drop(WebSocketConnection* socket)
{
    const auto found = clientOf(socket);
    if (found == clients_.end())
        return;
    // Called from the socket's own signals: it goes once they are done.
    socket->disconnect(this);
    (*found)->socket.release()->deleteLater();
    clients_.erase(found);
}

std::vector<std::unique_ptr<EventHub::Client>>::iterator EventHub::clientOf(WebSocketConnection* socket)
{
    // A linear search, returning end() for a socket the hub no longer holds.
    return std::find_if(clients_.begin(), clients_.end(), [socket](const std::unique_ptr<Client>& client) {
        return client->socket.get() == socket;
    });
}

} // namespace ardenza::board

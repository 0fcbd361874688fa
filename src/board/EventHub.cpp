#include "board/EventHub.h"

#include "board/WebSocketConnection.h"

#include <algorithm>

namespace ardenza::board {
namespace {

constexpr std::array<EventTopic, 2> topics{EventTopic::Fixture, EventTopic::Records};

std::size_t indexOf(EventTopic topic)
{
    return topic == EventTopic::Fixture ? 0 : 1;
}

} // namespace

EventHub::EventHub(EventLimits limits, QObject* parent) : QObject(parent), limits_(limits)
{
    stallCheck_.setInterval(std::max(limits_.stallTimeoutMs / 4, 10));
    connect(&stallCheck_, &QTimer::timeout, this, &EventHub::dropStalled);
}

EventHub::~EventHub()
{
    for (const std::unique_ptr<Client>& client : clients_)
        client->socket->disconnect(this);
}

bool EventHub::take(std::unique_ptr<WebSocketConnection> socket)
{
    if (int(clients_.size()) >= limits_.maxClients) {
        refuse(std::move(socket), QStringLiteral("too many boards are open at this station"));
        return false;
    }
    WebSocketConnection* raw = socket.get();
    connect(raw, &WebSocketConnection::disconnected, this, [this, raw] { drop(raw); });
    connect(raw, &WebSocketConnection::bytesWritten, this, [this, raw] { catchUp(raw); });
    clients_.push_back(std::make_unique<Client>(Client{std::move(socket), {}, {}}));
    Client& client = *clients_.back();
    for (EventTopic topic : topics)
        if (!latest_[indexOf(topic)].isEmpty())
            send(client, topic);
    return true;
}

void EventHub::refuse(std::unique_ptr<WebSocketConnection> socket, const QString& reason)
{
    // Kept until the client has gone, or the closing time is over.
    WebSocketConnection* raw = socket.release();
    raw->setParent(this);
    connect(raw, &WebSocketConnection::disconnected, raw, &QObject::deleteLater);
    raw->close(CloseCode::PolicyViolated, reason);
}

void EventHub::publish(EventTopic topic, const QString& message)
{
    latest_[indexOf(topic)] = message.toUtf8();
    for (const std::unique_ptr<Client>& client : clients_)
        send(*client, topic);
}

void EventHub::send(Client& client, EventTopic topic)
{
    if (client.socket->bytesToWrite() > limits_.highWaterBytes) {
        if (!client.behind.isValid()) {
            client.behind.start();
            if (!stallCheck_.isActive())
                stallCheck_.start();
        }
        client.missed[indexOf(topic)] = true;
        return;
    }
    client.missed[indexOf(topic)] = false;
    client.socket->sendText(latest_[indexOf(topic)]);
}

void EventHub::catchUp(WebSocketConnection* socket)
{
    const auto found = clientOf(socket);
    if (found == clients_.end())
        return;
    Client& client = **found;
    if (!client.behind.isValid() || socket->bytesToWrite() > limits_.highWaterBytes)
        return;
    client.behind.invalidate();
    for (EventTopic topic : topics)
        if (client.missed[indexOf(topic)])
            send(client, topic);
}

void EventHub::dropStalled()
{
    std::vector<WebSocketConnection*> stalled;
    for (const std::unique_ptr<Client>& client : clients_)
        if (client->behind.isValid() && client->behind.hasExpired(limits_.stallTimeoutMs))
            stalled.push_back(client->socket.get());
    for (WebSocketConnection* socket : stalled) {
        socket->abort();
        drop(socket);
    }
    if (std::none_of(clients_.begin(), clients_.end(),
                     [](const std::unique_ptr<Client>& client) { return client->behind.isValid(); }))
        stallCheck_.stop();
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
    return std::find_if(clients_.begin(), clients_.end(), [socket](const std::unique_ptr<Client>& client) {
        return client->socket.get() == socket;
    });
}

} // namespace ardenza::board

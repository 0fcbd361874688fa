#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <memory>
#include <vector>

// The board's event connections: a bounded number of WebSockets, each sent
// the latest message of each topic. A client that does not read falls
// behind instead of holding anything up: while its socket holds more than
// the high-water mark it is sent nothing, once it drains it is sent only
// the latest of what it missed, and one that stays behind for the stall
// time is dropped (the page connects again and starts from the current
// state).
namespace ardenza::board {

class WebSocketConnection;

enum class EventTopic { Fixture, Records };

struct EventLimits {
    int maxClients = 64;
    qint64 highWaterBytes = 256 * 1024;
    int stallTimeoutMs = 15000;
};

class EventHub : public QObject {
    Q_OBJECT
public:
    explicit EventHub(EventLimits limits, QObject* parent = nullptr);
    ~EventHub() override;

    // Keeps the connection, or closes it when there are too many (false).
    // Sends it the latest message of every topic that has one.
    bool take(std::unique_ptr<WebSocketConnection> socket);
    void publish(EventTopic topic, const QString& message);
    // Closes a connection that is not to be kept, telling the page why.
    void refuse(std::unique_ptr<WebSocketConnection> socket, const QString& reason);
    int clientCount() const { return int(clients_.size()); }

private:
    struct Client {
        std::unique_ptr<WebSocketConnection> socket;
        std::array<bool, 2> missed{};
        QElapsedTimer behind; // valid while it missed something
    };

    void send(Client& client, EventTopic topic);
    void catchUp(WebSocketConnection* socket);
    void drop(WebSocketConnection* socket);
    void dropStalled();
    std::vector<std::unique_ptr<Client>>::iterator clientOf(WebSocketConnection* socket);

    EventLimits limits_;
    std::vector<std::unique_ptr<Client>> clients_;
    std::array<QByteArray, 2> latest_; // in UTF-8
    QTimer stallCheck_;
};

} // namespace ardenza::board

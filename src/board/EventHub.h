#pragma once

#include "board/ReadProgress.h"

#include <QByteArray>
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
// the latest of what it missed, and one that has taken nothing of what
// waits for it is gone within the stall time of its last read (the page
// connects again and starts from the current state). What is unsent counts
// the kernel's send queue, and what it took the kernel's acknowledgements,
// so that the board's buffers hide nothing; the client's own are allowed
// for.
namespace ardenza::board {

class WebSocketConnection;

enum class EventTopic { Fixture, Records };

struct EventLimits {
    int maxClients = 64;                // an address at most half of them
    qint64 highWaterBytes = 256 * 1024; // unsent, in Qt's buffer and the kernel's
    int stallTimeoutMs = 15000;         // from a page's last read to its drop
    int pingIntervalMs = 30000;
    int pongTimeoutMs = 10000;
};

class EventHub : public QObject {
    Q_OBJECT
public:
    // With halves, an address holds at most half of the connections.
    EventHub(EventLimits limits, bool halvesPerAddress, QObject* parent = nullptr);
    ~EventHub() override;

    // Keeps the connection and sends it the latest message of every topic
    // that has one. When its address holds its half, the oldest of that
    // address is closed for it; when all are taken, the oldest of the address
    // that holds the most, unless that is the newcomer's own (then the
    // newcomer is closed). False when either was closed.
    bool take(std::unique_ptr<WebSocketConnection> socket);
    void publish(EventTopic topic, const QString& message);
    // Closes a connection that is not to be kept, telling the page why.
    void refuse(std::unique_ptr<WebSocketConnection> socket, const QString& reason);
    int clientCount() const { return int(clients_.size()); }

private:
    struct Client {
        std::unique_ptr<WebSocketConnection> socket;
        QByteArray peer;
        std::array<bool, 2> missed{};
        bool behind = false; // it missed something, and is sent nothing until it drains
        ReadProgress progress;
    };

    void send(Client& client, EventTopic topic);
    void catchUp(WebSocketConnection* socket);
    void drop(WebSocketConnection* socket);
    void checkReaders();
    static void watch(Client& client);
    void closeOldestOf(const QByteArray& peer);
    int countOf(const QByteArray& peer) const;
    QByteArray peerHoldingMost() const;
    std::vector<std::unique_ptr<Client>>::iterator clientOf(WebSocketConnection* socket);

    EventLimits limits_;
    bool halves_;
    std::vector<std::unique_ptr<Client>> clients_;
    std::array<QByteArray, 2> latest_; // in UTF-8
    QTimer readerCheck_;               // while anything waits for a client
    ReadProgress::Clock::duration idleLimit_;
};

} // namespace ardenza::board

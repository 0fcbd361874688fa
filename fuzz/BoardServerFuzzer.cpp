// A board in this process, with a fixture and a store, and clients that
// send it whatever the input says over a few connections at once, in pieces,
// closing some early. The board lives across inputs, so that what one leaves
// behind meets the next: whatever comes, it answers each connection at most
// once and never holds more connections than its cap.
#include "FuzzRequire.h"

#include "board/BoardServer.h"
#include "records/model/ModuleRecord.h"
#include "records/store/RecordStore.h"
#include "station/FixtureState.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <vector>

using namespace ardenza::board;
using ardenza::fuzz::require;

namespace {

constexpr int Cap = 8;
constexpr int Clients = 3;

struct Board {
    QCoreApplication application;
    QTemporaryDir folder;
    ardenza::station::FixtureState fixture;
    std::unique_ptr<BoardServer> server;

    Board(int& argc, char** argv) : application(argc, argv)
    {
        fixture.setSlots({QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")});
        QString error;
        const auto store = ardenza::records::StoreLocation::parse(
            QStringLiteral("sqlite:") + folder.filePath(QStringLiteral("records.sqlite")), &error);
        ardenza::records::ModuleRecord record;
        record.id = QUuid::createUuid();
        record.unitId = QStringLiteral("U-1");
        ardenza::records::StoreError stored;
        ardenza::records::RecordStore(*store).insert(record, &stored);
        server = std::make_unique<BoardServer>(BoardSettings{
            .fixture = &fixture,
            .records = store,
            .events = {.maxClients = 2, .stallTimeoutMs = 200, .pingIntervalMs = 50, .pongTimeoutMs = 100},
            .connections = {.maxConnections = Cap, .headTimeoutMs = 300, .replyTimeoutMs = 300},
            .peerShares = PeerShares::Always,
            .recordsIntervalMs = 50,
        });
        require(server->start(&error), "the board listens");
    }
};

Board* board = nullptr;

void spinFor(int ms)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    while (!clock.hasExpired(ms))
        loop.processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    board = new Board(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const quint16 port = board->server->address().port;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int n = 0; n < Clients; ++n) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
    }
    for (const auto& client : clients)
        client->waitForConnected(1000);
    // Pieces to the clients in the input's order; some clients leave early.
    while (input.remaining_bytes() > 0) {
        QTcpSocket& client = *clients[input.ConsumeIntegralInRange<std::size_t>(0, Clients - 1)];
        const std::string piece = input.ConsumeRandomLengthString(512);
        if (piece.empty() && input.ConsumeBool())
            client.abort();
        else if (client.state() == QAbstractSocket::ConnectedState)
            client.write(ardenza::fuzz::bytesOf(piece));
        spinFor(1);
        if (input.ConsumeBool())
            board->fixture.moduleIn(0, QString::number(input.remaining_bytes()));
    }
    spinFor(20);
    for (const auto& client : clients) {
        const QByteArray answer = client->readAll();
        // One request, one answer, on a connection of its own.
        require(answer.count("\r\nDate: ") <= 1, "at most one answer a connection");
        client->abort();
    }
    require(board->server->connectionCount() <= Cap, "no more connections than the cap");
    spinFor(5);
    return 0;
}

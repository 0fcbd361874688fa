#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;
class QTimer;

// Clients that do to the board what a hostile page or a broken tool might,
// bounded so that the figures are the board's and not the bench's own: idle
// connections beyond the board's limit, opened again a second after each
// is closed; bodies streamed without end, sent again once refused; event
// connections that never read; CSV exports that are never read; summaries
// asked again and again, each a second later than the last. Beside them, an
// operator's page asking /api/info, timed. Runs in this thread's event loop.
namespace ardenza::bench {

struct AbuseCounts {
    int idle = 300;            // connections that send nothing
    int streams = 4;           // endless POST bodies
    int stalled = 16;          // event connections that read nothing
    int exports = 0;           // CSV downloads that read nothing, opened again once dropped
    int summaryAskers = 0;     // clients asking the last 30 days' summary in a loop
    bool timeOperator = false; // the page opened, then /api/info asked every OperatorIntervalMs, timed
};

class BoardAbuse : public QObject {
    Q_OBJECT
public:
    explicit BoardAbuse(AbuseCounts counts, QObject* parent = nullptr);
    ~BoardAbuse() override;

    void start(quint16 port);
    // Before the program ends: what its end does to the clients is no figure.
    void stop();

    // A streamed body's head sent to the board's answer.
    const QList<double>& refusalMs() const { return refusalMs_; }
    // A silent connection that the board kept, from its start to its close.
    const QList<double>& idleKeptMs() const { return idleKeptMs_; }
    int idleRefusedAtOnce() const { return idleRefusedAtOnce_; }
    qint64 bodyBytesSent() const { return bodyBytesSent_; }
    // An operator's /api/info, from its connection to the whole answer.
    const QList<double>& operatorMs() const { return operatorMs_; }
    // A summary asked, from its connection to the whole answer.
    const QList<double>& summaryMs() const { return summaryMs_; }
    int exportsDropped() const { return exportsDropped_; }

private:
    struct Client {
        std::unique_ptr<QTcpSocket> socket;
        QElapsedTimer since;
        bool answered = false;
    };

    void openIdle(Client& client);
    void openStream(Client& client);
    void feedStream(Client& client);
    void openStalled();
    // A request on a connection of its own, read to the board's close; done
    // gets the time it took; asked again after the pause, unless AskOnce.
    static constexpr int AskOnce = -1;
    void ask(Client& client, const std::function<QByteArray()>& path, const std::function<void(double)>& done,
             int pauseMs);
    void openExport(std::size_t index);
    void reopenDroppedExports();

    AbuseCounts counts_;
    quint16 port_ = 0;
    std::vector<std::unique_ptr<Client>> idle_;
    std::vector<std::unique_ptr<Client>> streams_;
    std::vector<int> stalled_;
    std::vector<int> exports_;
    std::vector<std::unique_ptr<Client>> askers_; // summaries, then the operator
    QTimer* exportCheck_ = nullptr;
    QList<double> refusalMs_;
    QList<double> idleKeptMs_;
    int idleRefusedAtOnce_ = 0;
    qint64 bodyBytesSent_ = 0;
    QList<double> operatorMs_;
    QList<double> summaryMs_;
    int exportsDropped_ = 0;
};

} // namespace ardenza::bench

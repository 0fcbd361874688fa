#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>

// What the board refused, told at most once per interval: a client cannot
// make the board say more than one line a minute, however much it sends.
namespace ardenza::board {

enum class Refusal {
    Body,               // a request with a body (413)
    Method,             // a method other than GET (405)
    HeadTooLarge,       // a head over the limit (431)
    Malformed,          // a head that is not HTTP the board reads (400)
    OtherHost,          // a Host that names no loopback name (403)
    OtherSite,          // a request that a page of another site made (403)
    Idle,               // no whole head within the time
    TooManyConnections, // beyond the connections the board keeps at once
    Displaced,          // without a whole head, closed for a newer connection
    OtherPage,          // an event connection from another page or to another path
    TooManyEventClients // beyond the event connections the board keeps
};
constexpr std::size_t RefusalKinds = 11;

struct ConnectionLimits;

class RefusalTally : public QObject {
    Q_OBJECT
public:
    RefusalTally(const ConnectionLimits& limits, int maxEventClients, int intervalMs,
                 QObject* parent = nullptr);

    void note(Refusal refusal);

signals:
    // "the board refused 3 requests with a body, 120 idle connections": the
    // first refusal at once, the rest together once the interval is over.
    void told(const QString& summary);

private:
    void tell();
    QString describe(Refusal refusal, int count) const;

    qsizetype maxHeadBytes_;
    int headTimeoutMs_;
    int maxConnections_;
    int maxEventClients_;
    int intervalMs_;
    std::array<int, RefusalKinds> counts_{};
    QElapsedTimer sinceTold_;
    QTimer next_;
};

} // namespace ardenza::board

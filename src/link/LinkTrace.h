#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QString>

#include <functional>

namespace ardenza::link {

// Switched on with QT_LOGGING_RULES="ardenza.link.debug=true".
Q_DECLARE_LOGGING_CATEGORY(linkLog)

// Receives finished trace lines, e.g. for a trace file of one's own.
using TraceSink = std::function<void(const QString& line)>;

// The trace of one port opening: the opening, every frame and every reply in
// hex, each with the milliseconds since the opening. Without a sink of its
// own the lines go to the ardenza.link category; when that is off nothing
// is formatted at all.
class LinkTrace {
public:
    LinkTrace(QString device, TraceSink sink);

    void opened(qint32 lineSpeed);
    void openFailed(const QString& systemText);
    void latencyLowered(int foundMs, int nowMs);
    void speedChanged(qint32 lineSpeed);
    void speedRefused(qint32 lineSpeed);
    void sent(const QByteArray& frame);
    void received(const QByteArray& reply);
    // A late reply that arrived while the line was guarded; nothing for none.
    void dropped(const QByteArray& late);
    void deviceFailed();
    void closed();

private:
    void write(const QString& event);

    QString device_;
    TraceSink sink_;
    bool enabled_;
    QElapsedTimer sinceOpening_;
};

} // namespace ardenza::link

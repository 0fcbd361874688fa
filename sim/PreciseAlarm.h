#pragma once

#include <QObject>
#include <QtGlobal>

class QSocketNotifier;

// A one-shot alarm at a nanosecond deadline of the monotonic clock. QTimer
// rounds to whole milliseconds, which is a quarter of a byte at 2400 baud
// and more than a whole frame at 115200.
namespace ardenza::sim {

class PreciseAlarm : public QObject {
    Q_OBJECT
public:
    explicit PreciseAlarm(QObject* parent = nullptr);
    ~PreciseAlarm() override;

    static qint64 nowNs();
    void arm(qint64 deadlineNs);
    void disarm();

signals:
    void rang();

private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace ardenza::sim

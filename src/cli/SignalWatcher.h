#pragma once

#include <QObject>

#include <QList>

#include <initializer_list>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal on the main thread; the handler
// itself only writes a byte into a pipe.
namespace ardenza::cli {

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~SignalWatcher() override;

signals:
    void caught(int signalNumber);

private:
    QSocketNotifier* notifier_ = nullptr;
    QList<int> signalNumbers_;
};

} // namespace ardenza::cli

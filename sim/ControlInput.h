#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// Lines on standard input that change the emulated modules while they run:
// "out [N]" takes module N (1 for the first, all without N) out of its
// fixture, "in [N]" puts a fresh one in, "vanish [N]" pulls the adapter.
namespace ardenza::sim {

class ControlInput : public QObject {
    Q_OBJECT
public:
    explicit ControlInput(QObject* parent = nullptr);

signals:
    // instance 0 means every module.
    void command(const QString& verb, int instance);
    void unknown(const QString& line);

private:
    void readLines();

    QSocketNotifier* notifier_ = nullptr;
    QByteArray pending_;
};

} // namespace ardenza::sim

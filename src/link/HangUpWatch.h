#pragma once

#include <QObject>

#include <functional>

class QSerialPort;

namespace ardenza::link {

// Tells once when an open tty hangs up: its USB adapter pulled, a pty's other
// side closed. Qt's port then reads nothing and reports no error, while its
// read notifier fires without end. The watch looks at each of those firings
// through the port's own notifier: a second notifier on the same descriptor
// would take the port's place under Qt's plain Unix event dispatcher.
class HangUpWatch : public QObject {
public:
    // port: open. Nothing is watched when Qt keeps no read notifier under it.
    HangUpWatch(QSerialPort& port, std::function<void()> hungUp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int fd_;
    std::function<void()> hungUp_;
};

} // namespace ardenza::link

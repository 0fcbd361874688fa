#pragma once

#include <QSocketNotifier>

#include <functional>

namespace ardenza {

// Tells once when an open tty hangs up: its USB adapter pulled, a pty's other
// side closed. Qt's port then reads nothing and reports no error, while its
// read notifier fires without end.
class HangUpWatch {
public:
    HangUpWatch(int fd, std::function<void()> hungUp);

private:
    void look();

    QSocketNotifier notifier_;
    std::function<void()> hungUp_;
};

} // namespace ardenza

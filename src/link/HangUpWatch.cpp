/*
 * Watches the port's own read notifier and calls hungUp once when poll reports a hang-up, an error
 * or an invalid descriptor.
 */
#include "link/HangUpWatch.h"

#include <QEvent>
#include <QSerialPort>
#include <QSocketNotifier>

#include <poll.h>

namespace ardenza::link {

HangUpWatch::HangUpWatch(QSerialPort& port, std::function<void()> hungUp)
    : fd_(int(port.handle())), hungUp_(std::move(hungUp))
{
    // With no read notifier among the port's children, the filter is never installed and hungUp
    // never runs.
    for (QSocketNotifier* notifier : port.findChildren<QSocketNotifier*>())
        if (notifier->type() == QSocketNotifier::Read)
            notifier->installEventFilter(this);
}

bool HangUpWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::SockAct || !hungUp_)
        return QObject::eventFilter(watched, event);
    // Readable input alone is the port's to take; only a hang-up is ours.
    pollfd state{fd_, POLLIN, 0};
    if (::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        std::exchange(hungUp_, nullptr)();
    return false;
}

} // namespace ardenza::link

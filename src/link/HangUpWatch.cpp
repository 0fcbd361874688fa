#include "link/HangUpWatch.h"

#include <poll.h>

namespace ardenza {

HangUpWatch::HangUpWatch(int fd, std::function<void()> hungUp)
    : notifier_(fd, QSocketNotifier::Read), hungUp_(std::move(hungUp))
{
    QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this] { look(); });
}

void HangUpWatch::look()
{
    // Readable input alone is the port's to take; only a hang-up is ours.
    pollfd state{int(notifier_.socket()), POLLIN, 0};
    if (::poll(&state, 1, 0) <= 0 || (state.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0)
        return;
    notifier_.setEnabled(false);
    hungUp_();
}

} // namespace ardenza

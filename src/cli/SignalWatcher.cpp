/*
 * Turns the listed signals into the caught Qt signal through a nonblocking pipe. The handler only
 * writes the signal number as one byte, and the notifier's slot on the event thread reads the
 * bytes back and emits caught for each.
 */
#include "cli/SignalWatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ardenza::cli {
namespace {

// File-scope, because the signal handler can reach no object.
int pipeEnds[2] = {-1, -1};

void onSignal(int signalNumber)
{
    const char byte = char(signalNumber);
    // write is allowed inside a signal handler; with a full pipe the byte is dropped rather than
    // blocking.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
}

} // namespace

SignalWatcher::SignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent), signalNumbers_(signalNumbers)
{
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("no pipe for signals");
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // Drains every pending byte; the nonblocking read fails once the pipe is empty, which ends
        // the loop.
        while (::read(pipeEnds[0], &byte, 1) == 1)
            emit caught(int(byte));
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : signalNumbers)
        ::sigaction(signalNumber, &action, nullptr);
}

SignalWatcher::~SignalWatcher()
{
    // Handlers go back to the default before the pipe closes, so no late signal writes into a
    // closed descriptor.
    for (int signalNumber : signalNumbers_)
        ::signal(signalNumber, SIG_DFL);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

} // namespace ardenza::cli

#pragma once

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A client that sends a request head and then the filler again and again,
// as fast as the server takes it, reading at the same time as a browser
// does: it stops sending once an answer's head has come, and ends when the
// server closes the connection, after `limit` bytes, or after 10 s of
// silence. Runs in a thread of its own, so that a server in the test's
// thread goes on serving.
namespace ardenza::testing {

struct StreamOutcome {
    QByteArray received;
    qint64 sent = 0;     // bytes the server's side took
    bool closed = false; // by the server
};

class StreamingClient {
public:
    StreamingClient(quint16 port, QByteArray head, QByteArray filler, qint64 limit)
        : thread_([this, port, head = std::move(head), filler = std::move(filler), limit] {
              outcome_ = run(port, head, filler, limit);
              done_ = true;
          })
    {
    }
    ~StreamingClient() { thread_.join(); }

    bool done() const { return done_; }
    // Once done().
    const StreamOutcome& outcome() const { return outcome_; }

private:
    static StreamOutcome run(quint16 port, const QByteArray& head, const QByteArray& filler, qint64 limit)
    {
        StreamOutcome outcome;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            if (fd >= 0)
                ::close(fd);
            return outcome;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        qint64 headSent = 0;
        qint64 fillerAt = 0;
        bool sending = true;
        char buffer[16384];
        for (;;) {
            pollfd watched{fd, short(POLLIN | (sending ? POLLOUT : 0)), 0};
            if (::poll(&watched, 1, 10000) <= 0)
                break;
            if (watched.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got > 0) {
                    outcome.received.append(buffer, got);
                    if (outcome.received.contains("\r\n\r\n"))
                        sending = false;
                } else if (got == 0 || errno != EAGAIN) {
                    outcome.closed = true;
                    break;
                }
            }
            if (sending && (watched.revents & POLLOUT)) {
                const bool inHead = headSent < head.size();
                const char* from = inHead ? head.constData() + headSent : filler.constData() + fillerAt;
                const qsizetype size = inHead ? head.size() - headSent : filler.size() - fillerAt;
                const ssize_t put = ::send(fd, from, std::size_t(size), MSG_NOSIGNAL);
                if (put > 0) {
                    outcome.sent += put;
                    if (inHead)
                        headSent += put;
                    else
                        fillerAt = (fillerAt + put) % filler.size();
                    sending = outcome.sent < limit;
                } else if (errno != EAGAIN) {
                    sending = false;
                }
            }
        }
        ::close(fd);
        return outcome;
    }

    StreamOutcome outcome_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace ardenza::testing

#pragma once

#include "board/BoardServer.h"

#include <QObject>
#include <QThread>
#include <QUrl>

// A board server in a thread of its own: neither a browser nor a records
// query on a large store can hold up the thread that runs the ports.
namespace ardenza::board {

class BoardThread : public QObject {
    Q_OBJECT
public:
    explicit BoardThread(BoardSettings settings, QObject* parent = nullptr);
    ~BoardThread() override; // stops serving

    // Listens; false with the address and the reason in *error.
    bool start(QString* error);
    BoardAddress address() const { return address_; } // with the port it listens on
    QUrl url() const { return url_; }

signals:
    // In this object's thread; the message names the store, password masked.
    void storeFailed(const QString& message);
    // In this object's thread: what the board refused, at most once a minute.
    void refused(const QString& summary);

private:
    BoardSettings settings_;
    QThread thread_;
    QObject* anchor_; // lives in thread_: what runs there runs through it
    BoardServer* server_ = nullptr;
    BoardAddress address_;
    QUrl url_;
};

} // namespace ardenza::board

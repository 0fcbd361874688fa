/*
 * Runs a board server on a thread of its own. An unparented anchor object is moved to that thread,
 * and both start and the destructor run their work through it as blocking queued calls. The server
 * is therefore made, started and deleted on that thread while the calling thread waits.
 */
#include "board/BoardThread.h"

namespace ardenza::board {

BoardThread::BoardThread(BoardSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), anchor_(new QObject)
{
    thread_.setObjectName(QStringLiteral("board"));
    anchor_->moveToThread(&thread_);
}

BoardThread::~BoardThread()
{
    if (thread_.isRunning()) {
        QMetaObject::invokeMethod(
            anchor_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    delete anchor_;
}

bool BoardThread::start(QString* error)
{
    thread_.start();
    bool listening = false;
    // The call blocks, so the lambda may capture listening and error by reference, and address_
    // and url_ are set before start returns.
    QMetaObject::invokeMethod(
        anchor_,
        [&] {
            server_ = new BoardServer(settings_);
            connect(server_, &BoardServer::storeFailed, this, &BoardThread::storeFailed);
            connect(server_, &BoardServer::refused, this, &BoardThread::refused);
            listening = server_->start(error);
            address_ = server_->address();
            url_ = server_->url();
        },
        Qt::BlockingQueuedConnection);
    return listening;
}

} // namespace ardenza::board

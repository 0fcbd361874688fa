#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs an action at most once per interval: at once when the last run was
// long enough ago, else once at the end of the interval, however often it
// was asked in between.
namespace ardenza::board {

class Pacer : public QObject {
    Q_OBJECT
public:
    Pacer(int intervalMs, std::function<void()> action, QObject* parent = nullptr);

    void request();

private:
    void run();

    int intervalMs_;
    std::function<void()> action_;
    QElapsedTimer sinceRun_;
    QTimer pending_;
};

} // namespace ardenza::board

#pragma once

#include "board/HttpReply.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

// The answers of lists and summaries, kept until the store changes (at
// most LifetimeMs), so that every browser that asks the same after a change
// costs the store one query. Shared by the threads that ask the store.
namespace ardenza::board {

class KeptReplies {
public:
    static constexpr int LifetimeMs = 1000;
    static constexpr int MostReplies = 64;

    // The answer kept for the key, or else answer()'s, kept when it is no error.
    HttpReply kept(const QString& key, const std::function<HttpReply()>& answer);
    // The store has records it did not have: no answer kept stands.
    void forget();

private:
    struct Kept {
        HttpReply reply;
        QElapsedTimer age;
    };

    std::mutex mutex_;
    QHash<QString, Kept> replies_;
};

} // namespace ardenza::board

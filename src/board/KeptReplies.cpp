/*
 * Keeps 200 replies by key under one mutex, each for LifetimeMs after it was stored. A miss runs
 * answer() unlocked, so concurrent misses on one key all run it.
 */
#include "board/KeptReplies.h"

namespace ardenza::board {

HttpReply KeptReplies::kept(const QString& key, const std::function<HttpReply()>& answer)
{
    {
        const std::lock_guard lock(mutex_);
        const auto found = replies_.constFind(key);
        if (found != replies_.cend() && !found->age.hasExpired(LifetimeMs))
            return found->reply;
    }
    // Worked out unlocked: the other threads ask on meanwhile.
    HttpReply reply = answer();
    if (reply.status != 200)
        return reply;
    const std::lock_guard lock(mutex_);
    // When full, all entries are dropped at once rather than one being evicted.
    if (replies_.size() >= MostReplies)
        replies_.clear();
    Kept& entry = replies_[key];
    entry.reply = reply;
    entry.age.start();
    return reply;
}

void KeptReplies::forget()
{
    const std::lock_guard lock(mutex_);
    replies_.clear();
}

} // namespace ardenza::board

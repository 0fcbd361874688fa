#pragma once

#include <QByteArray>

// Where a request's head ends in the bytes a connection has read so far,
// looking at each byte once however the head arrives: each call searches
// only what came since the last, with the three bytes before it. Every line
// ends in CR LF; a lone CR or LF ends the search at once, so that such a head
// is refused as it comes instead of waiting out the head's time.
namespace ardenza::board {

class HeadScanner {
public:
    enum class Outcome { Incomplete, Ended, BadLineEnd };

    // The bytes read so far, the earlier ones unchanged since the last call.
    Outcome scan(const QByteArray& bytes);
    qsizetype headSize() const { return headSize_; } // with the blank line, once Ended
    qsizetype searched() const { return searched_; } // bytes looked at, for the tests

private:
    qsizetype next_ = 0; // the first byte not yet looked at
    qsizetype headSize_ = 0;
    qsizetype searched_ = 0;
};

} // namespace ardenza::board

#pragma once

#include <QList>
#include <QString>

// A single self-rewriting line on standard error with each port's progress,
// shown only when standard error is a terminal.
namespace ardenza::cli {

class ProgressLine {
public:
    ProgressLine(int ports, bool wanted);
    ~ProgressLine();

    void update(int port, int done, int total);
    // Takes the line away before other text goes to the terminal.
    void clear();

private:
    struct Count {
        int done = 0;
        int total = 0;
    };
    bool shown_ = false;
    bool active_;
    QList<Count> counts_;
};

} // namespace ardenza::cli

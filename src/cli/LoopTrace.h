#pragma once

#include "link/LinkTrace.h"

#include <QObject>
#include <QPointer>

// apply --loop --trace: every trace line, from a port's thread or the
// records', is written from the main thread, where the live lines at the
// terminal's foot are drawn, with those lines taken away while it is: a line
// written past them would be drawn over.
namespace ardenza::cli {

class LiveSlots;
class TraceOutput;

class LoopTrace : public QObject {
    Q_OBJECT
public:
    explicit LoopTrace(TraceOutput& trace);

    // The lines that make way: those on the terminal the trace goes to.
    void setFoot(LiveSlots* foot) { foot_ = foot; }
    // For the ports and the records: callable from any thread.
    link::TraceSink sink();

private:
    void write(const QString& line);

    TraceOutput& trace_;
    QPointer<LiveSlots> foot_; // gone with the live lines, for the closing table
};

} // namespace ardenza::cli

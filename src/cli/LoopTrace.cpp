#include "cli/LoopTrace.h"

#include "cli/JobSetup.h"
#include "cli/LiveSlots.h"

namespace ardenza::cli {

LoopTrace::LoopTrace(TraceOutput& trace) : trace_(trace) {}

link::TraceSink LoopTrace::sink()
{
    // Queued from a port's thread, in the order the lines came; at once from this one.
    return [this](const QString& line) { QMetaObject::invokeMethod(this, [this, line] { write(line); }); };
}

void LoopTrace::write(const QString& line)
{
    if (foot_)
        foot_->hide();
    trace_.write({line});
    if (foot_)
        foot_->show();
}

} // namespace ardenza::cli

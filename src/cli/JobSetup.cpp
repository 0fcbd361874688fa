/*
 * Opens the --trace destination and builds the workers' settings from the common options, choosing
 * whether trace lines go out at once or are kept per port until the end. workerSettings must open
 * the TraceOutput before any worker runs; after that it may be written from any thread, and only
 * the file branch takes the mutex. The remaining helpers word an interrupt, print to stderr unless
 * quiet, and give the records store as a JSON value.
 */
#include "cli/JobSetup.h"

#include "cli/Output.h"

#include <QMutexLocker>

namespace ardenza::cli {

bool TraceOutput::open(const QString& target, QString* error)
{
    // With "-" no file is opened, so write() has to test toError_ before it tests file_.isOpen().
    toError_ = target == QLatin1String("-");
    if (toError_)
        return true;
    file_.setFileName(target);
    const bool opened = file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The error text is written only on failure, but the caller must always pass a valid pointer.
    if (!opened)
        *error = QStringLiteral("cannot write the trace to %1: %2").arg(target, file_.errorString());
    return opened;
}

void TraceOutput::write(const QStringList& lines)
{
    // If open() was never called, neither condition holds and the lines are dropped, so callers
    // may write whether or not a trace was asked for.
    if (lines.isEmpty() || (!toError_ && !file_.isOpen()))
        return; // no trace was asked for
    QByteArray bytes;
    // All lines go into one buffer, so one write and one flush carry them together; {"a","b"}
    // becomes "a\nb\n".
    for (const QString& line : lines)
        bytes += line.toUtf8() + '\n';
    if (toError_) {
        printRawError(bytes);
        return;
    }
    // The lock covers both the write and the flush, so a batch from one thread never splits around
    // another thread's lines.
    const QMutexLocker lock(&mutex_);
    file_.write(bytes);
    file_.flush();
}

Outcome<station::WorkerSettings> workerSettings(const CommonOptions& common, bool loop,
                                                const station::JobPlan& plan, qsizetype portCount,
                                                TraceOutput& trace)
{
    station::WorkerSettings settings{.plan = plan,
                                     .lineSpeed = common.lineSpeed,
                                     .autoSpeed = common.autoSpeed,
                                     .timeoutMs = common.timeoutMs,
                                     .loop = loop};
    // Without --trace the settings carry no trace sink and the TraceOutput stays unopened.
    if (common.trace.isEmpty())
        return settings;
    QString error;
    if (!trace.open(common.trace, &error)) {
        printError(error);
        return ExitCode::Usage;
    }
    // One port's trace, and production mode's, go out as they come; several
    // ports' are kept for the end so that no two ports' lines mix.
    if (portCount == 1 || loop)
        settings.liveTrace = [&trace](const QString& line) { trace.write({line}); };
    else
        settings.keepTrace = true;
    // The live sink holds trace by reference, so the caller's TraceOutput must outlive every use
    // of these settings.
    return settings;
}

void interrupt(Verbosity verbosity, station::StationRun& run, const QString& inProgress)
{
    // wasInterrupted() is read before run.interrupt(), so the first call says "finishing" and
    // every later one says "abandoning".
    say(verbosity, run.wasInterrupted()
                       ? QStringLiteral("abandoning %1").arg(inProgress)
                       : QStringLiteral("interrupted: finishing %1 (again to abandon them)").arg(inProgress));
    run.interrupt();
}

void say(Verbosity verbosity, const QString& message)
{
    if (verbosity != Verbosity::Quiet)
        printError(message);
}

QJsonValue storeJson(const station::JobRecorder& recorder)
{
    const std::optional<QString> store = recorder.storeText();
    // An empty optional from the recorder becomes JSON null.
    return store ? QJsonValue(*store) : QJsonValue(QJsonValue::Null);
}

} // namespace ardenza::cli

#include "cli/JobCommand.h"

#include "cli/JobSetup.h"
#include "cli/Output.h"
#include "cli/PortExitCodes.h"
#include "cli/ProgressLine.h"
#include "cli/ReportFormatter.h"
#include "cli/SignalWatcher.h"
#include "profile/ProfileWriter.h"
#include "station/JobRunner.h"
#include "station/SpeedSearch.h"

#include <QJsonDocument>

#include <csignal>

namespace ardenza::cli {
namespace {

// read --format qcf: the module's registers as a profile the window loads.
ExitCode writeProfile(const Request& request, const station::PortReport& report)
{
    std::array<quint8, registers::RegisterCount> values{};
    for (const station::RegisterRecord& record : report.registers)
        values.at(std::size_t(record.index)) = *record.before;
    QStringList problems;
    const std::optional<QByteArray> bytes = profile::ProfileWriter::bytesFor(values, &problems);
    if (!bytes) {
        for (const QString& problem : problems)
            printError(QStringLiteral("%1: %2").arg(report.port, problem));
        return ExitCode::BadData;
    }
    return writeOutput(request.outputFile, *bytes) ? ExitCode::Success : ExitCode::DeviceFailed;
}

// What doctor would find, after a module gave no reply at the speed given.
QString noReplyHint(const Request& request, const station::PortReport& report)
{
    if (report.status != station::PortStatus::NoReply || request.autoSpeed)
        return {};
    return QStringLiteral("; ") + (report.answersAt
                                       ? station::otherSpeedHint(*report.answersAt)
                                       : QStringLiteral("doctor -p %1 looks for it").arg(report.port));
}

} // namespace

ExitCode runJobs(const Request& request, const station::PlannedJob& job,
                 const QList<station::PortReport>& ports, station::JobRecorder& recorder)
{
    TraceOutput trace;
    const Outcome<station::WorkerSettings> settings = workerSettings(request, job.plan, ports.size(), trace);
    if (!settings)
        return settings.failure();
    recorder.traceTo([&trace](const QString& line) { trace.write({line}); });
    const ReportFormatter formatter(commandName(request.command), job.plan.kind, job.profile);
    const bool tables = !request.json && request.format == ReadFormat::Table && request.outputFile.isEmpty();
    ProgressLine progress(int(ports.size()), request.verbosity != Verbosity::Quiet);
    station::JobRunner runner(ports, *settings);
    QObject::connect(&runner, &station::JobRunner::progressed, &runner,
                     [&progress](int port, const station::JobProgress& step) {
                         progress.update(port, step.done, step.total);
                     });
    QList<station::PortReport> reports; // in port order, each once its record is kept
    QObject::connect(
        &runner, &station::JobRunner::portFinished, &runner, [&](const station::PortReport& finished) {
            progress.clear();
            trace.write(finished.trace);
            recorder.keep(finished, [&](const station::PortReport& report) {
                reports.append(report);
                if (report.status != station::PortStatus::Ok)
                    printError(
                        QStringLiteral("%1: %2%3%4")
                            .arg(report.port, statusName(report.status),
                                 report.message.isEmpty() ? QString() : QStringLiteral(": ") + report.message,
                                 noReplyHint(request, report)));
                if (tables && request.verbosity != Verbosity::Quiet)
                    printOut(formatter.portText(report).toUtf8());
            });
        });
    SignalWatcher signalWatcher({SIGINT, SIGTERM});
    QObject::connect(&signalWatcher, &SignalWatcher::caught, &runner, [&] {
        progress.clear();
        interrupt(request, runner, QStringLiteral("the transactions in progress"));
    });
    runner.run();
    recorder.finish();
    progress.clear();
    if (tables && request.verbosity != Verbosity::Quiet && job.plan.kind == station::JobKind::Apply &&
        reports.size() > 1)
        printOut(ReportFormatter::totalText(reports).toUtf8());

    ExitCode code = runner.wasInterrupted() ? ExitCode::Interrupted : mostSevereOf(reports);
    if (recorder.storeRefused())
        code = mostSevere(code, ExitCode::StoreRefused);
    if (request.format == ReadFormat::Qcf)
        return code == ExitCode::Success ? writeProfile(request, reports.first()) : code;
    if (request.json) {
        QJsonObject object = formatter.document(reports, code, runner.wasInterrupted());
        object.insert(QStringLiteral("records"), storeJson(recorder));
        const QByteArray document = QJsonDocument(object).toJson();
        if (!writeOutput(request.outputFile, document))
            code = ExitCode::DeviceFailed;
    } else if (!request.outputFile.isEmpty()) {
        QString text;
        for (const station::PortReport& report : reports)
            text += formatter.portText(report);
        if (!writeOutput(request.outputFile, text.toUtf8()))
            code = ExitCode::DeviceFailed;
    }
    return code;
}

} // namespace ardenza::cli

#include "cli/CliApplication.h"

#include "cli/Doctor.h"
#include "cli/JobRunner.h"
#include "cli/PortResolver.h"
#include "cli/PortSurvey.h"
#include "cli/ProgressLine.h"
#include "cli/ReportFormatter.h"
#include "cli/SignalWatcher.h"
#include "cli/TraceOutput.h"
#include "link/ComPortText.h"
#include "link/RegisterFrames.h"
#include "profile/ProfileFile.h"
#include "profile/ProfileWriter.h"
#include "registers/RegisterNames.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>
#include <numeric>

namespace ardenza::cli {
namespace {

JobKind jobKind(Command command)
{
    switch (command) {
    case Command::Set:
        return JobKind::Set;
    case Command::Apply:
        return JobKind::Apply;
    case Command::Diff:
        return JobKind::Diff;
    default:
        return JobKind::Read;
    }
}

void printOut(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QList<int> everyPanel()
{
    QList<int> panels(RegisterCount);
    std::iota(panels.begin(), panels.end(), 0);
    return panels;
}

ExitCode mostSevereOf(const QList<PortReport>& reports)
{
    ExitCode code = ExitCode::Success;
    for (const PortReport& report : reports)
        code = mostSevere(code, exitCodeOf(report.status));
    return code;
}

} // namespace

CliApplication::CliApplication(Request request) : request_(std::move(request)) {}

ExitCode CliApplication::failure(ExitCode code, const QString& message) const
{
    std::fprintf(stderr, "ardenza-cli: %s\n", qPrintable(message));
    return code;
}

void CliApplication::say(const QString& message) const
{
    if (request_.verbosity != Verbosity::Quiet)
        std::fprintf(stderr, "ardenza-cli: %s\n", qPrintable(message));
}

ExitCode CliApplication::run()
{
    if (const ExitCode usage = checkUsage(); usage != ExitCode::Success)
        return usage;
    if (request_.command == Command::Ports) {
        const QList<SurveyedPort> ports = PortSurvey::ports();
        if (request_.json) {
            QJsonObject document{{QStringLiteral("schema_version"), ReportFormatter::SchemaVersion},
                                 {QStringLiteral("command"), commandName(request_.command)},
                                 {QStringLiteral("ports"), PortSurvey::json(ports)}};
            printOut(QJsonDocument(document).toJson());
        } else if (request_.verbosity != Verbosity::Quiet) {
            printOut(PortSurvey::text(ports).toUtf8());
        }
        return ExitCode::Success;
    }
    if (request_.command == Command::Doctor) {
        QStringList ports = request_.ports;
        if (ports.isEmpty())
            for (const SurveyedPort& surveyed : PortSurvey::ports())
                ports.append(surveyed.port.device);
        if (ports.isEmpty())
            return failure(ExitCode::Unavailable, presentPortsText(0));
        const Doctor doctor(request_.lineSpeed, request_.timeoutMs);
        ExitCode code = ExitCode::Success;
        QJsonArray reports;
        for (const QString& port : ports) {
            const DoctorReport report = doctor.examine(port);
            code = mostSevere(code, report.exitCode);
            if (request_.json)
                reports.append(Doctor::json(report));
            else if (request_.verbosity != Verbosity::Quiet || report.exitCode != ExitCode::Success)
                printOut(Doctor::text(report).toUtf8());
        }
        if (request_.json)
            printOut(
                QJsonDocument(QJsonObject{{QStringLiteral("schema_version"), ReportFormatter::SchemaVersion},
                                          {QStringLiteral("command"), commandName(request_.command)},
                                          {QStringLiteral("exit_code"), int(code)},
                                          {QStringLiteral("ports"), reports}})
                    .toJson());
        return code;
    }

    ExitCode code = ExitCode::Success;
    const std::optional<JobPlan> jobPlan = plan(&code);
    if (!jobPlan)
        return code;
    if (request_.dryRun)
        return dryRun(*jobPlan);
    const std::optional<QList<PortReport>> ports = resolvePorts(&code);
    if (!ports)
        return code;
    const std::optional<WorkerSettings> settings = workerSettings(*jobPlan, ports->size());
    if (!settings)
        return ExitCode::Usage;
    formatter_.emplace(commandName(request_.command), jobPlan->kind, profile_);
    return request_.loop ? runLoop(*settings, *ports) : runJobs(*settings, *ports);
}

ExitCode CliApplication::checkUsage() const
{
    const bool needsPorts =
        request_.command != Command::Ports && request_.command != Command::Doctor && !request_.dryRun;
    if (needsPorts && request_.ports.isEmpty())
        return failure(ExitCode::Usage,
                       QStringLiteral("%1 needs a port: -p PORT").arg(commandName(request_.command)));
    if (request_.format == ReadFormat::Qcf && request_.ports.size() != 1)
        return failure(ExitCode::Usage,
                       QStringLiteral("read --format qcf reads one port, not %1").arg(request_.ports.size()));
    if (request_.loop && request_.noVerify)
        return failure(ExitCode::Usage,
                       QStringLiteral("--loop verifies every module; leave out --no-verify"));
    return ExitCode::Success;
}

std::optional<JobPlan> CliApplication::plan(ExitCode* code)
{
    JobPlan plan{.kind = jobKind(request_.command),
                 .writeAll = request_.all,
                 .verify = !request_.noVerify,
                 .retries = request_.retries};
    switch (request_.command) {
    case Command::Get:
        for (const QString& name : request_.registers) {
            const std::optional<int> panel = registerIndex(name);
            if (!panel) {
                *code =
                    failure(ExitCode::Usage,
                            QStringLiteral("no register is named %1 (try %2)").arg(name, registerNameList()));
                return std::nullopt;
            }
            if (plan.panels.contains(*panel)) {
                *code = failure(ExitCode::Usage, QStringLiteral("%1 is asked for twice").arg(name));
                return std::nullopt;
            }
            plan.panels.append(*panel);
        }
        return plan;
    case Command::Set: {
        const std::optional<QList<int>> assigned = takeAssignments(plan, code);
        if (!assigned)
            return std::nullopt;
        plan.panels = *assigned;
        return plan;
    }
    case Command::Apply:
    case Command::Diff: {
        const ProfileReading reading = ProfileReader::read(request_.profilePath);
        if (!reading.profile) {
            const ExitCode failed =
                reading.failure == ProfileFailure::BadValues ? ExitCode::BadData : ExitCode::NoInput;
            for (const QString& problem : reading.problems)
                failure(failed, problem);
            *code = failed;
            return std::nullopt;
        }
        profile_ = reading.profile;
        for (int panel = 0; panel < RegisterCount; ++panel)
            plan.expected.at(std::size_t(panel)) = profile_->values.at(std::size_t(panel));
        if (!takeAssignments(plan, code))
            return std::nullopt;
        plan.panels = everyPanel();
        return plan;
    }
    default:
        plan.panels = everyPanel();
        return plan;
    }
}

std::optional<QList<int>> CliApplication::takeAssignments(JobPlan& plan, ExitCode* code) const
{
    QList<int> assigned;
    for (const QString& assignment : request_.assignments) {
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        const std::optional<int> panel =
            equals > 0 ? registerIndex(QStringView(assignment).first(equals)) : std::nullopt;
        if (equals <= 0) {
            *code = failure(ExitCode::Usage, QStringLiteral("%1: write REG=VALUE").arg(assignment));
            return std::nullopt;
        }
        if (!panel) {
            *code = failure(ExitCode::Usage, QStringLiteral("no register is named %1 (try %2)")
                                                 .arg(assignment.first(equals), registerNameList()));
            return std::nullopt;
        }
        if (assigned.contains(*panel)) {
            *code = failure(ExitCode::Usage, QStringLiteral("%1 is given twice").arg(registerName(*panel)));
            return std::nullopt;
        }
        QString error;
        const std::optional<quint8> value =
            registerValue(*panel, QStringView(assignment).sliced(equals + 1), &error);
        if (!value) {
            *code = failure(ExitCode::BadData, error);
            return std::nullopt;
        }
        assigned.append(*panel);
        plan.expected.at(std::size_t(*panel)) = value;
    }
    return assigned;
}

ExitCode CliApplication::dryRun(const JobPlan& plan)
{
    QList<QStringList> rows{{QStringLiteral("register"), QStringLiteral("address"), QStringLiteral("value"),
                             QStringLiteral("frame")}};
    QJsonArray frames;
    for (int panel : plan.panels) {
        const quint8 value = *plan.expected.at(std::size_t(panel));
        const QString frame =
            QString::fromLatin1(encodeWriteFrame(registerEntry(panel).address, value).toHex(' ').toUpper());
        rows.append({registerName(panel), registerAddress(panel), QString::number(value), frame});
        frames.append(QJsonObject{{QStringLiteral("name"), registerName(panel)},
                                  {QStringLiteral("address"), registerAddress(panel)},
                                  {QStringLiteral("value"), int(value)},
                                  {QStringLiteral("frame"), frame}});
    }
    if (request_.json) {
        QJsonObject document = ReportFormatter(commandName(request_.command), plan.kind, profile_)
                                   .document({}, ExitCode::Success, false);
        document.insert(QStringLiteral("dry_run"), true);
        document.insert(QStringLiteral("frames"), frames);
        printOut(QJsonDocument(document).toJson());
    } else if (request_.verbosity != Verbosity::Quiet) {
        printOut(QStringLiteral("The write frames of every register of %1; nothing was opened.\n")
                     .arg(request_.profilePath)
                     .toUtf8() +
                 ReportFormatter::alignedTable(rows).toUtf8());
    }
    return ExitCode::Success;
}

std::optional<QList<PortReport>> CliApplication::resolvePorts(ExitCode* code) const
{
    QList<PortReport> reports;
    QStringList devices;
    for (const QString& given : request_.ports) {
        const ResolvedPort resolved = PortResolver::resolve(given);
        if (resolved.failure == ExitCode::Usage) {
            *code = failure(ExitCode::Usage, resolved.problem);
            return std::nullopt;
        }
        if (!resolved.device.isEmpty() && devices.contains(resolved.device)) {
            *code =
                failure(ExitCode::Usage,
                        QStringLiteral("%1 names %2, which is given already").arg(given, resolved.device));
            return std::nullopt;
        }
        devices.append(resolved.device);
        PortReport report{
            .port = given, .device = resolved.device, .usb = resolved.usb, .lineSpeed = request_.lineSpeed};
        if (resolved.failure != ExitCode::Success) {
            report.status = PortStatus::NotPresent;
            report.message = resolved.problem;
        }
        reports.append(report);
    }
    return reports;
}

ExitCode CliApplication::runJobs(const WorkerSettings& settings, const QList<PortReport>& ports)
{
    const ReportFormatter& formatter = *formatter_;
    const bool tables =
        !request_.json && request_.format == ReadFormat::Table && request_.outputFile.isEmpty();
    ProgressLine progress(int(ports.size()), request_.verbosity != Verbosity::Quiet);
    JobRunner runner(ports, settings);
    QObject::connect(&runner, &JobRunner::progressed, &runner,
                     [&progress](int port, int done, int total) { progress.update(port, done, total); });
    QObject::connect(&runner, &JobRunner::portFinished, &runner, [&](const PortReport& report) {
        progress.clear();
        trace_.write(report.trace);
        if (report.status != PortStatus::Ok)
            failure(exitCodeOf(report.status),
                    QStringLiteral("%1: %2%3")
                        .arg(report.port, statusName(report.status),
                             report.message.isEmpty() ? QString() : QStringLiteral(": ") + report.message));
        if (tables && request_.verbosity != Verbosity::Quiet)
            printOut(formatter.portText(report).toUtf8());
    });
    SignalWatcher signalWatcher({SIGINT, SIGTERM});
    QObject::connect(&signalWatcher, &SignalWatcher::caught, &runner, [&] {
        progress.clear();
        interrupt(runner, QStringLiteral("the transactions in progress"));
    });
    const QList<PortReport> reports = runner.run();
    progress.clear();

    ExitCode code = runner.wasInterrupted() ? ExitCode::Interrupted : mostSevereOf(reports);
    if (request_.format == ReadFormat::Qcf)
        return code == ExitCode::Success ? finishRead(reports.first()) : code;
    if (request_.json) {
        const QByteArray document =
            QJsonDocument(formatter.document(reports, code, runner.wasInterrupted())).toJson();
        if (!writeOutput(document))
            code = ExitCode::DeviceFailed;
    } else if (!request_.outputFile.isEmpty()) {
        QString text;
        for (const PortReport& report : reports)
            text += formatter.portText(report);
        if (!writeOutput(text.toUtf8()))
            code = ExitCode::DeviceFailed;
    }
    return code;
}

ExitCode CliApplication::finishRead(const PortReport& report)
{
    std::array<quint8, RegisterCount> values{};
    for (const RegisterRecord& record : report.registers)
        values.at(std::size_t(record.panel)) = *record.before;
    QStringList problems;
    const std::optional<QByteArray> bytes = ProfileWriter::bytesFor(values, &problems);
    if (!bytes) {
        for (const QString& problem : problems)
            failure(ExitCode::BadData, QStringLiteral("%1: %2").arg(report.port, problem));
        return ExitCode::BadData;
    }
    return writeOutput(*bytes) ? ExitCode::Success : ExitCode::DeviceFailed;
}

bool CliApplication::writeOutput(const QByteArray& bytes) const
{
    if (request_.outputFile.isEmpty()) {
        printOut(bytes);
        return true;
    }
    if (ProfileFile::replace(request_.outputFile, bytes))
        return true;
    failure(ExitCode::DeviceFailed, QStringLiteral("cannot write %1").arg(request_.outputFile));
    return false;
}

std::optional<WorkerSettings> CliApplication::workerSettings(const JobPlan& plan, qsizetype ports)
{
    WorkerSettings settings{.plan = plan,
                            .lineSpeed = request_.lineSpeed,
                            .timeoutMs = request_.timeoutMs,
                            .loop = request_.loop};
    if (request_.trace.isEmpty())
        return settings;
    QString error;
    if (!trace_.open(request_.trace, &error)) {
        failure(ExitCode::Usage, error);
        return std::nullopt;
    }
    // One port's trace, and production mode's, go out as they come; several
    // ports' are kept for the end so that no two ports' lines mix.
    if (ports == 1 || request_.loop)
        settings.liveTrace = [this](const QString& line) { trace_.write({line}); };
    else
        settings.keepTrace = true;
    return settings;
}

void CliApplication::interrupt(JobRunner& runner, const QString& inProgress) const
{
    say(runner.wasInterrupted()
            ? QStringLiteral("abandoning %1").arg(inProgress)
            : QStringLiteral("interrupted: finishing %1 (again to abandon them)").arg(inProgress));
    runner.interrupt();
}

ExitCode CliApplication::runLoop(const WorkerSettings& settings, const QList<PortReport>& ports)
{
    const ReportFormatter& formatter = *formatter_;
    QList<LoopTally> tallies;
    for (const PortReport& port : ports)
        tallies.append({port.port, port.device});
    ExitCode code = ExitCode::Success;
    JobRunner runner(ports, settings);
    QObject::connect(&runner, &JobRunner::moduleFinished, &runner, [&](const PortReport& report) {
        const auto tally = std::find_if(tallies.begin(), tallies.end(),
                                        [&report](const LoopTally& t) { return t.port == report.port; });
        ++tally->modules;
        if (report.status == PortStatus::Ok)
            ++tally->passed;
        code = mostSevere(code, exitCodeOf(report.status));
        if (request_.json)
            printOut(ReportFormatter::line(formatter.moduleJson(report)));
        else if (request_.verbosity != Verbosity::Quiet || report.status != PortStatus::Ok)
            printOut(formatter.moduleLine(report).toUtf8());
    });
    QObject::connect(&runner, &JobRunner::waiting, &runner, [this](const QString& port, const QString& what) {
        if (request_.verbosity == Verbosity::Verbose)
            say(QStringLiteral("%1: %2").arg(port, what));
    });
    QObject::connect(&runner, &JobRunner::portFinished, &runner, [&](const PortReport& report) {
        if (report.status != PortStatus::Ok)
            failure(exitCodeOf(report.status), QStringLiteral("%1: %2").arg(report.port, report.message));
    });
    SignalWatcher signalWatcher({SIGINT, SIGTERM});
    QObject::connect(&signalWatcher, &SignalWatcher::caught, &runner,
                     [&] { interrupt(runner, QStringLiteral("the modules in progress")); });
    const QList<PortReport> reports = runner.run();
    // A port that never ran (it names nothing) counts like a failed module.
    code = mostSevere(code, mostSevereOf(reports));
    if (request_.json)
        printOut(ReportFormatter::line(formatter.tallyJson(tallies, code)));
    else if (request_.verbosity != Verbosity::Quiet)
        printOut(formatter.tallyText(tallies).toUtf8());
    return code;
}

} // namespace ardenza::cli

/*
 * Runs doctor over the ports asked for: the -p ports plus the optional PORT argument, or every
 * listed port when neither names one. All names are resolved before any port is opened. Each port
 * is then diagnosed in turn, and the most severe exit code is returned, printed as text per port
 * or as one JSON document.
 */
#include "cli/DoctorCommand.h"

#include "cli/CommandOptions.h"
#include "cli/Output.h"
#include "cli/PortDiagnosis.h"
#include "cli/PortExitCodes.h"
#include "cli/PortListing.h"
#include "cli/PortResolver.h"
#include "station/PortReport.h"
#include "wording/PortWords.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ardenza::cli {

void DoctorCommand::declareOptions(CLI::App& doctor)
{
    // doctor "" is a port that names none, not every port.
    doctor
        .add_option_function<std::string>(
            "PORT", [this](const std::string& port) { port_ = qtText(port); },
            "The port to examine (default: the -p ports, or every port)")
        ->type_name("");
}

ExitCode DoctorCommand::run(const CommonOptions& common)
{
    QStringList ports = common.ports;
    if (port_)
        ports.append(*port_);
    // The listing is used only when neither -p nor PORT named a port; an empty listing is reported
    // as no port present.
    if (ports.isEmpty())
        for (const ListedPort& surveyed : PortListing::ports())
            ports.append(surveyed.port.device);
    if (ports.isEmpty()) {
        printError(wording::presentPortsText(0));
        return exitCodeOf(station::PortStatus::NotPresent);
    }
    // A name that can name no port, or names several, stops doctor before it opens any.
    if (const Outcome<QList<station::PortReport>> named = PortResolver().resolveAll(ports, common.lineSpeed);
        !named)
        return named.failure();
    // The resolved reports serve only as a check; the diagnosis is given the names exactly as they
    // were typed.
    const PortDiagnosis diagnosis(common.lineSpeed, common.autoSpeed, common.timeoutMs);
    ExitCode code = ExitCode::Success;
    QJsonArray reports;
    for (const QString& port : ports) {
        const DiagnosisReport report = diagnosis.examine(port);
        code = mostSevere(code, report.exitCode);
        // JSON collects every report; the text output skips a passing port under -q.
        if (common.json)
            reports.append(PortDiagnosis::json(report));
        else if (common.verbosity != Verbosity::Quiet || report.exitCode != ExitCode::Success)
            printOut(PortDiagnosis::text(report).toUtf8());
    }
    if (common.json) {
        QJsonObject document = jsonEnvelope(commandName(Command::Doctor));
        document.insert(QStringLiteral("exit_code"), int(code));
        document.insert(QStringLiteral("ports"), reports);
        printOut(QJsonDocument(document).toJson());
    }
    return code;
}

} // namespace ardenza::cli

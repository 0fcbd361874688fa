#include "cli/DoctorCommand.h"

#include "cli/CommandOptions.h"
#include "cli/Doctor.h"
#include "cli/Output.h"
#include "cli/PortExitCodes.h"
#include "cli/PortResolver.h"
#include "cli/PortSurvey.h"
#include "station/PortReport.h"
#include "wording/PortWords.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ardenza::cli {

void declareDoctorOptions(CLI::App& doctor, Request& request)
{
    // doctor "" is a port that names none, not every port.
    doctor
        .add_option_function<std::string>(
            "PORT", [&request](const std::string& port) { request.ports.append(qtText(port)); },
            "The port to examine (default: the -p ports, or every port)")
        ->type_name("");
}

ExitCode runDoctorCommand(const Request& request)
{
    QStringList ports = request.ports;
    if (ports.isEmpty())
        for (const SurveyedPort& surveyed : PortSurvey::ports())
            ports.append(surveyed.port.device);
    if (ports.isEmpty()) {
        printError(wording::presentPortsText(0));
        return exitCodeOf(station::PortStatus::NotPresent);
    }
    // A name that can name no port, or names several, stops doctor before it opens any.
    if (const Outcome<QList<station::PortReport>> named = PortResolver().resolveAll(ports, request.lineSpeed);
        !named)
        return named.failure();
    const Doctor doctor(request.lineSpeed, request.autoSpeed, request.timeoutMs);
    ExitCode code = ExitCode::Success;
    QJsonArray reports;
    for (const QString& port : ports) {
        const DoctorReport report = doctor.examine(port);
        code = mostSevere(code, report.exitCode);
        if (request.json)
            reports.append(Doctor::json(report));
        else if (request.verbosity != Verbosity::Quiet || report.exitCode != ExitCode::Success)
            printOut(Doctor::text(report).toUtf8());
    }
    if (request.json) {
        QJsonObject document = jsonEnvelope(commandName(request.command));
        document.insert(QStringLiteral("exit_code"), int(code));
        document.insert(QStringLiteral("ports"), reports);
        printOut(QJsonDocument(document).toJson());
    }
    return code;
}

} // namespace ardenza::cli

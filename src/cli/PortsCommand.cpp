#include "cli/PortsCommand.h"

#include "cli/Output.h"
#include "cli/PortSurvey.h"

#include <QJsonDocument>

namespace ardenza::cli {

ExitCode runPortsCommand(const Request& request)
{
    const QList<SurveyedPort> ports = PortSurvey::ports();
    if (request.json) {
        QJsonObject document = jsonEnvelope(commandName(request.command));
        document.insert(QStringLiteral("ports"), PortSurvey::json(ports));
        printOut(QJsonDocument(document).toJson());
    } else if (request.verbosity != Verbosity::Quiet) {
        printOut(PortSurvey::text(ports).toUtf8());
    }
    return ExitCode::Success;
}

} // namespace ardenza::cli

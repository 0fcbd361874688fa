#include "cli/PortsCommand.h"

#include "cli/Output.h"
#include "cli/PortSurvey.h"

#include <QJsonDocument>

namespace ardenza::cli {

ExitCode PortsCommand::run(const CommonOptions& common)
{
    const QList<SurveyedPort> ports = PortSurvey::ports();
    if (common.json) {
        QJsonObject document = jsonEnvelope(commandName(Command::Ports));
        document.insert(QStringLiteral("ports"), PortSurvey::json(ports));
        printOut(QJsonDocument(document).toJson());
    } else if (common.verbosity != Verbosity::Quiet) {
        printOut(PortSurvey::text(ports).toUtf8());
    }
    return ExitCode::Success;
}

} // namespace ardenza::cli

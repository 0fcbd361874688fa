/*
 * Prints the present ports as JSON inside the command's envelope when JSON is asked for, even when
 * quiet, or else as a text table unless quiet; it always succeeds.
 */
#include "cli/PortsCommand.h"

#include "cli/Output.h"
#include "cli/PortListing.h"

#include <QJsonDocument>

namespace ardenza::cli {

ExitCode PortsCommand::run(const CommonOptions& common)
{
    const QList<ListedPort> ports = PortListing::ports();
    if (common.json) {
        QJsonObject document = jsonEnvelope(commandName(Command::Ports));
        document.insert(QStringLiteral("ports"), PortListing::json(ports));
        printOut(QJsonDocument(document).toJson());
    } else if (common.verbosity != Verbosity::Quiet) {
        printOut(PortListing::text(ports).toUtf8());
    }
    return ExitCode::Success;
}

} // namespace ardenza::cli

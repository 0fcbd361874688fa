// ardenza-cli: the command line for the lab and the production line.
#include "cli/CliApplication.h"

#include "ardenza/Version.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ardenza-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ARDENZA_VERSION));
    ardenza::cli::ProcessStreams streams;
    return ardenza::cli::runCliProgram(argc, argv, streams);
}

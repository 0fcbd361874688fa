// ardenza-cli: the command line for the lab and the production line.
#include "cli/CliApplication.h"
#include "cli/CommandLine.h"
#include "cli/Output.h"

#include "ardenza/Version.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ardenza-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ARDENZA_VERSION));

    const ardenza::cli::ParsedCommandLine parsed = ardenza::cli::CommandLine::parse(argc, argv);
    std::fputs(parsed.output.toLocal8Bit().constData(), stdout);
    // What CLI11 says may quote an argument: each line escaped as every message is.
    QStringList errorLines = parsed.error.split(QLatin1Char('\n'));
    for (QString& line : errorLines)
        line = ardenza::cli::escapedForDisplay(line);
    std::fputs(errorLines.join(QLatin1Char('\n')).toUtf8().constData(), stderr);
    if (!parsed.request)
        return int(parsed.exitCode);
    return int(ardenza::cli::runCommand(*parsed.request));
}

#include "cli/CliApplication.h"

#include "cli/CommandTable.h"
#include "cli/Output.h"

namespace ardenza::cli {
namespace {

// What the options say together that CLI11 cannot check alone.
ExitCode checkUsage(const Request& request)
{
    const bool needsPorts = commandEntry(request.command).needs.port && !request.dryRun;
    QString problem;
    if (needsPorts && request.ports.isEmpty())
        problem = QStringLiteral("%1 needs a port: -p PORT").arg(commandName(request.command));
    else if (request.format == ReadFormat::Qcf && request.ports.size() != 1)
        problem = QStringLiteral("read --format qcf reads one port, not %1").arg(request.ports.size());
    else if (request.loop && request.noVerify)
        problem = QStringLiteral("--loop verifies every module; leave out --no-verify");
    else if (request.unitId && request.loop)
        problem = QStringLiteral("--unit names one module, and --loop works on one after another: scan "
                                 "each module's id with --scan");
    else if (request.unitId && request.ports.size() > 1)
        problem = QStringLiteral("--unit names the module on one port, not on %1").arg(request.ports.size());
    if (problem.isEmpty())
        return ExitCode::Success;
    printError(problem);
    return ExitCode::Usage;
}

} // namespace

int runCliProgram(int argc, const char* const* argv, OutputSink& sink)
{
    const ScopedOutputSink scoped(sink);
    const ParsedCommandLine parsed = CommandLine::parse(argc, argv);
    sink.write(Stream::Out, parsed.output.toLocal8Bit());
    // What CLI11 says may quote an argument: each line escaped as every message is.
    QStringList errorLines = parsed.error.split(QLatin1Char('\n'));
    for (QString& line : errorLines)
        line = escapedForDisplay(line);
    sink.write(Stream::Error, errorLines.join(QLatin1Char('\n')).toUtf8());
    if (!parsed.request)
        return int(parsed.exitCode);
    return int(runCommand(*parsed.request));
}

ExitCode runCommand(const Request& request)
{
    if (const ExitCode usage = checkUsage(request); usage != ExitCode::Success)
        return usage;
    return commandEntry(request.command).run(request);
}

} // namespace ardenza::cli

#include "cli/CliApplication.h"

#include "cli/CommandLine.h"

namespace ardenza::cli {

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
    if (!parsed.command)
        return int(parsed.exitCode);
    return int(parsed.command->run(parsed.common));
}

} // namespace ardenza::cli

/*
 * Builds the example and exit-status text from the shared tables in three forms: plain text for
 * --help, roff for the manual page and a Markdown table for the reference page. Each form lists
 * every exit code with its meaning and ends with the same sentence on severity order, in which
 * only the quoting of --json differs.
 */
#include "cli/HelpSections.h"

#include "cli/ExitCode.h"
#include "cli/UsageExamples.h"

#include <QStringList>

namespace ardenza::cli {
namespace {

// The --json between the quotes given, `` for Markdown.
QString severityOrder(QLatin1String quote = QLatin1String(""))
{
    QStringList order;
    // Walks ranks 5 down to 1 of the severity table, which are the port codes without Success, so
    // the sentence reads 77 > 75 > 74 > 69 > 1.
    for (std::size_t rank = PortExitCodeCount - 1; rank > 0; --rank)
        order.append(QString::number(int(exitCodesBySeverity.at(rank))));
    return QStringLiteral(
               "With several ports the most severe code wins (%1); %2--json%2 gives each port's own.")
        .arg(order.join(QLatin1String(" > ")), quote);
}

// Text as roff shows it: a backslash and a hyphen as themselves, no line
// read as a request.
QString roff(QString text)
{
    // Backslashes are escaped first; in the other order the backslash that \- brings in would
    // itself become \e.
    text.replace(QLatin1Char('\\'), QLatin1String("\\e")).replace(QLatin1Char('-'), QLatin1String("\\-"));
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QLatin1String("\\&"));
    return text;
}

} // namespace

QString helpSections()
{
    QString text = QStringLiteral("Examples:\n");
    for (const UsageExample& example : usageExamples())
        text += QStringLiteral("  %1\n      %2\n")
                    .arg(QLatin1String(example.commandLine), QLatin1String(example.what));
    text += QStringLiteral("\nExit status:\n");
    // Each code is right-aligned in three columns, e.g. 0 as "  0" and 64 as " 64".
    for (const ExitCodeMeaning& meaning : exitCodeMeanings())
        text += QStringLiteral("  %1  %2\n").arg(int(meaning.code), 3).arg(meaning.meaning);
    return text + severityOrder() + QLatin1Char('\n');
}

QString manualSections()
{
    QString text = QStringLiteral("[EXIT STATUS]\n");
    // .TP makes each code a tag, with its meaning indented below it.
    for (const ExitCodeMeaning& meaning : exitCodeMeanings())
        text += QStringLiteral(".TP\n%1\n%2\n").arg(int(meaning.code)).arg(roff(meaning.meaning));
    text += QStringLiteral(".PP\n%1\n\n[EXAMPLES]\n").arg(roff(severityOrder()));
    for (const UsageExample& example : usageExamples())
        text += QStringLiteral(".TP\n\\fB%1\\fR\n%2\n")
                    .arg(roff(QLatin1String(example.commandLine)), roff(QLatin1String(example.what)));
    return text;
}

QString exitStatusTable()
{
    QString text = QStringLiteral("| Code | Meaning |\n|---|---|\n");
    // Where a reference text is given, the reference page uses it in place of the shorter meaning.
    for (const ExitCodeMeaning& meaning : exitCodeMeanings())
        text += QStringLiteral("| %1 | %2 |\n")
                    .arg(int(meaning.code))
                    .arg(meaning.reference.isEmpty() ? meaning.meaning : meaning.reference);
    return text + QLatin1Char('\n') + severityOrder(QLatin1String("`")) + QLatin1Char('\n');
}

} // namespace ardenza::cli

/*
 * Prints, for apply --dry-run, the write frame of each register in the plan, as an aligned table
 * or inside the JSON report, without opening a port.
 */
#include "cli/DryRun.h"

#include "cli/Output.h"
#include "cli/ReportFormatter.h"
#include "link/RegisterFrames.h"
#include "registers/RegisterNames.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ardenza::cli {

ExitCode printDryRun(const JobOutput& output, const QString& profilePath, const station::PlannedJob& job)
{
    QList<QStringList> rows{{QStringLiteral("register"), QStringLiteral("address"), QStringLiteral("value"),
                             QStringLiteral("frame")}};
    QJsonArray frames;
    for (int index : job.plan.registers) {
        // Each planned register is taken to have an expected value in the plan at its index.
        const quint8 value = *job.plan.expected.at(std::size_t(index));
        // The frame's bytes appear as upper-case hex pairs with blanks between them; e.g. bytes
        // 0x0a and 0xff give "0A FF".
        const QString frame = QString::fromLatin1(
            link::encodeWriteFrame(registers::registerEntry(index).address, value).toHex(' ').toUpper());
        rows.append({registers::registerName(index), registers::registerAddress(index),
                     QString::number(value), frame});
        frames.append(QJsonObject{{QStringLiteral("name"), registers::registerName(index)},
                                  {QStringLiteral("address"), registers::registerAddress(index)},
                                  {QStringLiteral("value"), int(value)},
                                  {QStringLiteral("frame"), frame}});
    }
    if (output.json) {
        // The report document is built with no results and a success code; dry_run and frames are
        // then added to it.
        QJsonObject document = ReportFormatter(output.command, job.plan.kind, job.profile)
                                   .document({}, ExitCode::Success, false);
        document.insert(QStringLiteral("dry_run"), true);
        document.insert(QStringLiteral("frames"), frames);
        printOut(QJsonDocument(document).toJson());
    } else if (output.verbosity != Verbosity::Quiet) {
        printOut(QStringLiteral("The write frames of every register of %1; nothing was opened.\n")
                     .arg(profilePath)
                     .toUtf8() +
                 alignedTable(rows).toUtf8());
    }
    // Nothing was sent, so the dry run always ends in Success.
    return ExitCode::Success;
}

} // namespace ardenza::cli

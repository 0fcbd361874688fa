/*
 * Renders station port reports as text tables and JSON for jobs that read, set, apply or diff a
 * module's registers. The job kind given at construction picks the table columns in columns and
 * the matching per-register cells in cells, and portText combines a port's heading with that
 * table. header starts every JSON object with the command envelope and the profile's path and
 * SHA-256. portJson describes one port and is used both by document, which wraps all ports, and by
 * moduleJson, which flattens one port into an event. tallyText and tallyJson report module counts
 * per port.
 */
#include "cli/ReportFormatter.h"

#include "cli/Output.h"
#include "cli/PortExitCodes.h"

#include "registers/RegisterNames.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace ardenza::cli {
namespace {

// A register value for the table: "-" when absent, the bare number for numeric registers, else the
// number with its meaning, for example 2 with meaning M gives "2 (M)", and "?" when the value has
// no known meaning.
QString valueText(int index, std::optional<quint8> value)
{
    if (!value)
        return QStringLiteral("-");
    if (registers::registerEntry(index).kind == registers::EditorKind::Numeric)
        return QString::number(*value);
    return QStringLiteral("%1 (%2)").arg(*value).arg(
        registers::valueMeaning(index, *value).value_or(QStringLiteral("?")));
}

// An absent value becomes JSON null, a present one an int.
QJsonValue jsonValue(std::optional<quint8> value)
{
    return value ? QJsonValue(int(*value)) : QJsonValue(QJsonValue::Null);
}

// null with no USB identity; otherwise an object with its five fields.
QJsonValue usbJson(const std::optional<station::UsbIdentity>& usb)
{
    if (!usb)
        return QJsonValue::Null;
    return QJsonObject{{QStringLiteral("vid"), usb->vendorId},
                       {QStringLiteral("pid"), usb->productId},
                       {QStringLiteral("serial"), usb->serialNumber},
                       {QStringLiteral("description"), usb->description},
                       {QStringLiteral("manufacturer"), usb->manufacturer}};
}

// Names of the registers the report marks written, in report order; an empty list means nothing
// was written.
QStringList writtenRegisters(const station::PortReport& report)
{
    QStringList names;
    for (const station::RegisterRecord& record : report.registers)
        if (record.written)
            names.append(registers::registerName(record.index));
    return names;
}

// One decimal place, for example 12.34 gives "12.3 ms".
QString milliseconds(double ms)
{
    return QStringLiteral("%1 ms").arg(ms, 0, 'f', 1);
}

} // namespace

ReportFormatter::ReportFormatter(QString commandName, station::JobKind kind,
                                 std::optional<profile::Profile> profile)
    : commandName_(std::move(commandName)), kind_(kind), profile_(std::move(profile))
{
}

// A line speed of 0 means no speed answered; a nonzero lineSpeedAfter adds the new speed, for
// example 9600 then 115200 gives "9600 baud, now 115200 baud".
QString ReportFormatter::speedText(const station::PortReport& report)
{
    if (report.lineSpeed == 0)
        return QStringLiteral("no speed answers");
    QString text = QStringLiteral("%1 baud").arg(report.lineSpeed);
    if (report.lineSpeedAfter)
        text += QStringLiteral(", now %1 baud").arg(report.lineSpeedAfter);
    return text;
}

// 0 maps to null, matching the "no speed answers" case of speedText.
QJsonValue ReportFormatter::speedJson(qint32 speed)
{
    return speed == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(speed);
}

// The device is shown in parentheses only when it is non-empty and differs from the port; a USB
// identity appends [vid:pid serial].
QString ReportFormatter::portTitle(const station::PortReport& report) const
{
    QString title = report.port == report.device || report.device.isEmpty()
                        ? report.port
                        : QStringLiteral("%1 (%2)").arg(report.port, report.device);
    if (report.usb)
        title += QStringLiteral(" [%1:%2 %3]")
                     .arg(report.usb->vendorId, report.usb->productId, report.usb->serialNumber);
    return title;
}

QString ReportFormatter::portText(const station::PortReport& report) const
{
    QString text =
        QStringLiteral("== %1, %2: %3").arg(portTitle(report), speedText(report), statusName(report.status));
    // The table shows what differs; other reasons have no column.
    if (!report.message.isEmpty() && report.status != station::PortStatus::Differs)
        text += QStringLiteral(": ") + report.message;
    // Elapsed time is shown only when positive.
    if (report.elapsedMs > 0)
        text += QStringLiteral(" (%1)").arg(milliseconds(report.elapsedMs));
    text += QLatin1Char('\n');
    // The register table is left out when no register was reached.
    const bool reached =
        std::any_of(report.registers.begin(), report.registers.end(), [](const station::RegisterRecord& r) {
            return r.result != station::RegisterResult::NotReached;
        });
    if (reached) {
        QList<QStringList> rows{columns()};
        for (const station::RegisterRecord& record : report.registers)
            rows.append(cells(record));
        text += alignedTable(rows);
    }
    // An interrupted job that writes also lists which registers it wrote before stopping; read and
    // diff jobs get no such line.
    if (report.status == station::PortStatus::Interrupted && kind_ != station::JobKind::Read &&
        kind_ != station::JobKind::Diff) {
        const QStringList written = writtenRegisters(report);
        text += written.isEmpty() ? QStringLiteral("nothing was written\n")
                                  : QStringLiteral("written: %1\n").arg(written.join(QLatin1String(", ")));
    }
    return text;
}

// The header row for kind_; its count matches what cells returns for the same kind: four for read,
// five for set and diff, six for apply.
QStringList ReportFormatter::columns() const
{
    switch (kind_) {
    case station::JobKind::Read:
        return {QStringLiteral("register"), QStringLiteral("address"), QStringLiteral("value"),
                QStringLiteral("meaning")};
    case station::JobKind::Set:
        return {QStringLiteral("register"), QStringLiteral("address"), QStringLiteral("value"),
                QStringLiteral("read back"), QStringLiteral("result")};
    case station::JobKind::Apply:
        return {QStringLiteral("register"), QStringLiteral("address"), QStringLiteral("profile"),
                QStringLiteral("before"),   QStringLiteral("after"),   QStringLiteral("result")};
    case station::JobKind::Diff:
        return {QStringLiteral("register"), QStringLiteral("address"), QStringLiteral("profile"),
                QStringLiteral("module"), QStringLiteral("result")};
    }
    return {};
}

// Name and address, then the kind's value cells, then the result, except for read, which returns
// early with value and meaning and no result column.
QStringList ReportFormatter::cells(const station::RegisterRecord& record) const
{
    const int index = record.index;
    QStringList row{registers::registerName(index), registers::registerAddress(index)};
    switch (kind_) {
    case station::JobKind::Read:
        // Read shows the before value as a plain number with its meaning in a column of its own,
        // not through valueText.
        row << (record.before ? QString::number(*record.before) : QStringLiteral("-"))
            << (record.before ? registers::valueMeaning(index, *record.before).value_or(QStringLiteral("?"))
                              : QStringLiteral("-"));
        return row;
    case station::JobKind::Set:
        row << valueText(index, record.expected) << valueText(index, record.after);
        break;
    case station::JobKind::Apply:
        row << valueText(index, record.expected) << valueText(index, record.before)
            << valueText(index, record.after);
        break;
    case station::JobKind::Diff:
        row << valueText(index, record.expected) << valueText(index, record.before);
        break;
    }
    row << resultName(record.result);
    return row;
}

// One line per module: title, module number, the unit in parentheses when known, status, any
// message, the new speed, the count written and the elapsed time.
QString ReportFormatter::moduleLine(const station::PortReport& report) const
{
    const int written = int(writtenRegisters(report).size());
    // The chained arg calls fill %1 and %2 one at a time, then %3 and %4 together.
    QString line =
        QStringLiteral("%1 module %2%3: %4")
            .arg(portTitle(report))
            .arg(report.module)
            .arg(report.unitId.isEmpty() ? QString() : QStringLiteral(" (unit %1)").arg(report.unitId),
                 statusName(report.status));
    if (!report.message.isEmpty())
        line += QStringLiteral(": ") + report.message;
    if (report.lineSpeedAfter)
        line += QStringLiteral(", now at %1 baud").arg(report.lineSpeedAfter);
    return line + QStringLiteral(", %1 written, %2\n").arg(written).arg(milliseconds(report.elapsedMs));
}

// failed is modules minus passed; a total row is added only for two or more ports.
QString ReportFormatter::tallyText(const QList<LoopTally>& tallies) const
{
    QList<QStringList> rows{{QStringLiteral("port"), QStringLiteral("modules"), QStringLiteral("passed"),
                             QStringLiteral("failed")}};
    const auto row = [](const LoopTally& tally) {
        return QStringList{tally.port, QString::number(tally.modules), QString::number(tally.passed),
                           QString::number(tally.modules - tally.passed)};
    };
    LoopTally total{.port = QStringLiteral("total")};
    for (const LoopTally& tally : tallies) {
        rows.append(row(tally));
        total.modules += tally.modules;
        total.passed += tally.passed;
    }
    if (tallies.size() > 1)
        rows.append(row(total));
    return alignedTable(rows);
}

// Statuses keep the order they first appear in; for example reports with statuses A, B, A give
// "total: 3 ports: 2 A, 1 B", with A and B as the status names.
QString ReportFormatter::totalText(const QList<station::PortReport>& reports)
{
    QList<std::pair<station::PortStatus, int>> counts; // in the order the statuses first came
    for (const station::PortReport& report : reports) {
        const auto found = std::find_if(counts.begin(), counts.end(), [&report](const auto& count) {
            return count.first == report.status;
        });
        if (found == counts.end())
            counts.append({report.status, 1});
        else
            ++found->second;
    }
    QStringList parts;
    for (const auto& [status, count] : counts)
        parts.append(QStringLiteral("%1 %2").arg(count).arg(statusName(status)));
    return QStringLiteral("total: %1 ports: %2\n").arg(reports.size()).arg(parts.join(QLatin1String(", ")));
}

// profile is null when the formatter has none; its sha256 bytes are written as lowercase hex.
QJsonObject ReportFormatter::header() const
{
    QJsonObject object = jsonEnvelope(commandName_);
    object.insert(QStringLiteral("profile"),
                  profile_ ? QJsonValue(QJsonObject{
                                 {QStringLiteral("path"), profile_->path},
                                 {QStringLiteral("sha256"), QString::fromLatin1(profile_->sha256.toHex())}})
                           : QJsonValue(QJsonValue::Null));
    return object;
}

// Lists every register with expected, before, after and the record's chosen value, with a meaning
// only when there is a value.
QJsonObject ReportFormatter::portJson(const station::PortReport& report) const
{
    QJsonArray registers;
    for (const station::RegisterRecord& record : report.registers) {
        const std::optional<quint8> value = record.value();
        const std::optional<QString> meaning =
            value ? registers::valueMeaning(record.index, *value) : std::nullopt;
        registers.append(QJsonObject{
            {QStringLiteral("name"), registers::registerName(record.index)},
            {QStringLiteral("address"), registers::registerAddress(record.index)},
            {QStringLiteral("key"), registers::registerKey(record.index)},
            {QStringLiteral("expected"), jsonValue(record.expected)},
            {QStringLiteral("before"), jsonValue(record.before)},
            {QStringLiteral("after"), jsonValue(record.after)},
            {QStringLiteral("value"), jsonValue(value)},
            {QStringLiteral("meaning"), meaning ? QJsonValue(*meaning) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("attempts"), record.attempts},
            {QStringLiteral("written"), record.written},
            {QStringLiteral("result"), resultName(record.result)},
        });
    }
    // exit_code here is the port's own, derived from its status; record_id and the adapter driver
    // are null when empty.
    QJsonObject object{
        {QStringLiteral("port"), report.port},
        {QStringLiteral("device"), report.device},
        {QStringLiteral("usb"), usbJson(report.usb)},
        {QStringLiteral("speed"), speedJson(report.lineSpeed)},
        {QStringLiteral("speed_now"), speedJson(report.moduleSpeed())},
        {QStringLiteral("adapter"),
         QJsonObject{
             {QStringLiteral("driver"), report.adapterDriver.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                       : QJsonValue(report.adapterDriver)},
             {QStringLiteral("latency_timer_ms"),
              report.latencyTimerMs ? QJsonValue(*report.latencyTimerMs) : QJsonValue(QJsonValue::Null)}}},
        {QStringLiteral("status"), statusName(report.status)},
        {QStringLiteral("exit_code"), int(exitCodeOf(report.status))},
        {QStringLiteral("message"), report.message},
        {QStringLiteral("elapsed_ms"), report.elapsedMs},
        {QStringLiteral("unit_id"), report.unitId},
        {QStringLiteral("record_id"),
         report.recordId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(report.recordId)},
        {QStringLiteral("registers"), registers}};
    // module is added only for module numbers above 0.
    if (report.module > 0)
        object.insert(QStringLiteral("module"), report.module);
    return object;
}

// The whole-run object: header, the run's exit code, whether it was interrupted, and every port in
// the order given.
QJsonObject ReportFormatter::document(const QList<station::PortReport>& reports, ExitCode exitCode,
                                      bool interrupted) const
{
    QJsonObject object = header();
    QJsonArray ports;
    for (const station::PortReport& report : reports)
        ports.append(portJson(report));
    object.insert(QStringLiteral("exit_code"), int(exitCode));
    object.insert(QStringLiteral("interrupted"), interrupted);
    object.insert(QStringLiteral("ports"), ports);
    return object;
}

QJsonObject ReportFormatter::moduleJson(const station::PortReport& report) const
{
    QJsonObject object = header();
    object.insert(QStringLiteral("event"), QStringLiteral("module"));
    const QJsonObject port = portJson(report);
    // The port's fields are copied onto the header one by one, so a key present in both ends up
    // with the port's value.
    for (auto field = port.constBegin(); field != port.constEnd(); ++field)
        object.insert(field.key(), field.value());
    return object;
}

// One summary event; failed is derived as modules minus passed, as in tallyText.
QJsonObject ReportFormatter::tallyJson(const QList<LoopTally>& tallies, ExitCode exitCode) const
{
    QJsonObject object = header();
    object.insert(QStringLiteral("event"), QStringLiteral("summary"));
    object.insert(QStringLiteral("exit_code"), int(exitCode));
    QJsonArray ports;
    for (const LoopTally& tally : tallies)
        ports.append(QJsonObject{{QStringLiteral("port"), tally.port},
                                 {QStringLiteral("device"), tally.device},
                                 {QStringLiteral("modules"), tally.modules},
                                 {QStringLiteral("passed"), tally.passed},
                                 {QStringLiteral("failed"), tally.modules - tally.passed}});
    object.insert(QStringLiteral("ports"), ports);
    return object;
}

} // namespace ardenza::cli

/*
 * Renders ModuleRecords and SummaryRows for output as string tables, CSV bytes and JSON objects
 * and arrays. Every form reads the same record fields but shows a missing value its own way: a
 * dash in tables, an empty cell in CSV, null in JSON. Times are held as milliseconds since the
 * epoch and shown in UTC for CSV and JSON, and in a given zone for tables. The CSV headings and
 * cells both come from one table of heading and cell function, so they always line up.
 */
#include "records/RecordFormat.h"

#include "records/RecordSchema.h"

#include <QDateTime>

namespace ardenza::records {
namespace {

// One decimal place: 12.34 gives "12.3 ms".
QString milliseconds(double ms)
{
    return QStringLiteral("%1 ms").arg(ms, 0, 'f', 1);
}

// An absent value shows as a dash.
QString valueText(const std::optional<quint8>& value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

// Upper-case hex padded to two digits: 10 gives "0x0A".
QString addressText(quint8 address)
{
    return QStringLiteral("0x") + QString::number(address, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// An absent value becomes null rather than 0, so a register that was not read stays apart from one
// that read zero.
QJsonValue jsonValue(const std::optional<quint8>& value)
{
    return value ? QJsonValue(int(*value)) : QJsonValue(QJsonValue::Null);
}

QString overridesText(const ModuleRecord& record)
{
    return record.overrides.join(QLatin1String("; "));
}

QString percent(double fraction)
{
    // Multiplies by 100 and keeps one decimal: 0.875 gives "87.5 %".
    return QStringLiteral("%1 %").arg(fraction * 100, 0, 'f', 1);
}

// A cell that a spreadsheet would take for a formula gets a leading
// apostrophe, the usual guard against formulas smuggled in through data.
QString csvCell(QString text)
{
    // Tab and carriage return are in the set as well as the formula signs. The apostrophe is added
    // before quoting, so it ends up inside the quotes.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        text.prepend(QLatin1Char('\''));
    // A cell holding a comma, quote or line break is quoted and its quotes doubled: a"b becomes
    // "a""b".
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    return text;
}

// One CSV column: its heading and the function that makes its cell from a record.
struct CsvColumn {
    const char* heading;
    QString (*cell)(const ModuleRecord&);
};

// This order is the column order of the CSV; headings and cells both walk this array, so a new
// column needs only one entry here. An unknown latency timer and a line speed of 0 give empty
// cells.
const auto csvColumns = std::to_array<CsvColumn>({
    {"record_id", [](const ModuleRecord& r) { return schema::idText(r.id); }},
    {"run_id", [](const ModuleRecord& r) { return schema::idText(r.runId); }},
    {"started_utc", [](const ModuleRecord& r) { return utcText(r.startedMs); }},
    {"duration_ms", [](const ModuleRecord& r) { return QString::number(r.durationMs, 'f', 1); }},
    {"station", [](const ModuleRecord& r) { return r.station; }},
    {"operator", [](const ModuleRecord& r) { return r.operatorName; }},
    {"slot", [](const ModuleRecord& r) { return r.slot; }},
    {"slot_position", [](const ModuleRecord& r) { return QString::number(r.slotPosition); }},
    {"device", [](const ModuleRecord& r) { return r.device; }},
    {"by_path", [](const ModuleRecord& r) { return r.byPath; }},
    {"adapter_vid", [](const ModuleRecord& r) { return r.adapterVendorId; }},
    {"adapter_pid", [](const ModuleRecord& r) { return r.adapterProductId; }},
    {"adapter_serial", [](const ModuleRecord& r) { return r.adapterSerial; }},
    {"adapter_driver", [](const ModuleRecord& r) { return r.adapterDriver; }},
    {"latency_timer_ms",
     [](const ModuleRecord& r) { return r.latencyTimerMs ? QString::number(*r.latencyTimerMs) : QString(); }},
    {"line_speed",
     [](const ModuleRecord& r) { return r.lineSpeed ? QString::number(r.lineSpeed) : QString(); }},
    {"unit_id", [](const ModuleRecord& r) { return r.unitId; }},
    {"profile_path", [](const ModuleRecord& r) { return r.profilePath; }},
    {"profile_sha256", [](const ModuleRecord& r) { return r.profileSha256; }},
    {"overrides", [](const ModuleRecord& r) { return overridesText(r); }},
    {"status", [](const ModuleRecord& r) { return statusName(r.status); }},
    {"exit_code", [](const ModuleRecord& r) { return QString::number(r.exitCode); }},
    {"message", [](const ModuleRecord& r) { return r.message; }},
    {"tool_version", [](const ModuleRecord& r) { return r.toolVersion; }},
});

} // namespace

// ISO 8601 in UTC with milliseconds.
QString utcText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Seconds in the given zone; milliseconds are dropped.
QString localText(qint64 ms, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Row 0 holds the headings; each record then adds one row in the same column order.
QList<QStringList> listTable(const QList<ModuleRecord>& records, const QTimeZone& zone)
{
    QList<QStringList> rows{{QStringLiteral("started"), QStringLiteral("station"), QStringLiteral("operator"),
                             QStringLiteral("slot"), QStringLiteral("unit"), QStringLiteral("status"),
                             QStringLiteral("time"), QStringLiteral("record")}};
    for (const ModuleRecord& record : records)
        rows.append({localText(record.startedMs, zone), record.station, record.operatorName, record.slot,
                     record.unitId.isEmpty() ? QStringLiteral("-") : record.unitId, statusName(record.status),
                     milliseconds(record.durationMs), schema::idText(record.id)});
    return rows;
}

// A heading row from csvColumns, then one row per record, each ending in CRLF, encoded as UTF-8.
QByteArray listCsv(const QList<ModuleRecord>& records)
{
    QStringList headings;
    for (const CsvColumn& column : csvColumns)
        headings.append(QLatin1String(column.heading));
    QString text = headings.join(QLatin1Char(',')) + QLatin1String("\r\n");
    for (const ModuleRecord& record : records) {
        QStringList cells;
        for (const CsvColumn& column : csvColumns)
            cells.append(csvCell(column.cell(record)));
        text += cells.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return text.toUtf8();
}

// Reuses recordJson so that a list and a single record share their keys, removing only the
// registers array.
QJsonArray listJson(const QList<ModuleRecord>& records)
{
    QJsonArray array;
    for (const ModuleRecord& record : records) {
        QJsonObject object = recordJson(record);
        object.remove(QStringLiteral("registers"));
        array.append(object);
    }
    return array;
}

// Registers become objects with hex addresses and null for absent values. Profile and adapter are
// nested objects, or null when the record has none.
QJsonObject recordJson(const ModuleRecord& record)
{
    QJsonArray registers;
    for (const RegisterEntry& entry : record.registers)
        registers.append(QJsonObject{{QStringLiteral("name"), entry.name},
                                     {QStringLiteral("address"), addressText(entry.address)},
                                     {QStringLiteral("expected"), jsonValue(entry.expected)},
                                     {QStringLiteral("before"), jsonValue(entry.before)},
                                     {QStringLiteral("after"), jsonValue(entry.after)},
                                     {QStringLiteral("attempts"), entry.attempts},
                                     {QStringLiteral("result"), entry.result}});
    // The profile is null only when both the path and the hash are empty.
    const QJsonValue profile =
        record.profilePath.isEmpty() && record.profileSha256.isEmpty()
            ? QJsonValue(QJsonValue::Null)
            : QJsonValue(QJsonObject{{QStringLiteral("path"), record.profilePath},
                                     {QStringLiteral("sha256"), record.profileSha256}});
    // An adapter is known by its USB identity, or by the driver the opening found.
    const QJsonValue adapter =
        record.adapterVendorId.isEmpty() && record.adapterDriver.isEmpty()
            ? QJsonValue(QJsonValue::Null)
            : QJsonValue(QJsonObject{{QStringLiteral("vid"), record.adapterVendorId},
                                     {QStringLiteral("pid"), record.adapterProductId},
                                     {QStringLiteral("serial"), record.adapterSerial},
                                     {QStringLiteral("driver"), record.adapterDriver},
                                     {QStringLiteral("latency_timer_ms"),
                                      record.latencyTimerMs ? QJsonValue(int(*record.latencyTimerMs))
                                                            : QJsonValue(QJsonValue::Null)}});
    // started goes out as UTC text rather than milliseconds, and a line speed of 0 becomes null.
    return {{QStringLiteral("record_id"), schema::idText(record.id)},
            {QStringLiteral("run_id"), schema::idText(record.runId)},
            {QStringLiteral("tool_version"), record.toolVersion},
            {QStringLiteral("station"), record.station},
            {QStringLiteral("operator"), record.operatorName},
            {QStringLiteral("slot"), record.slot},
            {QStringLiteral("slot_position"), record.slotPosition},
            {QStringLiteral("device"), record.device},
            {QStringLiteral("by_path"), record.byPath},
            {QStringLiteral("adapter"), adapter},
            {QStringLiteral("line_speed"),
             record.lineSpeed ? QJsonValue(record.lineSpeed) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("unit_id"), record.unitId},
            {QStringLiteral("profile"), profile},
            {QStringLiteral("overrides"), QJsonArray::fromStringList(record.overrides)},
            {QStringLiteral("started"), utcText(record.startedMs)},
            {QStringLiteral("duration_ms"), record.durationMs},
            {QStringLiteral("status"), statusName(record.status)},
            {QStringLiteral("exit_code"), record.exitCode},
            {QStringLiteral("message"), record.message},
            {QStringLiteral("registers"), registers}};
}

// Label and value pairs for showing one record; empty optional fields show as a dash.
QList<QStringList> recordFields(const ModuleRecord& record, const QTimeZone& zone)
{
    // The adapter text starts from vid:pid serial, or a dash when there is no vendor id, and the
    // driver and timer follow in parentheses. Example: vid 1234, pid 5678, serial X, driver d,
    // timer 16 gives "1234:5678 X (d, latency timer 16 ms)". With no vendor id but a driver, it
    // gives "- (d)".
    QString adapter = record.adapterVendorId.isEmpty()
                          ? QStringLiteral("-")
                          : QStringLiteral("%1:%2 %3")
                                .arg(record.adapterVendorId, record.adapterProductId, record.adapterSerial);
    if (!record.adapterDriver.isEmpty())
        adapter += record.latencyTimerMs ? QStringLiteral(" (%1, latency timer %2 ms)")
                                               .arg(record.adapterDriver)
                                               .arg(*record.latencyTimerMs)
                                         : QStringLiteral(" (%1)").arg(record.adapterDriver);
    // The profile shows only when it has a path, with the hash in parentheses.
    const QString profile = record.profilePath.isEmpty()
                                ? QStringLiteral("-")
                                : QStringLiteral("%1 (%2)").arg(record.profilePath, record.profileSha256);
    return {
        {QStringLiteral("record"), schema::idText(record.id)},
        {QStringLiteral("run"), schema::idText(record.runId)},
        {QStringLiteral("started"), localText(record.startedMs, zone)},
        {QStringLiteral("time"), milliseconds(record.durationMs)},
        {QStringLiteral("status"),
         QStringLiteral("%1 (exit status %2)").arg(statusName(record.status)).arg(record.exitCode)},
        {QStringLiteral("message"), record.message.isEmpty() ? QStringLiteral("-") : record.message},
        {QStringLiteral("unit"), record.unitId.isEmpty() ? QStringLiteral("-") : record.unitId},
        {QStringLiteral("station"), record.station},
        {QStringLiteral("operator"), record.operatorName},
        {QStringLiteral("slot"), QStringLiteral("%1 (port %2)").arg(record.slot).arg(record.slotPosition)},
        {QStringLiteral("device"), record.device},
        {QStringLiteral("by-path"), record.byPath.isEmpty() ? QStringLiteral("-") : record.byPath},
        {QStringLiteral("adapter"), adapter},
        {QStringLiteral("speed"),
         record.lineSpeed ? QStringLiteral("%1 baud").arg(record.lineSpeed) : QStringLiteral("-")},
        {QStringLiteral("profile"), profile},
        {QStringLiteral("overrides"),
         record.overrides.isEmpty() ? QStringLiteral("-") : overridesText(record)},
        {QStringLiteral("tool"), record.toolVersion},
    };
}

// One row per register in stored order, with absent values shown as a dash.
QList<QStringList> registerTable(const ModuleRecord& record)
{
    QList<QStringList> rows{{QStringLiteral("register"), QStringLiteral("address"),
                             QStringLiteral("expected"), QStringLiteral("before"), QStringLiteral("after"),
                             QStringLiteral("attempts"), QStringLiteral("result")}};
    for (const RegisterEntry& entry : record.registers)
        rows.append({entry.name, addressText(entry.address), valueText(entry.expected),
                     valueText(entry.before), valueText(entry.after), QString::number(entry.attempts),
                     entry.result});
    return rows;
}

// The first heading names the grouping. Yield is shown as a percentage and times in milliseconds
// with one decimal.
QList<QStringList> summaryTable(const QList<SummaryRow>& rows, SummaryGrouping grouping)
{
    QList<QStringList> table{{groupingName(grouping), QStringLiteral("units"), QStringLiteral("passed"),
                              QStringLiteral("failed"), QStringLiteral("first-pass yield"),
                              QStringLiteral("median"), QStringLiteral("slowest")}};
    for (const SummaryRow& row : rows)
        table.append({row.group, QString::number(row.units), QString::number(row.passed),
                      QString::number(row.failed), percent(row.firstPassYield()), milliseconds(row.medianMs),
                      milliseconds(row.slowestMs)});
    return table;
}

// Keeps raw numbers, including the records and first_pass counts that the table leaves out, and
// the yield as a fraction.
QJsonArray summaryJson(const QList<SummaryRow>& rows)
{
    QJsonArray array;
    for (const SummaryRow& row : rows)
        array.append(QJsonObject{{QStringLiteral("group"), row.group},
                                 {QStringLiteral("records"), row.records},
                                 {QStringLiteral("units"), row.units},
                                 {QStringLiteral("passed"), row.passed},
                                 {QStringLiteral("failed"), row.failed},
                                 {QStringLiteral("first_pass"), row.firstPass},
                                 {QStringLiteral("first_pass_yield"), row.firstPassYield()},
                                 {QStringLiteral("median_ms"), row.medianMs},
                                 {QStringLiteral("slowest_ms"), row.slowestMs}});
    return array;
}

} // namespace ardenza::records

/*
 * Turns ModuleRecords into the forms in which they are shown: text tables for a list, for one
 * record's fields and for its registers, CSV with a heading row, and JSON written through
 * JsonText. writeRecord builds every JSON form, with or without registers, and listJson and
 * recordJson parse that text back into QJson values, so each form carries the same keys and
 * values. utcText gives the timestamps of JSON and CSV, and localText those of the tables, in the
 * zone the caller passes. Summary rows arrive already counted and are only laid out here.
 */
#include "records/model/RecordFormat.h"

#include "records/model/JsonText.h"
#include "records/store/RecordSchema.h"

#include <QDateTime>
#include <QJsonDocument>

namespace ardenza::records {
namespace {

QString milliseconds(double ms)
{
    // One decimal place, rounded: 12.345 becomes "12.3 ms".
    return QStringLiteral("%1 ms").arg(ms, 0, 'f', 1);
}

QString valueText(const std::optional<quint8>& value)
{
    // A value that was never read or is not known shows as "-".
    return value ? QString::number(*value) : QStringLiteral("-");
}

QString addressText(quint8 address)
{
    // Upper-case hex, padded to two digits: address 10 gives "0x0A" and 255 gives "0xFF".
    return QStringLiteral("0x") + QString::number(address, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

JsonText& valueOrNull(JsonText& json, const std::optional<quint8>& value)
{
    // A missing value is JSON null rather than 0, so an unread register stays apart from one read
    // as zero.
    return value ? json.number(qint64(*value)) : json.null();
}

// Keys in the order QJsonObject keeps them, so that the text is what
// QJsonDocument writes of the same values.
void writeRegisters(JsonText& json, const ModuleRecord& record)
{
    // Each register is one object; a record without registers gets an empty array here, not null.
    json.beginArray();
    for (const RegisterEntry& entry : record.registers) {
        // The address goes out as text such as "0x0A", not as a number.
        json.beginObject().key(QLatin1StringView("address")).text(addressText(entry.address));
        valueOrNull(json.key(QLatin1StringView("after")), entry.after);
        json.key(QLatin1StringView("attempts")).number(qint64(entry.attempts));
        valueOrNull(json.key(QLatin1StringView("before")), entry.before);
        valueOrNull(json.key(QLatin1StringView("expected")), entry.expected);
        json.key(QLatin1StringView("name")).text(entry.name);
        json.key(QLatin1StringView("result")).text(entry.result).endObject();
    }
    json.endArray();
}

void writeRecord(JsonText& json, const ModuleRecord& record, bool withRegisters)
{
    // Every key below follows the alphabetical order, so a new key must go in its sorted place, or
    // the text stops matching what QJsonDocument writes.
    json.beginObject().key(QLatin1StringView("adapter"));
    // An adapter is known by its USB identity, or by the driver the opening found.
    if (record.adapterVendorId.isEmpty() && record.adapterDriver.isEmpty()) {
        json.null();
    } else {
        json.beginObject().key(QLatin1StringView("driver")).text(record.adapterDriver);
        json.key(QLatin1StringView("latency_timer_ms"));
        // An adapter known only by its driver still writes vid, pid and serial, as empty strings.
        record.latencyTimerMs ? json.number(qint64(*record.latencyTimerMs)) : json.null();
        json.key(QLatin1StringView("pid")).text(record.adapterProductId);
        json.key(QLatin1StringView("serial")).text(record.adapterSerial);
        json.key(QLatin1StringView("vid")).text(record.adapterVendorId).endObject();
    }
    json.key(QLatin1StringView("by_path")).text(record.byPath);
    json.key(QLatin1StringView("device")).text(record.device);
    // A double in its shortest text: 12.5 stays 12.5, and 12.0 is written 12.
    json.key(QLatin1StringView("duration_ms")).number(record.durationMs);
    json.key(QLatin1StringView("exit_code")).number(qint64(record.exitCode));
    json.key(QLatin1StringView("line_speed"));
    // A line speed of 0 means unknown and is written as null.
    record.lineSpeed ? json.number(qint64(record.lineSpeed)) : json.null();
    json.key(QLatin1StringView("message")).text(record.message);
    json.key(QLatin1StringView("operator")).text(record.operatorName);
    json.key(QLatin1StringView("overrides")).beginArray();
    for (const QString& override : record.overrides)
        json.text(override);
    // The overrides are always an array, empty when none were given, in the order given.
    json.endArray().key(QLatin1StringView("profile"));
    // A profile counts when either its path or its digest is set; a job without one gets null.
    if (record.profilePath.isEmpty() && record.profileSha256.isEmpty())
        json.null();
    else
        json.beginObject()
            .key(QLatin1StringView("path"))
            .text(record.profilePath)
            .key(QLatin1StringView("sha256"))
            .text(record.profileSha256)
            .endObject();
    json.key(QLatin1StringView("record_id")).text(schema::idText(record.id));
    // Left out entirely for lists; placed between record_id and run_id to keep the key order.
    if (withRegisters)
        writeRegisters(json.key(QLatin1StringView("registers")), record);
    json.key(QLatin1StringView("run_id")).text(schema::idText(record.runId));
    json.key(QLatin1StringView("slot")).text(record.slot);
    json.key(QLatin1StringView("slot_position")).number(qint64(record.slotPosition));
    // Through utcText, so 0 becomes "1970-01-01T00:00:00.000Z".
    json.key(QLatin1StringView("started")).text(utcText(record.startedMs));
    json.key(QLatin1StringView("station")).text(record.station);
    json.key(QLatin1StringView("status")).text(statusName(record.status));
    json.key(QLatin1StringView("tool_version")).text(record.toolVersion);
    json.key(QLatin1StringView("trial")).boolean(record.trial);
    json.key(QLatin1StringView("unit_id")).text(record.unitId);
    json.key(QLatin1StringView("void"));
    // A voided record gets its time, user and reason; any other gets null.
    if (record.voided)
        json.beginObject()
            .key(QLatin1StringView("at"))
            .text(utcText(record.voided->atMs))
            .key(QLatin1StringView("by"))
            .text(record.voided->by)
            .key(QLatin1StringView("reason"))
            .text(record.voided->reason)
            .endObject();
    else
        json.null();
    json.endObject();
}

// How a list's status says a record counts in no summary.
QString statusText(const ModuleRecord& record)
{
    // For example, a passed trial record that was later voided shows "passed, trial, void".
    return statusName(record.status) + (record.trial ? QStringLiteral(", trial") : QString()) +
           (record.voided ? QStringLiteral(", void") : QString());
}

QString overridesText(const ModuleRecord& record)
{
    // Joined with "; ", so ["A=1", "B=2"] gives "A=1; B=2"; no overrides give an empty string.
    return record.overrides.join(QLatin1String("; "));
}

QString percent(double fraction)
{
    // A fraction goes in, one decimal comes out: 0.9567 gives "95.7 %".
    return QStringLiteral("%1 %").arg(fraction * 100, 0, 'f', 1);
}

// A cell that a spreadsheet would take for a formula gets a leading
// apostrophe, the usual guard against formulas smuggled in through data.
QString csvCell(QString text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // For example, "=SUM(A1)" becomes "'=SUM(A1)". The check runs before the quoting, so the
    // apostrophe ends up inside any quotes.
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        text.prepend(QLatin1Char('\''));
    // A cell holding a comma, a quote or a line break is wrapped in quotes with its inner quotes
    // doubled: a"b becomes "a""b".
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    return text;
}

// One heading with the function that makes its cell; csvHeading and csvRows walk the same table,
// so the headings and the cells stay in step.
struct CsvColumn {
    const char* heading;
    QString (*cell)(const ModuleRecord&);
};

// The order here is the column order. Absent optional values give empty cells rather than the "-"
// of the text tables.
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
    {"trial",
     [](const ModuleRecord& r) { return r.trial ? QStringLiteral("true") : QStringLiteral("false"); }},
    {"voided_utc", [](const ModuleRecord& r) { return r.voided ? utcText(r.voided->atMs) : QString(); }},
    {"voided_by", [](const ModuleRecord& r) { return r.voided ? r.voided->by : QString(); }},
    {"void_reason", [](const ModuleRecord& r) { return r.voided ? r.voided->reason : QString(); }},
});

} // namespace

// Gives a fixed 24-character UTC form with milliseconds, such as "2024-01-31T08:05:09.042Z",
// matching Qt's ISO form for the same instant.
QString utcText(qint64 ms)
{
    // The calendar worked out by hand for the years records have: Qt's
    // formatting was most of the time a page of records took to write.
    constexpr qint64 DayMs = 86400000;
    constexpr qint64 FirstMs = -62135596800000; // 0001-01-01
    constexpr qint64 EndMs = 253402300800000;   // 10000-01-01
    // Outside the years 0001 to 9999 the year no longer fits four digits, so Qt writes these.
    if (ms < FirstMs || ms >= EndMs)
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
    // Division that rounds down, so instants before 1970 land on the day before: ms = -1 gives
    // days = -1 and ofDay = 86399999, which is 23:59:59.999.
    const qint64 days = ms >= 0 ? ms / DayMs : (ms - DayMs + 1) / DayMs;
    const qint64 ofDay = ms - days * DayMs;
    // Days to a civil date, from March on, in eras of 400 years.
    const qint64 z = days + 719468;
    // The era rounds down in the same way for negative z.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, so February ends the counted year and its leap day needs no
    // special case.
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    // Shifted months 0 to 9 are March to December; 10 and 11 are January and February.
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // January and February belong to the next calendar year, because the counted year began in
    // March.
    const int year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    char16_t text[24];
    // Writes the value's last digits right to left into a fixed width, padding with zeros: put(5,
    // 3, 2) writes "03".
    const auto put = [&text](int at, int value, int digits) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10)
            text[i] = char16_t(u'0' + value % 10);
    };
    put(0, year, 4);
    text[4] = u'-';
    put(5, month, 2);
    text[7] = u'-';
    put(8, day, 2);
    text[10] = u'T';
    put(11, int(ofDay / 3600000), 2);
    text[13] = u':';
    put(14, int(ofDay / 60000 % 60), 2);
    text[16] = u':';
    put(17, int(ofDay / 1000 % 60), 2);
    text[19] = u'.';
    put(20, int(ofDay % 1000), 3);
    text[23] = u'Z';
    // Exactly the 24 characters filled above; the buffer has no terminator.
    return QString(reinterpret_cast<const QChar*>(text), 24);
}

QString localText(qint64 ms, const QTimeZone& zone)
{
    // Local time to the second, with no zone shown; the caller picks the zone.
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QList<QStringList> listTable(const QList<ModuleRecord>& records, const QTimeZone& zone)
{
    // A heading row, then one row per record in the order given.
    QList<QStringList> rows{{QStringLiteral("started"), QStringLiteral("station"), QStringLiteral("operator"),
                             QStringLiteral("slot"), QStringLiteral("unit"), QStringLiteral("status"),
                             QStringLiteral("time"), QStringLiteral("record")}};
    for (const ModuleRecord& record : records)
        rows.append({localText(record.startedMs, zone), record.station, record.operatorName, record.slot,
                     record.unitId.isEmpty() ? QStringLiteral("-") : record.unitId, statusText(record),
                     milliseconds(record.durationMs), schema::idText(record.id)});
    return rows;
}

QByteArray listCsv(const QList<ModuleRecord>& records)
{
    // Both lines end in CR LF, and the text is UTF-8.
    return csvHeading() + csvRows(records);
}

QByteArray csvHeading()
{
    QStringList headings;
    for (const CsvColumn& column : csvColumns)
        headings.append(QLatin1String(column.heading));
    return (headings.join(QLatin1Char(',')) + QLatin1String("\r\n")).toUtf8();
}

QByteArray csvRows(const QList<ModuleRecord>& records)
{
    // Every row ends in CR LF, the last one too; no records give empty bytes, with no heading.
    QString text;
    for (const ModuleRecord& record : records) {
        QStringList cells;
        for (const CsvColumn& column : csvColumns)
            cells.append(csvCell(column.cell(record)));
        text += cells.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return text.toUtf8();
}

void writeListJson(JsonText& json, const QList<ModuleRecord>& records)
{
    // List entries leave out the registers, as listedRecordJson does.
    json.beginArray();
    for (const ModuleRecord& record : records)
        writeRecord(json, record, false);
    json.endArray();
}

QByteArray listedRecordJson(const ModuleRecord& record)
{
    JsonText json(1024); // more than most records take: written without growing
    writeRecord(json, record, false);
    QByteArray bytes = json.bytes();
    bytes.squeeze(); // a board keeps thousands
    return bytes;
}

void writeRecordJson(JsonText& json, const ModuleRecord& record)
{
    // The one JSON form that includes the registers.
    writeRecord(json, record, true);
}

QJsonArray listJson(const QList<ModuleRecord>& records)
{
    // Written as text and then parsed, so the QJson values hold exactly what the bytes say.
    JsonText json;
    writeListJson(json, records);
    return QJsonDocument::fromJson(json.bytes()).array();
}

QJsonObject recordJson(const ModuleRecord& record)
{
    JsonText json;
    writeRecordJson(json, record);
    return QJsonDocument::fromJson(json.bytes()).object();
}

QList<QStringList> recordFields(const ModuleRecord& record, const QTimeZone& zone)
{
    // Without a vendor id the adapter shows "-". A known driver is added either way, so a
    // driver-only adapter reads "- (ftdi_sio)", and a full one reads like "1234:5678 S1 (ftdi_sio,
    // latency timer 16 ms)".
    QString adapter = record.adapterVendorId.isEmpty()
                          ? QStringLiteral("-")
                          : QStringLiteral("%1:%2 %3")
                                .arg(record.adapterVendorId, record.adapterProductId, record.adapterSerial);
    if (!record.adapterDriver.isEmpty())
        adapter += record.latencyTimerMs ? QStringLiteral(" (%1, latency timer %2 ms)")
                                               .arg(record.adapterDriver)
                                               .arg(*record.latencyTimerMs)
                                         : QStringLiteral(" (%1)").arg(record.adapterDriver);
    // Only the path decides: a digest without a path still shows "-", although the JSON would
    // write an object.
    const QString profile = record.profilePath.isEmpty()
                                ? QStringLiteral("-")
                                : QStringLiteral("%1 (%2)").arg(record.profilePath, record.profileSha256);
    // Label and value pairs in the order they are shown; empty message, unit, by-path and
    // overrides show "-".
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
        {QStringLiteral("trial"),
         record.trial ? QStringLiteral("yes: counted in no summary") : QStringLiteral("no")},
        {QStringLiteral("void"), record.voided ? QStringLiteral("since %1, by %2: %3")
                                                     .arg(localText(record.voided->atMs, zone),
                                                          record.voided->by, record.voided->reason)
                                               : QStringLiteral("no")},
    };
}

QList<QStringList> registerTable(const ModuleRecord& record)
{
    // A heading row, then one row per register in stored order; values that were never read show
    // "-".
    QList<QStringList> rows{{QStringLiteral("register"), QStringLiteral("address"),
                             QStringLiteral("expected"), QStringLiteral("before"), QStringLiteral("after"),
                             QStringLiteral("attempts"), QStringLiteral("result")}};
    for (const RegisterEntry& entry : record.registers)
        rows.append({entry.name, addressText(entry.address), valueText(entry.expected),
                     valueText(entry.before), valueText(entry.after), QString::number(entry.attempts),
                     entry.result});
    return rows;
}

QList<QStringList> summaryTable(const QList<SummaryRow>& rows, SummaryGrouping grouping)
{
    // The first column is headed by the grouping's name; the yield is shown as a percentage and
    // the times in ms.
    QList<QStringList> table{{groupingName(grouping), QStringLiteral("units"), QStringLiteral("passed"),
                              QStringLiteral("failed"), QStringLiteral("first-pass yield"),
                              QStringLiteral("median"), QStringLiteral("slowest")}};
    for (const SummaryRow& row : rows)
        table.append({row.group, QString::number(row.units), QString::number(row.passed),
                      QString::number(row.failed), percent(row.firstPassYield()), milliseconds(row.medianMs),
                      milliseconds(row.slowestMs)});
    return table;
}

QJsonArray summaryJson(const QList<SummaryRow>& rows)
{
    // Built from QJsonObject, which keeps its keys sorted whatever order they are given in. Unlike
    // the table, it also carries the records and first_pass counts.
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

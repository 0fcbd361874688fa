#pragma once

#include "records/model/JsonText.h"
#include "records/model/ModuleRecord.h"
#include "records/model/RecordSummary.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTimeZone>

// Records as people and programs read them. Tables come as rows of cells
// (the first row the heading) for the caller to align; their times are in
// the zone given. CSV and JSON carry UTC times in ISO 8601.
namespace ardenza::records {

QList<QStringList> listTable(const QList<ModuleRecord>& records, const QTimeZone& zone);
// RFC 4180: a heading row, CRLF line ends, quotes where a cell needs them.
QByteArray listCsv(const QList<ModuleRecord>& records);
// The same in parts, for a list written in pieces: the heading row, and rows.
QByteArray csvHeading();
QByteArray csvRows(const QList<ModuleRecord>& records);
QJsonArray listJson(const QList<ModuleRecord>& records); // without registers
// The same as compact JSON text, written straight into json.
void writeListJson(JsonText& json, const QList<ModuleRecord>& records);
// One record as a list writes it, for a writer that keeps it to write again.
QByteArray listedRecordJson(const ModuleRecord& record);

// One record: its fields as name and value, then its registers.
QList<QStringList> recordFields(const ModuleRecord& record, const QTimeZone& zone);
QList<QStringList> registerTable(const ModuleRecord& record);
QJsonObject recordJson(const ModuleRecord& record); // with its registers
void writeRecordJson(JsonText& json, const ModuleRecord& record);

QList<QStringList> summaryTable(const QList<SummaryRow>& rows, SummaryGrouping grouping);
QJsonArray summaryJson(const QList<SummaryRow>& rows);

QString utcText(qint64 ms);                          // 2026-12-16T08:30:00.125Z
QString localText(qint64 ms, const QTimeZone& zone); // 2026-12-16 09:30:00

} // namespace ardenza::records

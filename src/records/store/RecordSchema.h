#pragma once

#include "records/model/ModuleRecord.h"
#include "records/store/SqlDialect.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

class QSqlQuery;
class QSqlRecord;

// The tables, and how a record's fields map onto their columns: the one
// place that knows both.
namespace ardenza::records::schema {

// The version these tables are. A store keeps the version it is at and the
// oldest version that may still write it (writable_from; a store made
// before it kept one: its own version). A program writes a store whose
// writable_from is its version or older, newer stores too, brings an older
// store up to its own version in place, and refuses the others.
constexpr int Version = 4;
// The oldest version that may write tables of this version. Version 3 adds
// the retests, which the store keeps itself (triggers), whoever writes;
// version 4 trial records (a column older writers leave at its default,
// not trial) and void ones (a table of their own).
constexpr int WritableFrom = 2;

inline const QString VersionTable = QStringLiteral("ardenza_schema");
inline const QString RecordTable = QStringLiteral("ardenza_records");
inline const QString RegisterTable = QStringLiteral("ardenza_registers");
// The records whose unit has an earlier record: record_id and started_ms,
// so that a summary of a time finds them by the time, not unit by unit.
inline const QString RetestTable = QStringLiteral("ardenza_retests");
// The records of units with more than one record: record_id and
// started_ms. The others are each their unit's only one.
inline const QString RepeatTable = QStringLiteral("ardenza_repeats");
// Who voided which record, when and why: record_id, voided_by, voided_ms, reason.
inline const QString VoidTable = QStringLiteral("ardenza_voids");

// The columns that statements beyond a record's own name.
namespace column {
inline constexpr char Id[] = "id";
inline constexpr char RunId[] = "run_id";
inline constexpr char Station[] = "station";
inline constexpr char Slot[] = "slot";
inline constexpr char UnitId[] = "unit_id";
inline constexpr char ProfilePath[] = "profile_path";
inline constexpr char ProfileSha256[] = "profile_sha256";
inline constexpr char StartedMs[] = "started_ms";
inline constexpr char DurationMs[] = "duration_ms";
inline constexpr char Status[] = "status";
inline constexpr char Trial[] = "trial";
inline constexpr char RecordId[] = "record_id"; // a register's record
inline constexpr char Position[] = "position";  // a register's place in its record
inline constexpr char Version[] = "version";    // of the schema
inline constexpr char WritableFrom[] = "writable_from";
} // namespace column

// Tables and indexes of this version, each made only where it is missing:
// what the upgrade steps (SchemaSteps.h) leave.
QStringList creationStatements(const SqlDialect& dialect);
// Gives the version and writable_from (a store without one: its version), or no row.
QString versionQuery(bool keepsWritableFrom = true);
QString versionInsertion(); // bound values: Version, WritableFrom
QString versionUpdate();    // bound values: the version and writable_from the store is at now
// For the version table of a program that kept no writable_from; its row
// reads as its own version until a step sets one.
QString writableFromAddition();

// Who voided which record.
QStringList voidTracking();
// A table of record ids with their starts, as the retests and the repeats are kept.
QStringList recordListTable(const QString& table);
// A trigger that keeps the retests: it fires after the event on the table,
// for the unit the expression gives, when the unit is not empty.
struct RetestTrigger {
    const char* name; // the trigger is RetestTable_on_name
    const char* event;
    QString table;
    QString unit;
    QString body;
};
// The trigger, made again over an older one of its name.
QStringList triggerCreation(const SqlDialect& dialect, const RetestTrigger& trigger);
// This version's triggers that keep the retests and the repeats on every
// insert, removal and void of a record.
QStringList retestTriggerCreation(const SqlDialect& dialect);
// Every record already stored that is a retest, into the retests; for
// tables that had none.
QString retestMarking();
// The same of the repeats.
QString repeatMarking();
// The triggers that keep the retests, for a program that fills a store
// with SQL of its own: made again by creationStatements.
QStringList retestTriggerRemovals(const SqlDialect& dialect);

// "r.id, r.run_id, ...": every column of a record.
QString recordColumns(const QString& alias);
QString registerColumns(); // every column of a register but its record and position

// Adds nothing for an id the store holds already; count records at once
// take count times recordValues.
QString recordInsertion(qsizetype count = 1);
QVariantList recordValues(const ModuleRecord& record);
// All the record's registers in one statement; nothing for a record without any.
QString registerInsertion(qsizetype count);
QVariantList registerValues(const ModuleRecord& record);
// PostgreSQL: the record and its registers in one statement that tells
// the channel of the record when it was not stored before; bound values
// recordValues then registerValues. It stores nothing unless the store's
// writable_from is Version or older, and gives one row: the store's version
// and writable_from as versionQuery does. (Its registers then break their
// key's reference to the record, and the statement fails.)
QString recordWithRegistersInsertion(qsizetype registerCount, const QString& channel);
// Voids the record unless it is void already (or missing: no row changes);
// bound values: voidValues, then the id.
QString voidInsertion();
QVariantList voidValues(const VoidMark& mark);
// " LEFT JOIN ardenza_voids v ON ...": each record's void, if any, as v.
QString voidJoin(const QString& recordAlias);
QString voidColumns();     // "v.voided_by, ...": NULL for a record that is not void
QString notVoidSql();      // true for a record that is not
QString registerRemoval(); // one bound value: the record's id
QString recordRemoval();   // one bound value: the record's id

// A record, without its registers, from the current row of a query that
// selects recordColumns and voidColumns, read by the columns' names; where
// they are is looked up at the first row.
class RecordReader {
public:
    ModuleRecord read(const QSqlQuery& row);
    QString idText(const QSqlQuery& row); // the id alone, as the store keeps it

private:
    QList<int> positions_;
    QList<int> voidPositions_;
};

// A register from the current row of a query that selects registerColumns.
class RegisterReader {
public:
    RegisterEntry read(const QSqlQuery& row);

private:
    QList<int> positions_;
};

QString idText(const QUuid& id);
// A text as it is bound: Qt would bind a null QString as NULL, but an empty text is ''.
QVariant textValue(const QString& text); // how ids are kept: lower case, without braces

} // namespace ardenza::records::schema

#pragma once

#include "records/connection/StoreLocation.h"
#include "records/model/ModuleRecord.h"
#include "records/model/RecordSummary.h"
#include "records/query/RecordFilter.h"
#include "records/store/SqlDialect.h"
#include "records/store/StatementLimit.h"
#include "records/store/StoreError.h"
#include "records/store/ZoneOffsets.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

class QSqlDatabase;
class QSqlQuery;

// One connection to one store, used from the thread that made the object.
// It makes its tables on first use and refuses, without writing, a file
// that is not a database or a store of a schema this program may not write
// (schema::WritableFrom). Every record goes in as one transaction, which
// reads the store's version as it writes: a store raised to a version this
// program may not write refuses the next record.
namespace ardenza::records {

namespace schema {
class RecordReader;
struct Step;
} // namespace schema

// A row of a list, read only as far as its reader asks.
class ListedRow {
public:
    ListedRow(const QSqlQuery& row, schema::RecordReader& reader) : row_(row), reader_(reader) {}
    QString idText() const;
    ModuleRecord record() const; // without its registers

private:
    const QSqlQuery& row_;
    schema::RecordReader& reader_;
};

// What a void did to one record.
enum class VoidOutcome { Voided, AlreadyVoid, Missing };

class RecordStore {
public:
    explicit RecordStore(StoreLocation location);
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // A PostgreSQL store tells whoever listens on this channel of each record
    // stored or voided, with the record's id, when its transaction commits.
    static inline const QString InsertChannel = QStringLiteral("ardenza_records");

    const StoreLocation& location() const { return location_; }

    // Each statement is ended once it has run this long (zero, as it starts:
    // never), failing with StoreError::overTime; from the next opening on.
    void setStatementLimit(std::chrono::milliseconds limit) { statementLimit_.setLimit(limit); }

    // Every call below opens the store when it is not open; this one only
    // opens, for a program that wants to know before it starts.
    bool open(StoreError* error);

    // True when the record is in the store afterwards: stored now, or
    // before (a record sent twice is stored once).
    bool insert(const ModuleRecord& record, StoreError* error);
    // True when no record has the id afterwards.
    bool remove(const QUuid& id, StoreError* error);
    // Marks the records void, all in one transaction, each id's outcome in
    // order: none when one is missing; one void already keeps its first mark.
    std::optional<QList<VoidOutcome>> voidRecords(const QList<QUuid>& ids, const VoidMark& mark,
                                                  StoreError* error);

    // Without their registers, oldest first; with a limit, the newest that many.
    std::optional<QList<ModuleRecord>> list(const RecordFilter& filter, StoreError* error);
    // The same records, each as form makes it of its row: a caller that
    // knows a record by its id reads no more of it. Read from the oldest, a
    // limit keeps the oldest that many: the next piece of a long list is
    // the one after the last piece's last record.
    template <typename Form>
    std::optional<QList<Form>> listAs(const RecordFilter& filter,
                                      const std::function<Form(const ListedRow&)>& form, StoreError* error,
                                      ListFrom from = ListFrom::Newest);
    // With its registers. Nothing when no record has the id (error's
    // message stays empty) or on an error.
    std::optional<ModuleRecord> record(const QUuid& id, StoreError* error);
    // The ids that begin with this text, taken literally, in their order; at
    // most limit of them.
    std::optional<QList<QUuid>> recordIdsStartingWith(const QString& prefix, int limit, StoreError* error);
    // A row a group, in the order of the groups' names (hours and days in
    // time order), hours and days those of the zone; the limit does not apply.
    std::optional<QList<SummaryRow>> summary(const RecordFilter& filter, SummaryGrouping grouping,
                                             const QTimeZone& zone, StoreError* error);
    // The stations of the records the filter chooses, trial and void ones among them.
    std::optional<QStringList> stations(const RecordFilter& filter, StoreError* error);

    // The earliest start among the records with these ids, as the insert
    // channel tells them; none when none of them is stored. False on an error.
    bool earliestStartOf(const QStringList& ids, std::optional<qint64>* earliest, StoreError* error);
    // SQLite: the earliest start among the records stored or voided since
    // the mark, which it moves past them; a mark not yet set is only set.
    // The program never removes a record or a void, so row numbers only
    // grow. False on an error.
    bool earliestStartSince(std::optional<StoredMark>* mark, std::optional<qint64>* earliest,
                            StoreError* error);

    // Lets go of the file or server; the next call opens it again.
    void close();

private:
    QSqlDatabase database() const;
    bool connect(StoreError* error);
    struct StoredVersion {
        int version = 0;      // 0: no tables yet
        int writableFrom = 0; // the oldest version that may write it
        bool keepsWritableFrom = false;
    };
    bool checkSchema(StoreError* error);
    std::optional<StoredVersion> storedVersion(StoreError* error);
    // False, refused with both versions named, for a store this program may not write.
    bool writable(const StoredVersion& stored, StoreError* error) const;
    // The same, read now in the open transaction.
    bool writableNow(StoreError* error);
    bool createTables(StoreError* error);
    // Tables of an older version brought to this one a step at a time.
    bool migrate(const StoredVersion& stored, StoreError* error);
    bool addWritableFrom(StoreError* error);
    // One step in its transaction; refused with the version it was left at
    // when one of its statements fails.
    bool upgrade(const schema::Step& step, StoreError* error);
    // PostgreSQL: one round trip, through a statement the server keeps for
    // this connection only. Qt's own prepared statements are freed by the
    // driver, with a warning when the server has gone; the server frees
    // these with the connection.
    bool insertInOneStatement(const ModuleRecord& record, StoreError* error);
    // PostgreSQL: the record's id on the insert channel, at the commit.
    bool notifyChanged(QSqlQuery& query, const QUuid& id, StoreError* error);
    // Runs the statement on the open store; false with the error filled in.
    bool exec(QSqlQuery& query, const Statement& statement, StoreError* error);
    // The same with its values bound by the server on every store, for
    // values that come from outside.
    bool execBound(QSqlQuery& query, const Statement& statement, StoreError* error);
    // The zone's offsets over the records the filter may choose; nothing
    // when the store holds none.
    std::optional<ZoneOffsets> offsetsFor(const RecordFilter& filter, const QTimeZone& zone, bool* empty,
                                          StoreError* error);
    bool forEachRow(const Statement& statement, const std::function<void(const QSqlQuery&)>& take,
                    StoreError* error);
    // The filter's records, from the given end.
    bool forEachListed(const RecordFilter& filter, ListFrom from,
                       const std::function<void(const ListedRow&)>& take, StoreError* error);
    // Opens the store and does the work, again on a fresh connection when
    // an open one failed.
    bool attempt(const std::function<bool()>& work, StoreError* error);
    bool transact(const std::function<bool()>& work, StoreError* error);
    // A transaction that first takes the lock that making or changing the
    // tables takes, so that two programs do not do it at once.
    bool changeTables(const std::function<bool(QSqlQuery&)>& work, StoreError* error);
    bool fail(const QSqlQuery& query, StoreError* error);
    bool fail(StoreFailure failure, const QString& reason, StoreError* error) const;

    StoreLocation location_;
    const SqlDialect& dialect_;
    QString connectionName_;
    bool ready_ = false;             // open, with the tables checked
    QSet<QString> preparedOnServer_; // on this connection
    StatementLimit statementLimit_;
};

template <typename Form>
std::optional<QList<Form>> RecordStore::listAs(const RecordFilter& filter,
                                               const std::function<Form(const ListedRow&)>& form,
                                               StoreError* error, ListFrom from)
{
    QList<Form> forms;
    const bool done = attempt(
        [&] {
            forms.clear();
            return forEachListed(
                filter, from, [&](const ListedRow& row) { forms.append(form(row)); }, error);
        },
        error);
    if (!done)
        return std::nullopt;
    if (from == ListFrom::Newest)
        std::reverse(forms.begin(), forms.end());
    return forms;
}

} // namespace ardenza::records

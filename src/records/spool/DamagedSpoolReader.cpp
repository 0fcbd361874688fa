#include "records/spool/DamagedSpoolReader.h"

#include "records/store/RecordSchema.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <optional>

namespace ardenza::records {
namespace {

std::atomic<int> readerCount{0};

// The rows of one table that can be read, in rowid order. A scan stops at the
// first page SQLite cannot read; it picks up again at the first rowid beyond
// that a lookup still reads, up to the table's last rowid and at most
// MaximumGap rowids on. Without a last rowid (the pages down the table's
// right edge are unreadable) the walk ends at the first such page.
class TableWalk {
public:
    using Take = std::function<void(const QSqlQuery& row, qint64 rowid)>;

    // Rowids SQLite gave, from 1 on; more than this many in a row
    // unreadable ends the walk.
    static constexpr qint64 FirstRowid = 1;
    static constexpr qint64 MaximumGap = 1'000'000;

    // columns: read by take from the first on; the rowid follows them.
    TableWalk(const QSqlDatabase& db, const QString& table, const QString& columns)
        : db_(db), table_(table), columns_(columns)
    {
    }

    void walk(const Take& take)
    {
        const std::optional<qint64> last = lastRowid();
        qint64 from = FirstRowid;
        for (;;) {
            std::optional<qint64> lastRead;
            if (scan(from, take, lastRead))
                return;
            damaged_ = true;
            if (lastRead)
                breaks_.insert(*lastRead);
            // Nothing read: the row found to resume at failed when read again.
            const std::optional<qint64> next =
                last ? nextReadable(lastRead ? *lastRead + 1 : from + 1, *last) : std::nullopt;
            if (!next)
                return;
            from = *next;
        }
    }

    // Some rows could not be read.
    bool damaged() const { return damaged_; }
    // Reading stopped right after this rowid.
    bool brokeAfter(qint64 rowid) const { return breaks_.contains(rowid); }

private:
    // True when the scan from this rowid on read to the end; lastRead is the last rowid it read.
    bool scan(qint64 from, const Take& take, std::optional<qint64>& lastRead) const
    {
        QSqlQuery query(db_);
        query.setForwardOnly(true);
        if (!query.prepare(QStringLiteral("SELECT %1, rowid FROM %2 WHERE rowid >= ? ORDER BY rowid")
                               .arg(columns_, table_)))
            return false;
        query.addBindValue(from);
        if (!query.exec())
            return false;
        const int rowidColumn = query.record().count() - 1;
        while (query.next()) {
            lastRead = query.value(rowidColumn).toLongLong();
            take(query, *lastRead);
        }
        return !query.lastError().isValid();
    }

    std::optional<qint64> lastRowid() const
    {
        QSqlQuery query(db_);
        if (!query.exec(QStringLiteral("SELECT max(rowid) FROM %1").arg(table_)) || !query.next() ||
            query.isNull(0))
            return std::nullopt;
        return query.value(0).toLongLong();
    }

    // The first rowid from this one on, up to last, whose row can be read.
    // A lookup lands where its rowid belongs, so one beyond an unreadable
    // page reaches the next page.
    std::optional<qint64> nextReadable(qint64 from, qint64 last) const
    {
        QSqlQuery query(db_);
        query.setForwardOnly(true);
        if (!query.prepare(QStringLiteral("SELECT %1, rowid FROM %2 WHERE rowid >= ? ORDER BY rowid LIMIT 1")
                               .arg(columns_, table_)))
            return std::nullopt;
        const qint64 end = from + std::min(last - from, MaximumGap);
        for (qint64 rowid = from; rowid <= end; ++rowid) {
            query.bindValue(0, rowid);
            if (!query.exec())
                continue;
            if (query.next())
                return query.value(query.record().count() - 1).toLongLong();
            if (!query.lastError().isValid())
                return std::nullopt; // nothing from it on
        }
        return std::nullopt;
    }

    const QSqlDatabase& db_;
    QString table_;
    QString columns_;
    bool damaged_ = false;
    QSet<qint64> breaks_;
};

struct ReadRegister {
    int position = 0;
    qint64 rowid = 0;
    RegisterEntry entry;
};

// A record's registers are whole when their positions run from 0 without a
// gap and reading did not stop right after the last: a record's registers
// go in together, so their rowids follow each other.
bool whole(const QList<ReadRegister>& registers, const TableWalk& walk)
{
    if (registers.isEmpty())
        return !walk.damaged();
    for (qsizetype i = 0; i < registers.size(); ++i)
        if (registers[i].position != i)
            return false;
    return !walk.brokeAfter(registers.last().rowid);
}

class ReadOnlyConnection {
public:
    explicit ReadOnlyConnection(const QString& path)
        : name_(QStringLiteral("ardenza-damaged-spool-%1").arg(++readerCount))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // Else SQLite reads nothing of a file shorter than its header says.
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("PRAGMA writable_schema=ON"));
    }
    ~ReadOnlyConnection()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    ReadOnlyConnection(const ReadOnlyConnection&) = delete;
    ReadOnlyConnection& operator=(const ReadOnlyConnection&) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};

} // namespace

ReadableRecords readableRecords(const QString& path)
{
    const ReadOnlyConnection connection(path);
    const QSqlDatabase db = connection.database();
    ReadableRecords readable;
    if (!db.isOpen())
        return readable;

    QHash<QUuid, QList<ReadRegister>> registers;
    using namespace schema;
    TableWalk registerWalk(
        db, RegisterTable,
        QStringLiteral("%1, %2, %3")
            .arg(registerColumns(), QLatin1String(column::RecordId), QLatin1String(column::Position)));
    RegisterReader registerReader;
    registerWalk.walk([&](const QSqlQuery& row, qint64 rowid) {
        registers[QUuid(row.value(QLatin1String(column::RecordId)).toString())].append(
            {.position = row.value(QLatin1String(column::Position)).toInt(),
             .rowid = rowid,
             .entry = registerReader.read(row)});
    });

    QList<ModuleRecord> records;
    QSet<QUuid> seen;
    RecordReader recordReader;
    TableWalk(db, RecordTable, recordColumns(RecordTable)).walk([&](const QSqlQuery& row, qint64) {
        ModuleRecord record = recordReader.read(row);
        if (record.id.isNull() || seen.contains(record.id))
            return; // no id to forward it by
        seen.insert(record.id);
        QList<ReadRegister> own = registers.value(record.id);
        std::stable_sort(own.begin(), own.end(), [](const ReadRegister& a, const ReadRegister& b) {
            return a.position < b.position;
        });
        for (const ReadRegister& entry : own)
            record.registers.append(entry.entry);
        if (!whole(own, registerWalk)) {
            record.message = record.message.isEmpty()
                                 ? RegistersLostNote
                                 : record.message + QStringLiteral("; ") + RegistersLostNote;
            ++readable.registersLost;
        }
        records.append(std::move(record));
    });
    std::stable_sort(records.begin(), records.end(),
                     [](const ModuleRecord& a, const ModuleRecord& b) { return a.startedMs < b.startedMs; });
    readable.records = std::move(records);
    return readable;
}

} // namespace ardenza::records

/*
 * Watches the store through a read-only connection of its own and reports what it learns through
 * changed() and stored(). start() opens the connection once and starts the timer, and check() runs
 * on each tick, reopening a lost or not yet present store and probing it. A PostgreSQL connection
 * subscribes to the insert channel, whose notifications reach notified(); its probe only shows the
 * connection still lives, so news comes from notifications and from reconnecting. A SQLite file
 * sends nothing, so a changed data version is its news. connected_ and dataVersion_ carry what the
 * last probe found from one tick to the next.
 */
#include "board/RecordsWatcher.h"

#include "records/connection/StoreConnection.h"
#include "records/store/RecordStore.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>

#include <atomic>
#include <optional>

namespace ardenza::board {
namespace {

// Numbers each watcher's connection name: addDatabase with a name already in use replaces that
// connection, so two watchers sharing one name would take each other's.
std::atomic<int> watcherCount{0};

} // namespace

RecordsWatcher::RecordsWatcher(records::StoreLocation location, int checkIntervalMs, QObject* parent)
    : QObject(parent), location_(std::move(location)),
      connectionName_(QStringLiteral("ardenza-board-watch-%1").arg(++watcherCount))
{
    timer_.setInterval(checkIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, this, &RecordsWatcher::check);
}

RecordsWatcher::~RecordsWatcher()
{
    closeConnection();
    QSqlDatabase::removeDatabase(connectionName_);
}

void RecordsWatcher::start()
{
    // With no store kind the timer never starts, so check() never runs.
    if (location_.kind == records::StoreKind::None)
        return;
    if (openConnection()) {
        const std::optional<qint64> version = probe();
        connected_ = version.has_value();
        dataVersion_ = version.value_or(-1);
    }
    // The timer starts even when opening failed, so check() tries again each interval.
    timer_.start();
}

bool RecordsWatcher::openConnection()
{
    const bool postgres = location_.kind == records::StoreKind::Postgresql;
    // A missing file is not made: the board only reads.
    if (!postgres && !QFileInfo(location_.path).isFile())
        return false;
    QSqlDatabase db =
        QSqlDatabase::contains(connectionName_)
            ? QSqlDatabase::database(connectionName_, false)
            : QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"),
                                        connectionName_);
    if (postgres) {
        configurePostgres(db, location_, QStringLiteral("ardenza-board"));
    } else {
        db.setDatabaseName(location_.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    if (!db.open())
        return false;
    if (!postgres)
        return true;
    records::quietServerNotices(db);
    // openConnection() runs again after each loss; UniqueConnection keeps notified() from being
    // connected more than once, which would emit every signal twice.
    QObject::connect(db.driver(), &QSqlDriver::notification, this, &RecordsWatcher::notified,
                     Qt::UniqueConnection);
    if (db.driver()->subscribeToNotification(records::RecordStore::InsertChannel))
        return true;
    // Without the subscription the connection would look alive yet tell nothing, so it counts as
    // not opened and is tried again at the next check.
    db.close();
    return false;
}

std::optional<qint64> RecordsWatcher::probe()
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    // The driver closes a connection the server ended; a query on it would only warn.
    if (!db.isOpen())
        return std::nullopt;
    QSqlQuery query(db);
    const bool postgres = location_.kind == records::StoreKind::Postgresql;
    // PostgreSQL's answer carries no news; it only shows that the server still answers.
    if (!query.exec(postgres ? QStringLiteral("SELECT 1") : QStringLiteral("PRAGMA data_version")) ||
        !query.next())
        return std::nullopt;
    const qint64 value = query.value(0).toLongLong();
    query.finish(); // no read transaction left open to hold up a checkpoint
    return value;
}

void RecordsWatcher::closeConnection()
{
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::database(connectionName_, false).close();
    connected_ = false;
}

void RecordsWatcher::notified(const QString& channel, QSqlDriver::NotificationSource, const QVariant& payload)
{
    if (channel != records::RecordStore::InsertChannel)
        return;
    // An empty payload names no record, so only changed() can be told.
    if (payload.toString().isEmpty())
        emit changed();
    else
        emit stored(payload.toString());
}

void RecordsWatcher::check()
{
    // A fresh connection has missed what happened before it: notifications
    // sent while it was down, or a file that has just appeared.
    const bool fresh = !connected_;
    // A store that is still missing stays unconnected, so the next tick counts as fresh again.
    if (fresh && !openConnection())
        return;
    const std::optional<qint64> version = probe();
    if (!version) {
        closeConnection();
        return;
    }
    connected_ = true;
    // SQLite's data version changes when another connection commits.
    const bool news = fresh || (location_.kind == records::StoreKind::Sqlite && *version != dataVersion_);
    dataVersion_ = *version;
    if (news)
        emit changed();
}

} // namespace ardenza::board

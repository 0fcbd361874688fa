#pragma once

#include "records/connection/StoreLocation.h"

#include <QObject>
#include <QSqlDriver>
#include <QString>
#include <QTimer>

#include <optional>

// Tells when the store has records it did not have: PostgreSQL by
// LISTEN/NOTIFY on the store's insert channel (and a look every check
// interval that the listening connection still stands, catching up after it
// was lost), SQLite by asking the file's data version every check interval.
// Only reads; a store that is not there yet is looked for again at the next
// check. Used from the thread that made it.
namespace ardenza::board {

class RecordsWatcher : public QObject {
    Q_OBJECT
public:
    RecordsWatcher(records::StoreLocation location, int checkIntervalMs, QObject* parent = nullptr);
    ~RecordsWatcher() override;

    void start();

signals:
    // Records came; which ones is not known.
    void changed();
    // A record came: PostgreSQL tells its id.
    void stored(const QString& id);

private:
    void check();
    bool openConnection();
    std::optional<qint64>
    probe(); // SQLite's data version; 1 from PostgreSQL; nothing when the connection is gone
    void closeConnection();
    void notified(const QString& channel, QSqlDriver::NotificationSource, const QVariant& payload);

    records::StoreLocation location_;
    QString connectionName_;
    QTimer timer_;
    bool connected_ = false;
    qint64 dataVersion_ = -1;
};

} // namespace ardenza::board

#include "records/spool/SpoolSalvage.h"

#include "records/spool/DamagedSpoolReader.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace ardenza::records {
namespace {

// SQLite's companions of a database file in write-ahead-log mode.
const QString WalSuffix = QStringLiteral("-wal");
const QString SharedMemorySuffix = QStringLiteral("-shm");

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool hardLink(const QString& from, const QString& to)
{
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void removeDatabaseFiles(const QString& path)
{
    for (const QString& suffix : {QString(), WalSuffix, SharedMemorySuffix})
        QFile::remove(path + suffix);
}

// The damaged file under a second name beside it: spool-ID.sqlite is kept as
// spool-ID.damaged-20261217T020304Z.sqlite, with its log if it has one. A
// hard link, so that the file stays the very one that was damaged.
class SetAside {
public:
    explicit SetAside(const QString& path) : path_(path) {}

    bool link(SalvageReport& report)
    {
        const QFileInfo file(path_);
        const QString stem = file.path() + QStringLiteral("/") + file.completeBaseName() +
                             QStringLiteral(".damaged-") +
                             QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        for (int attempt = 1;; ++attempt) {
            report.setAsidePath = stem + (attempt > 1 ? QStringLiteral("-%1").arg(attempt) : QString()) +
                                  QStringLiteral(".") + file.suffix();
            if (hardLink(path_, report.setAsidePath))
                break;
            if (errno != EEXIST)
                return failed(report, report.setAsidePath);
        }
        linked_ = report.setAsidePath;
        keptLog_ = QFileInfo::exists(path_ + WalSuffix);
        if (keptLog_ && !hardLink(path_ + WalSuffix, linked_ + WalSuffix))
            return failed(report, linked_ + WalSuffix);
        return true;
    }

    // SQLite's reading leaves a log and its index beside the second name;
    // they hold nothing of the damaged file unless its own log was kept there.
    void tidy() const
    {
        QFile::remove(linked_ + SharedMemorySuffix);
        if (!keptLog_)
            QFile::remove(linked_ + WalSuffix);
    }

    // Only the second names go; the damaged file stays where it was.
    void undo()
    {
        if (linked_.isEmpty())
            return;
        QFile::remove(linked_ + WalSuffix);
        QFile::remove(linked_);
    }

private:
    bool failed(SalvageReport& report, const QString& target)
    {
        report.problem = QStringLiteral("the spool %1 is damaged and could not be set aside as %2: %3")
                             .arg(path_, target, systemReason());
        undo();
        report.setAsidePath.clear();
        return false;
    }

    QString path_;
    QString linked_;
    bool keptLog_ = false;
};

// A new spool at path with the records in it, to take the damaged one's
// place; nothing on failure.
bool makeSpool(const QString& path, const QString& damaged, const QList<ModuleRecord>& records,
               SalvageReport& report)
{
    removeDatabaseFiles(path); // a half-made one of an earlier run; its records are in the damaged file
    StoreError error;
    {
        RecordStore fresh(
            {.kind = StoreKind::Sqlite, .text = QStringLiteral("sqlite:") + path, .path = path});
        for (const ModuleRecord& record : records)
            if (!fresh.insert(record, &error))
                break;
        if (records.isEmpty())
            fresh.open(&error);
    } // closed: its log is folded into it
    if (error.message.isEmpty())
        return true;
    report.problem = QStringLiteral("the spool %1 is damaged and no new one could be made: %2")
                         .arg(damaged, error.message);
    removeDatabaseFiles(path);
    return false;
}

} // namespace

QString SalvageReport::text(const QString& spoolPath) const
{
    if (!problem.isEmpty())
        return problem;
    return QStringLiteral(
               "the spool %1 was damaged: %2 records could still be read from it and wait in a new "
               "spool%3; the damaged file is kept as %4")
        .arg(spoolPath)
        .arg(recovered)
        .arg(registersLost > 0 ? QStringLiteral(", %1 of them without all their registers").arg(registersLost)
                               : QString(),
             setAsidePath);
}

SalvageReport salvageSpool(RecordStore& spool)
{
    spool.close();
    const QString path = spool.location().path;
    SalvageReport report;
    SetAside setAside(path);
    if (!setAside.link(report))
        return report;
    const ReadableRecords readable = readableRecords(report.setAsidePath);
    setAside.tidy();
    const QString fresh = path + QStringLiteral(".new");
    if (!makeSpool(fresh, path, readable.records, report)) {
        setAside.undo();
        report.setAsidePath.clear();
        return report;
    }
    // The damaged file's log is kept beside its second name; left here it
    // would be read as the new spool's.
    QFile::remove(path + WalSuffix);
    QFile::remove(path + SharedMemorySuffix);
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0) {
        report.problem = QStringLiteral("the spool %1 is damaged, kept as %2, and could not be replaced: %3")
                             .arg(path, report.setAsidePath, systemReason());
        return report;
    }
    report.recovered = int(readable.records.size());
    report.registersLost = readable.registersLost;
    return report;
}

} // namespace ardenza::records

#include "BoardSamples.h"
#include "records/QuerySamples.h"

#include "board/RecordsView.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace ardenza::board;
using ardenza::records::ModuleRecord;
using ardenza::testing::Minute;
using ardenza::testing::QueryStartMs;

namespace {

QJsonObject jsonOf(const HttpReply& reply)
{
    return QJsonDocument::fromJson(reply.body).object();
}

// Every page of the list of limit records each, newest first, as they came.
QList<QByteArray> pagesOf(RecordsView& view, int limit)
{
    QList<QByteArray> pages;
    QString before;
    for (;;) {
        const HttpReply reply =
            view.list(QUrlQuery(QStringLiteral("limit=%1&before=%2").arg(limit).arg(before)));
        pages.append(reply.body);
        const QJsonObject list = jsonOf(reply);
        if (!list.value(QStringLiteral("more")).toBool())
            return pages;
        before = QString::fromLatin1(QUrl::toPercentEncoding(list.value(QStringLiteral("next")).toString()));
    }
}

QStringList unitsOf(const QJsonObject& list)
{
    QStringList units;
    for (const QJsonValue& record : list.value(QStringLiteral("records")).toArray())
        units.append(record.toObject().value(QStringLiteral("unit_id")).toString());
    return units;
}

} // namespace

class TestRecordsView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void list_pages_followTheStartIndexToTheOldest();
    void list_recordsWrittenBefore_pagesAsANewView();
    void summary_keptUntilTheStoreChanges();
    void summary_withoutSince_coversToday();
    void summary_tooLong_refusedWithTheMost();

private:
    std::unique_ptr<QTemporaryDir> folder_;
    ardenza::records::StoreLocation store_;
    std::unique_ptr<RecordsView> view_;
};

void TestRecordsView::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    store_ =
        ardenza::testing::storeAt(QStringLiteral("sqlite:") + folder_->filePath(QStringLiteral("r.sqlite")));
    ardenza::testing::storeRecords(store_, ardenza::testing::queryRecords());
    view_ = std::make_unique<RecordsView>(store_, QTimeZone::utc(), nullptr);
}

void TestRecordsView::list_pages_followTheStartIndexToTheOldest()
{
    // Units by start: A A B C C D - -, the last two without a unit.
    QStringList pages;
    QString before;
    for (int page = 0; page < 4; ++page) {
        const QJsonObject list = jsonOf(view_->list(QUrlQuery(QStringLiteral("limit=3&before=") + before)));
        pages.append(unitsOf(list).join(QLatin1Char(' ')));
        if (!list.value(QStringLiteral("more")).toBool()) {
            QVERIFY(list.value(QStringLiteral("next")).isNull());
            break;
        }
        before = QString::fromLatin1(QUrl::toPercentEncoding(list.value(QStringLiteral("next")).toString()));
    }
    QCOMPARE(pages, (QStringList{"D  ", "B C C", "A A"})); // each page oldest first
    QCOMPARE(view_->list(QUrlQuery(QStringLiteral("before=12,not-an-id"))).status, 400);
}

void TestRecordsView::list_recordsWrittenBefore_pagesAsANewView()
{
    pagesOf(*view_, 3); // every record written once
    ModuleRecord late = ardenza::testing::sampleRecord(62);
    late.startedMs = QueryStartMs + 5 * Minute; // between the records written
    ModuleRecord newest = ardenza::testing::sampleRecord(63);
    newest.startedMs = QueryStartMs + 500 * Minute;
    ardenza::testing::storeRecords(store_, {late, newest});
    view_->forget();
    const QList<QByteArray> pages = pagesOf(*view_, 3);
    QCOMPARE(pages.size(), 4);
    QCOMPARE(pages, pagesOf(*std::make_unique<RecordsView>(store_, QTimeZone::utc(), nullptr), 3));

    // What it wrote is what it sends again: a record it has sent is read by its id alone.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("behind"));
        db.setDatabaseName(store_.path);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("UPDATE ardenza_records SET message = 'changed behind'")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("behind"));
    view_->forget();
    QCOMPARE(pagesOf(*view_, 3), pages);
    QVERIFY(pagesOf(*std::make_unique<RecordsView>(store_, QTimeZone::utc(), nullptr), 3)
                .first()
                .contains("changed behind"));
}

void TestRecordsView::summary_keptUntilTheStoreChanges()
{
    const QUrlQuery question(QStringLiteral("by=day&since=2025-12-16T00:00:00Z&until=2025-12-18T00:00:00Z"));
    const QByteArray before = view_->summary(question).body;
    QVERIFY(before.contains("\"records\":7"));
    ModuleRecord late = ardenza::testing::sampleRecord(60);
    late.startedMs = QueryStartMs + 5 * Minute;
    ardenza::testing::storeRecords(store_, {late});
    QCOMPARE(view_->summary(question).body, before); // every page that asks now costs no query
    view_->forget();
    QVERIFY(view_->summary(question).body.contains("\"records\":8"));
}

void TestRecordsView::summary_withoutSince_coversToday()
{
    ModuleRecord now = ardenza::testing::sampleRecord(61);
    now.startedMs = QDateTime::currentMSecsSinceEpoch();
    ardenza::testing::storeRecords(store_, {now});
    const QJsonObject summary = jsonOf(view_->summary(QUrlQuery(QStringLiteral("by=hour"))));
    const QDateTime until =
        QDateTime::fromString(summary.value(QStringLiteral("until")).toString(), Qt::ISODateWithMs);
    QVERIFY(until.msecsTo(QDateTime::currentDateTimeUtc()) < 60000);
    QCOMPARE(summary.value(QStringLiteral("since")).toString(),
             until.date().startOfDay(Qt::UTC).toString(Qt::ISODateWithMs));
    const QJsonArray rows = summary.value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 1); // the samples of a year ago are not in it
    QCOMPARE(rows.at(0).toObject().value(QStringLiteral("records")).toInt(), 1);
}

void TestRecordsView::summary_tooLong_refusedWithTheMost()
{
    const HttpReply reply = view_->summary(
        QUrlQuery(QStringLiteral("by=hour&since=2025-11-01T00:00:00Z&until=2025-12-18T00:00:00Z")));
    QCOMPARE(reply.status, 400);
    QCOMPARE(jsonOf(reply).value(QStringLiteral("error")).toString(),
             QStringLiteral("since, until: a summary by hour covers at most 31 days"));
}

QTEST_GUILESS_MAIN(TestRecordsView)
#include "test_records_view.moc"

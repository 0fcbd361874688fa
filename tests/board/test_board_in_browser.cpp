/*
 * Drives a real browser, through the Browser helper, against a BoardServer that reads a
 * FixtureState and a SQLite records store, and checks what the page shows. initTestCase fills the
 * store with the query samples and starts the board and the browser once. The board, browser and
 * store are shared by every test, while init resets the fixture's station, profile and slot names
 * before each one. Tests change the fixture or the store, then wait with QTRY_COMPARE_WITH_TIMEOUT
 * until elements read by CSS selectors show the change. Records a test adds are removed at its end
 * by a scope guard or a removeRecord call, and some tests start extra BoardServer instances or
 * restart the shared one through startBoard.
 */
#include "BoardSamples.h"
#include "support/BoardClient.h"
#include "support/Browser.h"

#include "board/BoardServer.h"
#include "board/RecordsParameters.h"
#include "station/FixtureState.h"

#include "records/QuerySamples.h"
#include "records/model/RecordFormat.h"
#include "records/store/RecordSchema.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

using namespace ardenza::board;
using ardenza::station::FixtureState;
using namespace ardenza::testing;
using ardenza::records::RecordStore;
using ardenza::records::StoreError;
using ardenza::records::StoreLocation;

namespace {

// Generous: the page is waited for, never timed.
constexpr int PageTimeoutMs = 15000;

// Four slot names that init hands to the fixture; fixture slot k is 0-based and shows on tile k +
// 1, so SlotNames[0] is the name on tile(1).
const QStringList SlotNames{QStringLiteral("pci-0000:00:14.0-usb-0:1.1:1.0-port0"),
                            QStringLiteral("pci-0000:00:14.0-usb-0:1.2:1.0-port0"),
                            QStringLiteral("pci-0000:00:14.0-usb-0:1.3:1.0-port0"),
                            QStringLiteral("pci-0000:00:14.0-usb-0:1.4:1.0-port0")};

// Builds a selector for the tile whose data-slot is the 1-based position, followed by an optional
// descendant part. For example, tile(3, ".hint") gives [data-slot="3"] .hint. With no part, the
// trailing blank is ignored by the selector.
QString tile(int position, const char* part = "")
{
    return QStringLiteral("[data-slot=\"%1\"] %2").arg(position).arg(QLatin1String(part));
}

// A box of the page, {"left", "top", "right", "bottom"} in CSS pixels.
struct Box {
    // Edges as the page reports them; left/top are the smaller coordinates.
    double left, top, right, bottom;

    static Box of(const QJsonValue& value)
    {
        const QJsonObject box = value.toObject();
        return {box[u"left"].toDouble(), box[u"top"].toDouble(), box[u"right"].toDouble(),
                box[u"bottom"].toDouble()};
    }
    // Within half a pixel, for edges that fall between pixels.
    bool holds(const Box& other) const
    {
        constexpr double Slack = 0.5;
        // Each edge of other may pass this box by up to Slack. For example, a box whose right edge
        // is 100 holds one whose right edge is 100.4, but not one at 100.6.
        return other.left >= left - Slack && other.top >= top - Slack && other.right <= right + Slack &&
               other.bottom <= bottom + Slack;
    }
    bool overlaps(const Box& other) const
    {
        // The comparisons are strict, so two boxes that only share an edge do not overlap. One
        // tile's right edge may equal its neighbour's left edge.
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    QString text() const
    {
        // Used only in failure messages, to say where a tile or its words lie.
        return QStringLiteral("%1,%2 to %3,%4").arg(left).arg(top).arg(right).arg(bottom);
    }
};

// Records of the last hours at line-1, and one of line-2's, started before nowMs:
//   unit  station  minutes ago  status
//   P     line-1   50           passed
//   Q     line-1   40, 30       failed, passed
//   R, S  line-1   150, 140     passed
//   T     line-1   130          failed
//   U     line-2   20           passed
QList<ModuleRecord> recentRecords(qint64 nowMs)
{
    // One row of the table above.
    struct Recent {
        const char* unit;
        const char* station;
        int minutesAgo;
        RecordStatus status;
    };
    constexpr std::array<Recent, 7> recent{{{"P", "line-1", 50, RecordStatus::Passed},
                                            {"Q", "line-1", 40, RecordStatus::Failed},
                                            {"Q", "line-1", 30, RecordStatus::Passed},
                                            {"R", "line-1", 150, RecordStatus::Passed},
                                            {"S", "line-1", 140, RecordStatus::Passed},
                                            {"T", "line-1", 130, RecordStatus::Failed},
                                            {"U", "line-2", 20, RecordStatus::Passed}}};
    QList<ModuleRecord> records;
    for (const Recent& row : recent) {
        // Each row starts from its own sample, numbered 300 to 306 by position. Unit, station,
        // status and start are then overwritten.
        ModuleRecord record = sampleRecord(300 + int(records.size()));
        record.unitId = QLatin1String(row.unit);
        record.station = QLatin1String(row.station);
        record.status = row.status;
        // A row's start lies minutesAgo Minutes before nowMs. For example, P starts at nowMs - 50
        // * Minute, and the second Q row at nowMs - 30 * Minute.
        record.startedMs = nowMs - row.minutesAgo * Minute;
        records.append(record);
    }
    return records;
}

// Gone again even when a check fails, so later tests see the samples alone;
// records as they are at the end.
auto removedAtTheEnd(const StoreLocation& store, const QList<ModuleRecord>& records)
{
    // Captures both arguments by reference, so each must outlive the returned guard; callers keep
    // them as locals declared before it. Records appended to the list after the guard is made are
    // removed too, which the paging test relies on.
    return qScopeGuard([&store, &records] {
        for (const ModuleRecord& record : records)
            removeRecord(store, record.id);
    });
}

// The id text of sample n in the store's form, as the page writes it in a row's data-record
// attribute.
QString idOf(int n)
{
    return ardenza::records::schema::idText(sampleId(n));
}

// Ids whose text sorts as their numbers do: of two records started at the
// same moment, the list shows the higher number first.
QUuid pagingId(int n)
{
    // The last group is n in decimal, zero-padded to 12 digits. For example, n = 7 gives
    // 00000000-0000-4000-8000-000000000007, so for n below 10^12 the text order equals the numeric
    // order.
    return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

} // namespace

// QtTest runs the private slots in declared order, calling init before each test; helpers under
// private are not run as tests.
class TestBoardInBrowser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void tiles_goWaitingWritingPassed();
    void moduleOutAndNewIn_showOnTheTile();
    void failedModule_showsFailedWithItsReason();
    void counts_matchWhatFinished();
    void outsideText_showsAsText();
    void waitingWords_standInPlaceOfTheHint();
    // Rows of slot count and screen size for tiles_fitTheScreen.
    void tiles_fitTheScreen_data();
    void tiles_fitTheScreen();
    void otherMethods_get405FromThePage();
    void records_filterByStatus();
    void records_csvDownloadIsTheRecordsLibrarys();
    void records_registersOnDemand();
    void records_chartPerDay();
    void records_tablePerStation();
    void yields_todayAndTheLastHour_ofTheStationOrTheStore();
    void records_updateWhenAStationStoresOne();
    void records_findAUnitIdWithABlank();
    void records_olderRecordsGoOnWhereThePageEnded();
    void page_reconnectsAfterTheBoardRestarts();
    void page_showsWhyTheBoardRefusedItsEvents();
    void page_frozen_isDroppedWithinTheStallTime();
    void anotherSitesPage_isRefused();
    void screenshot();

private:
    void startBoard();
    void checkPicture(const QString& path, const QSize& size); // a PNG of that size
    void openPage(const QString& view = {});
    void showTheSamplesDays(); // in the records view's From and To

    // folder_ holds the SQLite store and the default screenshot path; downloads_ is the folder the
    // browser saves downloads into.
    QTemporaryDir folder_;
    QTemporaryDir downloads_;
    StoreLocation store_;
    // Declared before board_, so destruction, which runs in reverse order, ends board_ before the
    // fixture whose raw pointer the board holds.
    std::unique_ptr<FixtureState> fixture_;
    std::unique_ptr<BoardServer> board_;
    // Starts at 0 and then takes the port each start reports, so a startBoard after board_.reset()
    // asks for the same port and the open page can reconnect there.
    quint16 port_ = 0;
    Browser browser_;
};

void TestBoardInBrowser::startBoard()
{
    // The records interval of 200 ms and the UTC zone are handed to every shared board. The yields
    // test computes "today" in UTC to match.
    board_ = std::make_unique<BoardServer>(BoardSettings{.address = {.port = port_},
                                                         .fixture = fixture_.get(),
                                                         .records = store_,
                                                         .recordsIntervalMs = 200,
                                                         .zone = QTimeZone::utc()});
    QString error;
    // QVERIFY2 returns from this helper only: on a failure QtTest marks the test failed, but the
    // caller's next line still runs.
    QVERIFY2(board_->start(&error), qPrintable(error));
    // Kept for restarts and for EventClient::open in the refusal test.
    port_ = board_->address().port;
}

void TestBoardInBrowser::initTestCase()
{
    QVERIFY(folder_.isValid() && downloads_.isValid());
    QString problem;
    // The store is a SQLite file inside folder_, so it disappears with the temporary folder.
    store_ = *StoreLocation::parse(
        QStringLiteral("sqlite:") + folder_.filePath(QStringLiteral("records.sqlite")), &problem);
    // Each query sample is stored with its own call, before the board starts reading the store.
    for (const ModuleRecord& record : queryRecords())
        storeRecords(store_, {record});
    fixture_ = std::make_unique<FixtureState>();
    startBoard();
    // Downloads go to downloads_, where the CSV test reads them back.
    QVERIFY2(browser_.start(downloads_.path()), qPrintable(browser_.error()));
}

void TestBoardInBrowser::init()
{
    // Tests change the station, the profile and the slot names, and this puts back the values the
    // other tests expect.
    fixture_->setStation(QStringLiteral("line-1"));
    fixture_->setProfile(QStringLiteral("/srv/line.qcf"),
                         QStringLiteral("86fed6044d131e2411edc904c36d73d2f39116f3c16edf7204208ad41de0af8e"));
    fixture_->setSlots(SlotNames);
}

void TestBoardInBrowser::showTheSamplesDays()
{
    // The range covers the samples' days, so the records view's chart and station table show them
    // instead of today alone.
    browser_.fill(QStringLiteral("input[name=since]"), QStringLiteral("2025-12-15T12:00"));
    browser_.fill(QStringLiteral("input[name=until]"), QStringLiteral("2025-12-18T12:00"));
}

void TestBoardInBrowser::openPage(const QString& view)
{
    // view is appended to the board's URL, e.g. "#records" for the records view. The wait for
    // "Live" means the page's event connection is up before a test changes the fixture.
    browser_.open(board_->url().toString() + view);
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#connection")), QStringList{"Live"},
                              PageTimeoutMs);
}

void TestBoardInBrowser::tiles_goWaitingWritingPassed()
{
    openPage();
    // All four tiles begin as waiting, as init left four slots with nothing in them.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.attributes(QStringLiteral(".tile"), QStringLiteral("data-state")),
                              QStringList(4, QStringLiteral("waiting")), PageTimeoutMs);
    QCOMPARE(browser_.texts(tile(1, ".hint")), QStringList{"Put in a module"});
    QCOMPARE(browser_.texts(tile(1, ".slot-name")), QStringList{SlotNames[0]});

    QVERIFY(fixture_->moduleIn(0, QStringLiteral("U-100")));
    // Register 5 of 13 shows as text and as the progress element's aria-valuenow of 5.
    QVERIFY(fixture_->writing(0, 5, 13));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(tile(1, ".progress-text")), QStringList{"register 5 of 13"},
                              PageTimeoutMs);
    QCOMPARE(browser_.texts(tile(1, ".state-word")), QStringList{"Writing"});
    QCOMPARE(browser_.attributes(tile(1, ".progress"), QStringLiteral("aria-valuenow")), QStringList{"5"});
    QCOMPARE(browser_.texts(tile(1, ".unit-id")), QStringList{"U-100"});
    QCOMPARE(browser_.texts(tile(1, ".hint")), QStringList{"Leave the module in"});

    QVERIFY(fixture_->verifying(0));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(tile(1, ".state-word")), QStringList{"Verifying"},
                              PageTimeoutMs);

    // A duration of 1234 ms shows on the tile as "1.2 s". Only a prefix is compared, because the
    // time of day follows "at ".
    QVERIFY(fixture_->finished(0, RecordStatus::Passed, {}, 1234));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.attributes(tile(1), QStringLiteral("data-state")).value(0),
                              QStringLiteral("passed"), PageTimeoutMs);
    // A word and a symbol as well as the colour.
    QCOMPARE(browser_.texts(tile(1, ".state-word")), QStringList{"Passed"});
    QCOMPARE(browser_.count(tile(1, ".tile-state svg.state-icon")), 1);
    QCOMPARE(browser_.texts(tile(1, ".hint")), QStringList{"Take the module out"});
    const QString time = browser_.texts(tile(1, ".time")).value(0);
    QVERIFY2(time.startsWith(QStringLiteral("1.2 s · at ")), qPrintable(time));
    // Only tile 1 changed; the other three stay waiting.
    QCOMPARE(browser_.attributes(QStringLiteral(".tile"), QStringLiteral("data-state")),
             (QStringList{"passed", "waiting", "waiting", "waiting"}));
}

void TestBoardInBrowser::moduleOutAndNewIn_showOnTheTile()
{
    openPage();
    QVERIFY(fixture_->moduleIn(2, QStringLiteral("U-200")));
    QVERIFY(fixture_->finished(2, RecordStatus::Passed, {}, 900));
    // Fixture slot 2 is the third tile.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(tile(3, ".state-word")), QStringList{"Passed"}, PageTimeoutMs);

    // The two timings are logged, not asserted. Each one runs from the fixture call to the moment
    // a WebDriver poll sees the change, so it includes polling time.
    QElapsedTimer sinceOut;
    sinceOut.start();
    QVERIFY(fixture_->takenOut(2));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(tile(3, ".state-word")), QStringList{"Taken out"},
                              PageTimeoutMs);
    const qint64 outMs = sinceOut.elapsed();
    QCOMPARE(browser_.texts(tile(3, ".hint")), QStringList{"Put in the next module"});

    QElapsedTimer sinceIn;
    sinceIn.start();
    // A new unit in the same slot replaces the old one on the tile and shows as writing.
    QVERIFY(fixture_->moduleIn(2, QStringLiteral("U-201")));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(tile(3, ".unit-id")), QStringList{"U-201"}, PageTimeoutMs);
    QCOMPARE(browser_.texts(tile(3, ".state-word")), QStringList{"Writing"});
    qInfo("on the tile after: taken out %lld ms, new module %lld ms (asked through WebDriver)", outMs,
          sinceIn.elapsed());
}

void TestBoardInBrowser::failedModule_showsFailedWithItsReason()
{
    openPage();
    QVERIFY(fixture_->moduleIn(1, QStringLiteral("U-300")));
    QVERIFY(fixture_->writing(1, 3, 13));
    // The failure reason passed here must reach both the tile and the recent list word for word.
    QVERIFY(fixture_->finished(1, RecordStatus::Failed,
                               QStringLiteral("register 3 of 13: the module answered NAK"), 640));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.attributes(tile(2), QStringLiteral("data-state")),
                              QStringList{"failed"}, PageTimeoutMs);
    QCOMPARE(browser_.texts(tile(2, ".state-word")), QStringList{"Failed"});
    QCOMPARE(browser_.texts(tile(2, ".reason")), QStringList{"register 3 of 13: the module answered NAK"});
    // The recent list shows this record with a Failed badge and the same reason in its reason
    // cell.
    QCOMPARE(browser_.texts(QStringLiteral("#recent .badge")), QStringList{"Failed"});
    QCOMPARE(browser_.texts(QStringLiteral("#recent .reason-cell")),
             QStringList{"register 3 of 13: the module answered NAK"});
}

void TestBoardInBrowser::counts_matchWhatFinished()
{
    openPage();
    // Six results over four slots give four passed out of six finished. So #totals reads 4 passed,
    // 2 not, and 4/6 = 66.7 %, with Differs counted against the yield like Failed. Per tile: slot
    // 0 has 2 passed (100 %); slot 1 failed then passed, giving 1 and 1 (50 %); slot 2 differed (0
    // %); slot 3 passed once (100 %).
    const std::array<std::pair<int, RecordStatus>, 6> results{{{0, RecordStatus::Passed},
                                                               {0, RecordStatus::Passed},
                                                               {1, RecordStatus::Failed},
                                                               {2, RecordStatus::Differs},
                                                               {3, RecordStatus::Passed},
                                                               {1, RecordStatus::Passed}}};
    int n = 0;
    for (const auto& [slot, status] : results) {
        // ++n runs before use, so the units are C-1 to C-6 and the reasons "why 1" to "why 6".
        QVERIFY(fixture_->moduleIn(slot, QStringLiteral("C-%1").arg(++n)));
        QVERIFY(fixture_->finished(slot, status, QStringLiteral("why %1").arg(n), 1000));
    }
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#totals b")), (QStringList{"4", "2", "66.7 %"}),
                              PageTimeoutMs);
    QCOMPARE(browser_.texts(tile(1, ".tile-counts b")), (QStringList{"2", "0", "100 %"}));
    QCOMPARE(browser_.texts(tile(2, ".tile-counts b")), (QStringList{"1", "1", "50 %"}));
    QCOMPARE(browser_.texts(tile(3, ".tile-counts b")), (QStringList{"0", "1", "0 %"}));
    QCOMPARE(browser_.texts(tile(4, ".tile-counts b")), (QStringList{"1", "0", "100 %"}));
    // The recent list runs newest first, the reverse of the order above.
    QCOMPARE(browser_.texts(QStringLiteral("#recent .unit-id")),
             (QStringList{"C-6", "C-5", "C-4", "C-3", "C-2", "C-1"}));
}

void TestBoardInBrowser::outsideText_showsAsText()
{
    // Each value is markup that would become an element or run script if the page inserted it as
    // HTML rather than as text.
    const QString unit = QStringLiteral("<img src=x onerror=alert(1)>");
    const QString station = QStringLiteral("<b>line</b>&amp;");
    const QString profile = QStringLiteral("/srv/<script>alert(2)</script>.qcf");
    const QString reason = QStringLiteral("<svg onload=alert(3)>");
    fixture_->setStation(station);
    // The profile's second argument differs from init's; init restores both for the next test.
    fixture_->setProfile(profile, QStringLiteral("abc"));
    openPage();
    QVERIFY(fixture_->moduleIn(0, unit));
    QVERIFY(fixture_->finished(0, RecordStatus::Failed, reason, 10));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.attributes(tile(1), QStringLiteral("data-state")),
                              QStringList{"failed"}, PageTimeoutMs);
    QCOMPARE(browser_.texts(tile(1, ".unit-id")), QStringList{unit});
    QCOMPARE(browser_.texts(tile(1, ".reason")), QStringList{reason});
    QCOMPARE(browser_.texts(QStringLiteral("#recent .unit-id")), QStringList{unit});
    QCOMPARE(browser_.texts(QStringLiteral("#station")), QStringList{QStringLiteral("Station ") + station});
    QCOMPARE(browser_.texts(QStringLiteral("#profile .profile-name")), QStringList{profile});
    // Nothing of it became an element, and nothing ran.
    QCOMPARE(browser_.count(QStringLiteral("#tiles .unit-id *, #tiles .reason *, #recent .unit-id *, "
                                           "#recent .reason-cell *, #station *, #profile .profile-name *")),
             0);
    // Neither the unit's img nor the profile's script exists anywhere as an element.
    QCOMPARE(browser_.count(QStringLiteral("img[src=x], main script")), 0);
    // The alert record must show that no alert was ever raised and none is open.
    QCOMPARE(browser_.alerts(), (QJsonObject{{"count", 0}, {"open", false}}));
}

void TestBoardInBrowser::waitingWords_standInPlaceOfTheHint()
{
    openPage();
    // Waiting with words puts the words in the tile's .reason and removes the .hint; tile 2,
    // without words, keeps its hint.
    QVERIFY(fixture_->waiting(2, QStringLiteral("scan the unit id")));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(tile(3, ".reason")), QStringList{"scan the unit id"},
                              PageTimeoutMs);
    QCOMPARE(browser_.texts(tile(3, ".state-word")), QStringList{"Waiting"});
    QCOMPARE(browser_.count(tile(3, ".hint")), 0);
    QCOMPARE(browser_.texts(tile(2, ".hint")),
             QStringList{"Put in a module"}); // a slot that waits for a module

    // Waiting without words brings the hint back and removes the reason.
    QVERIFY(fixture_->waiting(2));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(tile(3, ".hint")), QStringList{"Put in a module"},
                              PageTimeoutMs);
    QCOMPARE(browser_.count(tile(3, ".reason")), 0);
}

void TestBoardInBrowser::tiles_fitTheScreen_data()
{
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<QSize>("screen");
    // 16 slots at 1280x900 match the main screenshot's layout.
    QTest::newRow("16 slots at 1280x900") << 16 << QSize(1280, 900);
    QTest::newRow("4 slots on a panel of 800x480") << 4 << QSize(800, 480);
    QTest::newRow("1 slot at 1280x900") << 1 << QSize(1280, 900);
    QTest::newRow("8 slots at 1280x900") << 8 << QSize(1280, 900);
    QTest::newRow("16 slots at 1920x1080") << 16 << QSize(1920, 1080);
}

// Every slot's tile on the screen, none over another, none of its words
// spilling out, in type that can be read: with by-path names, long reasons
// and unit ids, and every state among them.
void TestBoardInBrowser::tiles_fitTheScreen()
{
    QFETCH(int, slotCount);
    QFETCH(QSize, screen);
    QStringList names;
    for (int n = 0; n < slotCount; ++n)
        names.append(QStringLiteral("pci-0000:00:14.0-usb-0:%1.%2:1.0-port0").arg(1 + n / 4).arg(1 + n % 4));
    fixture_->setSlots(names);
    const QString gone =
        QStringLiteral("/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.4.3:1.0-port0: the adapter is gone; "
                       "waiting for it to come back");
    for (int slot = 0; slot < slotCount; ++slot) {
        // Both %1 take the same number, 41870 + slot, which makes each unit id long and distinct.
        const QString unit = QStringLiteral("AZ-2026-12-%1-LINE-EAST-0000%1").arg(41870 + slot);
        // slot % 5 spreads the states: 0 writing, 1 failed, 2 differs, 3 verifying, 4 waiting with
        // long words. With 4 slots, no slot is waiting; with 1 slot, only writing is shown.
        switch (slot % 5) {
        case 4: // what a waiting slot waits for, as the station says it
            QVERIFY(fixture_->waiting(slot, gone));
            break;
        case 0:
            QVERIFY(fixture_->moduleIn(slot, unit));
            QVERIFY(fixture_->writing(slot, 7, 13));
            break;
        case 1:
            QVERIFY(fixture_->moduleIn(slot, unit));
            QVERIFY(fixture_->finished(slot, RecordStatus::Failed, gone, 2950));
            break;
        case 2:
            QVERIFY(fixture_->moduleIn(slot, unit));
            QVERIFY(fixture_->finished(slot, RecordStatus::Differs,
                                       QStringLiteral("tx-power holds 7, not 10; data-rate holds 2, not 4"),
                                       1512));
            break;
        default:
            QVERIFY(fixture_->moduleIn(slot, unit));
            QVERIFY(fixture_->verifying(slot));
        }
    }
    // The viewport is set before the page opens, so the first layout is already at that size. The
    // guard resets it on every exit, including a failed check.
    browser_.viewport(screen.width(), screen.height());
    const auto windowAgain = qScopeGuard([&] { browser_.viewport(0, 0); });
    openPage();
    // The yields are waited for separately, as they can arrive after the tiles and change the
    // space above them.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(QStringLiteral(".tile")), slotCount, PageTimeoutMs);
    // Everything above the tiles is there: the yields came by a question of their own.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(QStringLiteral("#yields .yield-today")), 1, PageTimeoutMs);

    // Each entry carries the element's box, the box of its text, its smallest font size and the
    // viewport, as read below.
    const QJsonArray tiles = browser_.boxes(QStringLiteral(".tile"));
    QCOMPARE(tiles.size(), slotCount);
    const QJsonObject viewport = tiles.first()[u"viewport"].toObject();
    // This confirms the browser really applied the requested size before any box is judged against
    // it.
    QCOMPARE(QSize(viewport[u"width"].toInt(), viewport[u"height"].toInt()), screen);
    const Box onScreen{0, 0, double(screen.width()), double(screen.height())};
    QList<Box> placed;
    for (const QJsonValue& tile : tiles) {
        const Box box = Box::of(tile[u"box"]);
        const Box text = Box::of(tile[u"text"]);
        const QString where = QStringLiteral("tile %1 at %2").arg(placed.size() + 1).arg(box.text());
        QVERIFY2(onScreen.holds(box), qPrintable(where));
        QVERIFY2(box.holds(text), qPrintable(where + QStringLiteral(", its words at ") + text.text()));
        // No text in a tile is smaller than 10 CSS pixels; the state word below needs at least 18.
        QVERIFY2(tile[u"smallestType"].toDouble() >= 10, qPrintable(where));
        // Each tile is checked against every earlier one, so all pairs are compared once.
        for (const Box& other : placed)
            QVERIFY2(!box.overlaps(other), qPrintable(where + QStringLiteral(" over ") + other.text()));
        placed.append(box);
    }
    // What a slot is doing reads from a few steps away.
    for (const QJsonValue& word : browser_.boxes(QStringLiteral(".tile .state-word")))
        QVERIFY2(word[u"smallestType"].toDouble() >= 18, qPrintable(Box::of(word[u"box"]).text()));
}

void TestBoardInBrowser::otherMethods_get405FromThePage()
{
    openPage();
    // The requests go out from the page itself, so they reach the board as the browser sends them.
    QCOMPARE(browser_.fetchStatus(QStringLiteral("POST"), QStringLiteral("/")), 405);
    QCOMPARE(browser_.fetchStatus(QStringLiteral("POST"), QStringLiteral("/api/records")), 405);
    QCOMPARE(browser_.fetchStatus(QStringLiteral("PUT"), QStringLiteral("/api/fixture")), 405);
    QCOMPARE(browser_.fetchStatus(QStringLiteral("DELETE"), QStringLiteral("/events")), 405);
    // A GET that succeeds shows the 405s come from the method, not from a failing path.
    QCOMPARE(browser_.fetchStatus(QStringLiteral("GET"), QStringLiteral("/api/fixture")), 200);
}

void TestBoardInBrowser::records_filterByStatus()
{
    openPage(QStringLiteral("#records"));
    const QString rows = QStringLiteral("#records tr[data-record]");
    // The eight query samples, before any filter.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(rows), 8, PageTimeoutMs);
    browser_.select(QStringLiteral("select[name=status]"), QStringLiteral("failed"));
    // Only sample 0 failed.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.attributes(rows, QStringLiteral("data-record")), QStringList{idOf(0)},
                              PageTimeoutMs);
    QCOMPARE(browser_.texts(rows + QStringLiteral(" .badge")), QStringList{"Failed"});
    browser_.select(QStringLiteral("select[name=status]"), QStringLiteral("passed"));
    // The passed samples, newest first.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.attributes(rows, QStringLiteral("data-record")),
                              (QStringList{idOf(6), idOf(5), idOf(4), idOf(2), idOf(1)}), PageTimeoutMs);
    QCOMPARE(browser_.texts(QStringLiteral("#records-count")), QStringList{"5 records match."});
}

void TestBoardInBrowser::records_csvDownloadIsTheRecordsLibrarys()
{
    openPage(QStringLiteral("#records"));
    browser_.select(QStringLiteral("select[name=status]"), QStringLiteral("passed"));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(QStringLiteral("#records tr[data-record]")), 5, PageTimeoutMs);
    // The CSV link carries the current filter as its query string.
    QCOMPARE(browser_.attributes(QStringLiteral("#csv"), QStringLiteral("href")),
             QStringList{"/api/records.csv?status=passed"});
    browser_.click(QStringLiteral("#csv"));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.downloads(), QStringList{"records.csv"}, PageTimeoutMs);

    // The download must equal, byte for byte, the records library's own CSV of the same filter
    // read straight from the store.
    RecordStore store(store_);
    StoreError error;
    const auto passed = store.list({.status = RecordStatus::Passed}, &error);
    QVERIFY2(passed, qPrintable(error.message));
    QCOMPARE(passed->size(), 5);
    QFile downloaded(downloads_.filePath(QStringLiteral("records.csv")));
    QVERIFY(downloaded.open(QIODevice::ReadOnly));
    QCOMPARE(downloaded.readAll(), ardenza::records::listCsv(*passed));
    // downloads() is compared to an exact list, so the file is removed for any later download.
    downloaded.remove();
}

void TestBoardInBrowser::records_registersOnDemand()
{
    openPage(QStringLiteral("#records"));
    // Sample 3's row; its registers are not shown until its button is clicked.
    const QString row = QStringLiteral("#records tr[data-record=\"%1\"]").arg(idOf(3));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(row), 1, PageTimeoutMs);
    QCOMPARE(browser_.count(QStringLiteral(".registers-row")), 0);
    browser_.click(row + QStringLiteral(" .registers-button"));
    const QString registerRows = QStringLiteral(".registers-row tbody tr");
    // Sample 3 has 13 registers. The fourth row is register-3, so register numbering starts at 0.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(registerRows), 13, PageTimeoutMs);
    // register-3 of sample 3: address 0x33, expected 6, no value before, none after, 1 attempt, "same".
    QCOMPARE(browser_.texts(registerRows + QStringLiteral(":nth-child(4) td")),
             (QStringList{"register-3", "0x33", "6", "–", "–", "1", "same"}));
    // A second click hides the registers row again.
    browser_.click(row + QStringLiteral(" .registers-button"));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(QStringLiteral(".registers-row")), 0, PageTimeoutMs);
}

void TestBoardInBrowser::records_chartPerDay()
{
    openPage(QStringLiteral("#records"));
    // Today by hour unless told: the samples are a year old.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#chart p.empty")),
                              QStringList{"No records in this range."}, PageTimeoutMs);
    showTheSamplesDays();
    // With the range set and grouping by day, the chart has one bar per day that holds records.
    browser_.select(QStringLiteral("select[name=by]"), QStringLiteral("day"));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#chart-title")),
                              QStringList{"Units and first-pass yield per day"}, PageTimeoutMs);
    // Only a prefix of the span text is compared.
    QTRY_COMPARE_WITH_TIMEOUT(
        browser_.texts(QStringLiteral("#chart-span")).value(0).startsWith(QLatin1String("From 2025-12-1")),
        true, PageTimeoutMs);
    // 60 % is 3 of the 5 units passing on their first attempt, so five passed in the end but only
    // three the first time.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#chart rect.bar title")),
                              (QStringList{"2025-12-16: 5 units, 5 passed, 0 failed, first-pass yield 60 %",
                                           "2025-12-17: 1 units, 0 passed, 1 failed, first-pass yield 0 %"}),
                              PageTimeoutMs);
    QCOMPARE(browser_.count(QStringLiteral("#chart circle.yield-dot")), 3); // two days and the legend
}

void TestBoardInBrowser::records_tablePerStation()
{
    openPage(QStringLiteral("#records"));
    showTheSamplesDays();
    const QString rows = QStringLiteral("#stations tr[data-station]");
    // Stations appear in name order, one row each.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.attributes(rows, QStringLiteral("data-station")),
                              (QStringList{"line-1", "line-2"}), PageTimeoutMs);
    // line-1: A failed then passed, B passed, one interrupted without a unit;
    // line-2: C differed then passed, D passed, one passed without a unit.
    QCOMPARE(browser_.texts(rows + QStringLiteral("[data-station=line-1] > :nth-child(-n+6)")),
             (QStringList{"line-1", "3", "2", "1", "33.3 %", "4"}));
    QCOMPARE(browser_.texts(rows + QStringLiteral("[data-station=line-2] > :nth-child(-n+6)")),
             (QStringList{"line-2", "3", "3", "0", "66.7 %", "4"}));
    // Column 8 holds one time per station, in the same row order.
    QCOMPARE(browser_.texts(rows + QStringLiteral(" > :nth-child(8)")), (QStringList{"1.7 s", "1.6 s"}));
    QVERIFY(browser_.texts(QStringLiteral("#stations-span"))
                .value(0)
                .startsWith(QLatin1String("From 2025-12-15")));

    // Typing a station narrows the table to that station; the field is then emptied again.
    browser_.fill(QStringLiteral("input[name=station]"), QStringLiteral("line-2"));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.attributes(rows, QStringLiteral("data-station")),
                              QStringList{"line-2"}, PageTimeoutMs);
    browser_.fill(QStringLiteral("input[name=station]"), QString());
}

// The fixture's board counts its station's records, a board of the records
// alone all of them.
void TestBoardInBrowser::yields_todayAndTheLastHour_ofTheStationOrTheStore()
{
    // In the last hour line-1 has P, passed first time, and Q, failed then passed. That makes 2
    // units with 1 first pass, or 50 %; R, S and T are more than an hour old. Across all stations
    // U is added, giving 3 units with 2 first passes, or 66.7 %.
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const QList<ModuleRecord> records = recentRecords(nowMs);
    const auto removeRecent = removedAtTheEnd(store_, records);
    storeRecords(store_, records);

    // What the store says of line-1's today and last hour, by station.
    const auto storesYield = [&](qint64 sinceMs) {
        // Asks the store directly, grouped by station and limited to line-1, from sinceMs to nowMs
        // in UTC.
        RecordStore store(store_);
        StoreError error;
        const auto rows =
            store.summary({.sinceMs = sinceMs, .untilMs = nowMs, .station = QStringLiteral("line-1")},
                          ardenza::records::SummaryGrouping::Station, QTimeZone::utc(), &error);
        if (!rows || rows->size() != 1)
            qFatal("no summary of line-1: %s", qPrintable(error.message));
        // The yield is rounded to one decimal through thousandths. For example, 0.6667 gives
        // 666.7, then 667, then 66.7, so "66.7 %"; 0.5 gives 500 / 10 = 50, written "50 %".
        return QStringLiteral("%1 %").arg(qRound(rows->first().firstPassYield() * 1000) / 10.0);
    };
    const qint64 todayMs =
        QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC).date().startOfDay(Qt::UTC).toMSecsSinceEpoch();
    openPage();
    // Last hour: P first time, Q on its second.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#yields:not([hidden]) .yield-hour b")),
                              QStringList{"50 %"}, PageTimeoutMs);
    QCOMPARE(browser_.texts(QStringLiteral("#yields .yield-hour .yield-units")), QStringList{" of 2 units"});
    QCOMPARE(storesYield(nowMs - 60 * Minute), QStringLiteral("50 %"));
    // Today is compared with the store's own figure, not a fixed one. Records up to 150 minutes
    // old may fall on the previous UTC day, depending on when the test runs.
    QCOMPARE(browser_.texts(QStringLiteral("#yields .yield-today b")), QStringList{storesYield(todayMs)});
    QCOMPARE(browser_.texts(QStringLiteral("#station")), QStringList{"Station line-1"});
    QCOMPARE(browser_.texts(QStringLiteral("title")), QStringList{"Station line-1 · Station board"});

    // The records alone: the store's name, and every station's units.
    BoardServer recordsAlone({.records = store_, .zone = QTimeZone::utc()});
    QString error;
    QVERIFY2(recordsAlone.start(&error), qPrintable(error));
    browser_.open(recordsAlone.url().toString());
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#station")),
                              QStringList{"Records of records.sqlite"}, PageTimeoutMs);
    // P and U first time, Q on its second.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#yields:not([hidden]) .yield-hour b")),
                              QStringList{"66.7 %"}, PageTimeoutMs);
    QCOMPARE(browser_.texts(QStringLiteral("#yields .yield-hour .yield-units")), QStringList{" of 3 units"});

    // A store that cannot answer: its name, and why there are no figures.
    BoardServer noStore({.records = storeAt(QStringLiteral("sqlite:") +
                                            folder_.filePath(QStringLiteral("no-such-folder/line.sqlite"))),
                         .zone = QTimeZone::utc()});
    QVERIFY2(noStore.start(&error), qPrintable(error));
    browser_.open(noStore.url().toString());
    QTRY_COMPARE_WITH_TIMEOUT(
        browser_.texts(QStringLiteral("#yields")),
        QStringList{"First-pass yield: The records store cannot answer now; the station's "
                    "terminal says why."},
        PageTimeoutMs);
    QCOMPARE(browser_.texts(QStringLiteral("#station")), QStringList{"Records of line.sqlite"});
}

void TestBoardInBrowser::records_updateWhenAStationStoresOne()
{
    openPage(QStringLiteral("#records"));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(QStringLiteral("#records tr[data-record]")), 8, PageTimeoutMs);
    ModuleRecord record = sampleRecord(50);
    record.unitId = QStringLiteral("LIVE-7");
    // Started 2000 Minutes after the samples' start, so it sorts first in the list.
    record.startedMs = QueryStartMs + 2000 * Minute;
    storeRecords(store_, {record});
    // The open page shows the new record at the top without being reopened.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#records tr[data-record] .unit-id")).value(0),
                              QStringLiteral("LIVE-7"), PageTimeoutMs);
    // Removed only when the wait above passed; a failed QTRY returns from the test first.
    removeRecord(store_, record.id);
}

void TestBoardInBrowser::records_findAUnitIdWithABlank()
{
    ModuleRecord record = sampleRecord(51);
    record.unitId = QStringLiteral("SN 0042");
    record.startedMs = QueryStartMs + 2000 * Minute;
    storeRecords(store_, {record});
    openPage(QStringLiteral("#records"));
    const QString rows = QStringLiteral("#records tr[data-record]");
    // The eight samples plus this record.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(rows), 9, PageTimeoutMs);
    browser_.fill(QStringLiteral("input[name=unit]"), QStringLiteral("SN 0042"));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.attributes(rows, QStringLiteral("data-record")),
                              QStringList{record.id.toString(QUuid::WithoutBraces)}, PageTimeoutMs);
    QCOMPARE(browser_.texts(rows + QStringLiteral(" .unit-id")), QStringList{"SN 0042"});
    // The page writes the blank as a form does.
    QCOMPARE(browser_.attributes(QStringLiteral("#csv"), QStringLiteral("href")),
             QStringList{"/api/records.csv?unit=SN+0042"});
    browser_.fill(QStringLiteral("input[name=unit]"), QString());
    removeRecord(store_, record.id);
}

void TestBoardInBrowser::records_olderRecordsGoOnWhereThePageEnded()
{
    // More than a page, newer than the samples, two records to each start:
    // the first page ends between 50 and 49, which started together.
    constexpr int Paging = RecordsParameters::DefaultLimit + 50;
    QList<ModuleRecord> paging;
    QStringList newestFirst;
    for (int n = 0; n < Paging; ++n) {
        ModuleRecord record = sampleRecord(n);
        record.id = pagingId(n);
        record.unitId = QStringLiteral("PAGE-%1").arg(n);
        // The start advances by (n + 1) / 2 Minutes, so n = 0 stands alone, and 1 and 2, 3 and 4,
        // up to 247 and 248, share a start, while 249 stands alone. Newest first, the 200th row is
        // n = 50 and the next is n = 49, which start together.
        record.startedMs = QueryStartMs + 3000 * Minute + qint64((n + 1) / 2) * Minute;
        paging.append(record);
        // Prepending leaves the list highest n first, which is newest first; the older samples are
        // appended after.
        newestFirst.prepend(ardenza::records::schema::idText(record.id));
    }
    const auto removePaging = removedAtTheEnd(store_, paging);
    storeRecords(store_, paging);
    // The samples, newest first, are older than every paging record.
    for (const int sample : {7, 6, 5, 4, 3, 2, 1, 0})
        newestFirst.append(idOf(sample));

    openPage(QStringLiteral("#records"));
    const QString rows = QStringLiteral("#records tr[data-record]");
    QTRY_COMPARE_WITH_TIMEOUT(browser_.attributes(rows, QStringLiteral("data-record")),
                              newestFirst.mid(0, RecordsParameters::DefaultLimit), PageTimeoutMs);
    QCOMPARE(browser_.texts(QStringLiteral("#records-count")),
             QStringList{"The newest 200 records that match."});
    // More records remain, so the Older button shows.
    QCOMPARE(browser_.count(QStringLiteral("#older:not([hidden])")), 1);

    // After Older, the second page follows on from n = 49 with nothing repeated or skipped, and
    // the button hides once the rest is shown.
    browser_.click(QStringLiteral("#older"));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.attributes(rows, QStringLiteral("data-record")), newestFirst,
                              PageTimeoutMs);
    QCOMPARE(browser_.texts(QStringLiteral("#records-count")), QStringList{"258 records match."});
    QCOMPARE(browser_.count(QStringLiteral("#older[hidden]")), 1);

    // A station stores one more: the list refreshes and keeps the older page.
    ModuleRecord newest = sampleRecord(Paging);
    newest.id = pagingId(Paging);
    newest.startedMs = QueryStartMs + 4000 * Minute;
    paging.append(newest);
    storeRecords(store_, {newest});
    newestFirst.prepend(ardenza::records::schema::idText(newest.id));
    // The refreshed list keeps both pages, now one longer.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.attributes(rows, QStringLiteral("data-record")), newestFirst,
                              PageTimeoutMs);
    QCOMPARE(browser_.texts(QStringLiteral("#records-count")), QStringList{"259 records match."});
}

void TestBoardInBrowser::page_reconnectsAfterTheBoardRestarts()
{
    openPage();
    // Destroying the board drops the page's connection; the page shows Reconnecting… and its
    // banner.
    board_.reset();
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#connection")), QStringList{"Reconnecting…"},
                              PageTimeoutMs);
    QCOMPARE(browser_.attributes(QStringLiteral("#banner"), QStringLiteral("hidden")),
             QStringList{QString()});
    // This change happens while no board runs. The tile showing it after the restart means the
    // page takes the current state on reconnecting.
    QVERIFY(fixture_->moduleIn(3, QStringLiteral("U-after")));
    // The restart reuses port_, the address the page keeps trying.
    startBoard();
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#connection")), QStringList{"Live"},
                              PageTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(tile(4, ".unit-id")), QStringList{"U-after"}, PageTimeoutMs);
    QCOMPARE(browser_.attributes(QStringLiteral("#banner"), QStringLiteral("hidden")).size(), 1);
}

void TestBoardInBrowser::page_frozen_isDroppedWithinTheStallTime()
{
    openPage();
    // The page's event connection is the board's only event client before it is frozen.
    QVERIFY(spinUntil([&] { return board_->eventClientCount() == 1; }, PageTimeoutMs));
    // A frozen page stops reading, so the board's messages to it pile up.
    browser_.lifecycle(QStringLiteral("frozen"));
    QElapsedTimer clock;
    clock.start();
    // 200 kB a second, for a page that reads none of it.
    const QString bulk(20000, QLatin1Char('x'));
    int sent = 0;
    QTimer changes;
    QObject::connect(&changes, &QTimer::timeout,
                     [&] { fixture_->moduleIn(0, bulk + QString::number(++sent)); });
    changes.start(100);
    // A generous bound for the board to drop the frozen client; the drop must fall within
    // stallTimeoutMs, checked below.
    QVERIFY(spinUntil([&] { return board_->eventClientCount() == 0; }, 60000));
    const qint64 droppedMs = clock.elapsed();
    changes.stop();
    qInfo("the frozen page was dropped %lld ms after it was frozen, %d messages sent", droppedMs, sent);
    // Woken again, the page reconnects.
    browser_.lifecycle(QStringLiteral("active"));
    // Woken, it connects again and starts from the current state.
    QVERIFY(spinUntil([&] { return board_->eventClientCount() == 1; }, PageTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#connection")), QStringList{"Live"},
                              PageTimeoutMs);
    // Checked only after the page is active and live again, so a late drop still leaves the page
    // woken for the tests after.
    QVERIFY2(droppedMs <= EventLimits{}.stallTimeoutMs, qPrintable(QString::number(droppedMs)));
}

void TestBoardInBrowser::page_showsWhyTheBoardRefusedItsEvents()
{
    // Every event connection the board keeps is taken before the page opens.
    browser_.open(QStringLiteral("about:blank"));
    QVERIFY(spinUntil([&] { return board_->eventClientCount() == 0; }, PageTimeoutMs));
    std::vector<std::unique_ptr<EventClient>> others;
    // Opens exactly maxClients raw event connections on the shared board's port.
    for (int n = 0; n < EventLimits{}.maxClients; ++n) {
        others.push_back(std::make_unique<EventClient>());
        QVERIFY(others.back()->open(port_));
    }
    QVERIFY(spinUntil([&] { return board_->eventClientCount() == EventLimits{}.maxClients; }));
    // With every place taken, the page's event connection is refused, and the banner shows the
    // reason the board gave.
    browser_.open(board_->url().toString());
    // The reason came in the board's close frame.
    QTRY_COMPARE_WITH_TIMEOUT(
        browser_.texts(QStringLiteral("#banner")),
        QStringList{"The connection to the station is lost (too many boards are open at "
                    "this station); this page reconnects by itself. What it shows may be "
                    "out of date."},
        PageTimeoutMs);
    QCOMPARE(browser_.texts(QStringLiteral("#connection")), QStringList{"Reconnecting…"});
    // Closing the other clients frees places; the page reconnects by itself and goes Live.
    others.clear();
    QTRY_COMPARE_WITH_TIMEOUT(browser_.texts(QStringLiteral("#connection")), QStringList{"Live"},
                              PageTimeoutMs);
}

void TestBoardInBrowser::anotherSitesPage_isRefused()
{
    // A page of another origin, in Chromium, asks the board.
    FixtureState fixture;
    // A separate board with its own fixture. refusalIntervalMs is 100 for this board; the spy
    // records each refused signal's arguments.
    BoardServer asked({.fixture = &fixture, .records = store_, .refusalIntervalMs = 100});
    QString error;
    QVERIFY2(asked.start(&error), qPrintable(error));
    QSignalSpy refused(&asked, &BoardServer::refused);
    // Another port is another origin; its page allows itself any fetch.
    QTcpServer elsewhere;
    // A second local server on its own port gives a page of a different origin from the board.
    QVERIFY(elsewhere.listen(QHostAddress::LocalHost));
    QObject::connect(&elsewhere, &QTcpServer::newConnection, [&elsewhere] {
        QTcpSocket* socket = elsewhere.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            // The minimal page is answered once a read holds the end of the request headers.
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            const QByteArray page = "<!doctype html><title>elsewhere</title>";
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                QByteArray::number(page.size()) + "\r\n\r\n" + page);
            // The socket closes after the answer and is deleted once disconnected.
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
    browser_.open(QStringLiteral("http://127.0.0.1:%1/").arg(elsewhere.serverPort()));
    QCOMPARE(browser_.texts(QStringLiteral("title")), QStringList{QStringLiteral("elsewhere")});
    // Either way the page cannot read the answer; the board must not even give it.
    for (const char* path : {"api/records.csv", "api/info", "board.js"})
        QCOMPARE(browser_.fetchStatus(QStringLiteral("GET"), asked.url().toString() + QLatin1String(path)),
                 0);
    // Chromium may also open a connection ahead that it never uses.
    QVERIFY(spinUntil([&] {
        // Passes once any refused emission's first argument names the other site's page as the
        // reason.
        return std::any_of(refused.begin(), refused.end(), [](const QList<QVariant>& told) {
            return told.first().toString().contains(QLatin1String("request from another site's page"));
        });
    }));
}

// Pictures of the board as an operator sees it, with the store's recent
// records: docs/board.png (16 slots at 1280x900), board-panel.png (4 at
// 800x480) and board-records.png beside the file ARDENZA_BOARD_SCREENSHOT
// names.
void TestBoardInBrowser::screenshot()
{
    // The recent records give the yields figures to show; the guard removes them at the end.
    const QList<ModuleRecord> recent = recentRecords(QDateTime::currentMSecsSinceEpoch());
    const auto removeRecent = removedAtTheEnd(store_, recent);
    storeRecords(store_, recent);
    QStringList names;
    for (int n = 0; n < 16; ++n)
        names.append(QStringLiteral("pci-0000:00:14.0-usb-0:%1.%2:1.0-port0").arg(1 + n / 4).arg(1 + n % 4));
    fixture_->setSlots(names);
    // Five rounds over 16 slots give 80 finished modules with units from AZ-41801. (round * 16 +
    // slot) % 23 == 7 marks indices 7, 30, 53 and 76, so 4 of the 80 differ.
    int unit = 41800;
    for (int round = 0; round < 5; ++round)
        for (int slot = 0; slot < 16; ++slot) {
            fixture_->moduleIn(slot, QStringLiteral("AZ-%1").arg(++unit));
            const bool differs = (round * 16 + slot) % 23 == 7;
            // The duration is 1400 + (37 * unit) % 300, between 1400 and 1699 ms. For example,
            // unit 41801 gives 37 * 41801 = 1546637, remainder 137, so 1537 ms.
            fixture_->finished(slot, differs ? RecordStatus::Differs : RecordStatus::Passed,
                               QStringLiteral("tx-power holds 7, not 10"), 1400 + 37 * unit % 300);
            fixture_->takenOut(slot);
        }
    // A moment of the line: modules going in and out, one failed, one waiting for its unit id.
    for (int slot = 0; slot < 16; ++slot) {
        fixture_->moduleIn(slot, QStringLiteral("AZ-%1").arg(++unit));
        // slot % 5 sets the scene: 0 writing register 1 + slot % 13 of 13, 1 verifying, 2 passed
        // with the module left in, 3 and 4 passed and taken out.
        switch (slot % 5) {
        case 0:
            fixture_->writing(slot, 1 + slot % 13, 13);
            break;
        case 1:
            fixture_->verifying(slot);
            break;
        case 2:
            fixture_->finished(slot, RecordStatus::Passed, {}, 1512);
            break;
        default:
            fixture_->finished(slot, RecordStatus::Passed, {}, 1498);
            fixture_->takenOut(slot);
        }
    }
    // Slot 7 had passed in the loop; this turns it to failed. Slot 13 had been taken out and now
    // waits with words.
    fixture_->finished(7, RecordStatus::Failed, QStringLiteral("register 4 of 13: no answer from the module"),
                       2950);
    fixture_->waiting(13, QStringLiteral("scan the unit id"));
    const QString path = qEnvironmentVariableIsSet("ARDENZA_BOARD_SCREENSHOT")
                             ? qEnvironmentVariable("ARDENZA_BOARD_SCREENSHOT")
                             : folder_.filePath(QStringLiteral("board.png"));
    // Puts the suffix before ".png". For example, board.png gives board-records.png and
    // board-panel.png.
    const auto beside = [&path](const char* suffix) {
        return QString(path).replace(QLatin1String(".png"), QLatin1String(suffix) + QLatin1String(".png"));
    };
    const auto windowAgain = qScopeGuard([&] { browser_.viewport(0, 0); });
    // Takes each picture at the given size, then checks the file's header holds that size.
    const auto take = [&](const QString& picture, const QSize& screen) {
        QVERIFY(browser_.screenshot(picture, screen.width(), screen.height()));
        checkPicture(picture, screen);
        qInfo("the board: %s", qPrintable(picture));
    };

    browser_.viewport(1280, 900);
    openPage();
    // The failed tile and the yields must be on the page before the picture is taken.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(QStringLiteral(".tile[data-state=failed]")), 1, PageTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(QStringLiteral("#yields .yield-today")), 1, PageTimeoutMs);
    take(path, {1280, 900});

    // The records view, per hour over the samples' days.
    openPage(QStringLiteral("#records"));
    showTheSamplesDays();
    // Four hourly bars and two station rows mark the records view as complete.
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(QStringLiteral("#chart rect.bar")), 4, PageTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(browser_.count(QStringLiteral("#stations tr[data-station]")), 2, PageTimeoutMs);
    take(beside("-records"), {1280, 900});

    // A panel of four slots beside a small fixture.
    fixture_->setSlots(names.mid(0, 4));
    fixture_->moduleIn(0, QStringLiteral("AZ-41900"));
    fixture_->finished(0, RecordStatus::Passed, {}, 1512);
    fixture_->moduleIn(1, QStringLiteral("AZ-41901"));
    fixture_->writing(1, 7, 13);
    fixture_->moduleIn(2, QStringLiteral("AZ-41902"));
    fixture_->finished(2, RecordStatus::Failed, QStringLiteral("register 4 of 13: no answer from the module"),
                       2950);
    browser_.viewport(800, 480);
    openPage();
    QTRY_COMPARE_WITH_TIMEOUT(browser_.attributes(QStringLiteral(".tile"), QStringLiteral("data-state")),
                              (QStringList{"passed", "writing", "failed", "waiting"}), PageTimeoutMs);
    take(beside("-panel"), {800, 480});
}

void TestBoardInBrowser::checkPicture(const QString& path, const QSize& size)
{
    QFile picture(path);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    // The first 24 bytes of a PNG are the 8-byte signature, then the IHDR chunk's length and type.
    // Width and height follow at offsets 16 and 20, big-endian.
    const QByteArray header = picture.read(24); // the signature, then the IHDR chunk with the size
    QVERIFY(header.startsWith("\x89PNG\r\n\x1a\n"));
    QCOMPARE(qFromBigEndian<quint32>(header.constData() + 16), quint32(size.width()));
    QCOMPARE(qFromBigEndian<quint32>(header.constData() + 20), quint32(size.height()));
}

// Runs the slots under a QCoreApplication, without a GUI application; the browser is driven from
// outside.
QTEST_GUILESS_MAIN(TestBoardInBrowser)
#include "test_board_in_browser.moc"

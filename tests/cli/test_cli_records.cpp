// The records that ardenza-cli keeps in SQLite, and how it shows them,
// against ardenza-sim: in this process, but for the loops that a signal ends.
#include "CliInProcess.h"
#include "RecordedRuns.h"
#include "support/SpoolDamage.h"
#include "support/SqliteConnection.h"

#include <QRandomGenerator>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

using namespace ardenza::testing;
using ardenza::records::ModuleRecord;
using ardenza::records::RecordStatus;
using ardenza::records::RegisterEntry;
using ardenza::sim::EmulatorProcess;

// Tests how ardenza-cli records module jobs in an SQLite store and how its records commands list,
// filter, format, summarise, void and show them, with ardenza-sim standing in for the modules.
// One-shot commands run in this process through runInProcess or runIn, with environmentIn pointing
// the program's data and state locations into the current TestFolder, which init replaces before
// every test and data row. Loops that only an interrupt or a kill ends run through CliProcess, fed
// rounds of modules by driveRounds. The emulator member is started per test through startSims and
// stopped in cleanup. Query tests build their store directly with RecordStore from querySamples
// and compare the ids the program lists against sampleId of the expected sample positions.
Q_DECLARE_METATYPE(QList<ardenza::records::RegisterEntry>)

namespace {

QString loginName()
{
    // The effective user's name, which the tests expect as operator and as voided-by when no
    // --operator is given; the getpwuid result is used unchecked, so the user must have a passwd
    // entry.
    return QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
}

CliResult runIn(const TestFolder& folder, const QStringList& arguments)
{
    // Runs the program in this process with the folder's environment, so the default store and the
    // spool are looked for under the folder's data/ and state/ paths.
    return runInProcess(arguments, environmentIn(folder));
}

// Starts from the registers that applying a profile to a fresh module records and overrides
// entries by their position in that list, setting both expected and after; {{3, 50}} puts 50 into
// the fourth entry, which the apply row pairs with --set mtu=50.
QList<RegisterEntry> appliedRegisters(const std::map<int, int>& overrides = {})
{
    QList<RegisterEntry> registers = appliedToFreshModule(QString()).registers;
    for (const auto& [index, value] : overrides)
        registers[index].expected = registers[index].after = quint8(value);
    return registers;
}

// Records at known moments, each field set for the queries below. Started
// (UTC): 0 2025-12-15 22:30, 1 23:30, 2 2025-12-16 08:00, 3 22:59:59.999,
// 4 23:00; in Berlin the first is on the 15th, the last on the 17th.
struct Sample {
    // Milliseconds since the Unix epoch, copied as they are into the record's startedMs.
    qint64 startedMs;
    const char* unit;
    const char* station;
    RecordStatus status;
    int profile; // 1, 2, or 0 for none
    // Passed to runNumbered, so samples that share a number share a run id: samples 2 and 3 both
    // belong to run 2.
    int run;
};
// Positions matter: sample n is built from sampleRecord(n), and the query rows name expected
// records by these positions through sampleId(n). Samples 3 and 4 lie one millisecond apart, which
// puts a local day boundary exactly between them.
const QList<Sample> querySamples{
    {Q_INT64_C(1765837800000), "u-a", "line-1", RecordStatus::Passed, 1, 1},
    {Q_INT64_C(1765841400000), "u-a", "line-1", RecordStatus::Failed, 1, 1},
    {Q_INT64_C(1765872000000), "u-b", "line-2", RecordStatus::Passed, 2, 2},
    {Q_INT64_C(1765925999999), "u-c", "line-2", RecordStatus::Differs, 0, 2},
    {Q_INT64_C(1765926000000), "u-b", "line-1", RecordStatus::Interrupted, 1, 3},
};
// The digest the profile-1 samples carry from sampleRecord, which the query rows expect to match
// samples 0, 1 and 4, also when written in capitals.
const QString ProfileOneSha =
    QStringLiteral("86fed6044d131e2411edc904c36d73d2f39116f3c16edf7204208ad41de0af8e");
// The digest storeOfSamples sets on the sample with profile 2, so a --profile query with it must
// choose that sample alone.
const QString ProfileTwoSha =
    QStringLiteral("0b52a2c5a0a5e7ee8f0e3b7d5f1c0b9e4f6c1b2a3d4e5f60718293a4b5c6d7e8");

QUuid runNumbered(int run)
{
    // A name-based version 5 UUID under SampleRun, so the same number always gives the same run
    // id, both when the store is built and when a query row names the run.
    return QUuid::createUuidV5(SampleRun, QStringLiteral("run %1").arg(run));
}

} // namespace

class CliRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyField_data();
    void everyField();
    void jobsThatWriteNothing_recordNothing_data();
    void jobsThatWriteNothing_recordNothing();
    void jobsWhosePortNeverOpened_recordNothing_data();
    void jobsWhosePortNeverOpened_recordNothing();
    void killedInTheMiddleOfALoop_leavesWholeRecordsOnly_data();
    void killedInTheMiddleOfALoop_leavesWholeRecordsOnly();
    void storeOfAnotherKind_refusedAndLeftAsItIs_data();
    void storeOfAnotherKind_refusedAndLeftAsItIs();
    void namesWithAnyCharacters_storedAndShownVerbatim_data();
    void namesWithAnyCharacters_storedAndShownVerbatim();
    void scan_eachModuleTakesTheOldestUnusedId();
    void spoolUnwritable_moduleFails_loopGoesOn();
    void spoolDamaged_syncForwardsWhatCanBeReadOnceAndKeepsTheFile_data();
    void spoolDamaged_syncForwardsWhatCanBeReadOnceAndKeepsTheFile();
    void spoolDamaged_setSpoolsIntoANewSpool();
    void queries_chooseRecords_data();
    void queries_chooseRecords();
    void formats_tableInLocalTime_csvAndJsonInUtc();
    void summary_byLocalDay_givesTheYield();
    void void_setsRecordsAsideAndTheFlagsBringThemBack();
    void output_toAFile_asOnStdout_data();
    void output_toAFile_asOnStdout();
    void output_fileThatCannotBeWritten_isSaid();
    void show_prefixOfAnId_data();
    void show_prefixOfAnId();
    void readingAStoreThatIsNotThere_saysSoAndMakesNothing_data();
    void readingAStoreThatIsNotThere_saysSoAndMakesNothing();

private:
    // The spool of this store in the folder's state folder, and the file it is set aside as.
    QString spoolOf(const QString& store) const;
    QString setAsideSpool() const;
    // Starts the emulator with the given arguments and returns its device paths, one per emulated
    // port, as --count asks.
    QStringList startSims(const QStringList& arguments = {}) { return startEmulator(sim_, arguments); }
    // The query samples in a store of the folder's; its URL.
    QString storeOfSamples();
    // A store of the folder's with a record for each id; its URL.
    QString storeWithIds(const QStringList& ids);

    // One emulator for the test object, started by each test through startSims and stopped in
    // cleanup, so no test inherits another's modules.
    EmulatorProcess sim_{QStringLiteral(ARDENZA_SIM_PROGRAM)};
    std::optional<TestFolder> folder_; // a fresh one for every test and row
};

void CliRecordsTest::init()
{
    // emplace destroys the previous row's TestFolder before making a new one, so every test and
    // row begins with no store, spool or profile from before.
    folder_.emplace();
}

void CliRecordsTest::cleanup()
{
    sim_.stop();
}

void CliRecordsTest::everyField_data()
{
    // "@profile" is replaced by the path of the profile written into the folder.
    QTest::addColumn<QStringList>("arguments"); // @profile
    // How many emulated ports to start; each gets a -p argument.
    QTest::addColumn<int>("ports");
    QTest::addColumn<int>("rounds");        // of --loop; 0: once
    QTest::addColumn<QStringList>("names"); // --station and --operator; empty: the defaults
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QStringList>("overrides");
    // False for set, which uses no profile: its expected record has empty profile path, digest and
    // bytes.
    QTest::addColumn<bool>("withProfile");
    QTest::addColumn<QList<RegisterEntry>>("registers");
    QTest::addColumn<int>("lineSpeed"); // the module's after the job
    QTest::addColumn<bool>("trial");

    // What set records: only the two registers it names, each with the same attempts and result,
    // in place of the full register list that apply records.
    const QList<RegisterEntry> setRegisters{
        {.name = "mtu", .address = 0x09, .expected = 50, .after = 50, .attempts = 2, .result = "written"},
        {.name = "power", .address = 0x02, .expected = 6, .after = 6, .attempts = 2, .result = "written"},
    };
    // clang-format off
    QTest::newRow("apply") << QStringList{"apply", "@profile", "--set", "mtu=50", "--unit", "SN-0001"} << 1 << 0
                           << QStringList{"line-3", "ana"} << "SN-0001" << QStringList{"mtu=50"} << true
                           << appliedRegisters({{3, 50}}) << 19200 << false;
    QTest::newRow("set") << QStringList{"set", "mtu=50", "power=+7dBm Narrow", "--unit", "SN-0002"} << 1 << 0
                         << QStringList() << "SN-0002" << QStringList{"mtu=50", "power=+7dBm Narrow"} << false
                         << setRegisters << 2400 << false;
    // Two ports driven through two rounds: the test expects ports × rounds = 2 × 2 = 4 records, in
    // two distinct slots.
    QTest::newRow("loop of four modules") << QStringList{"-v", "apply", "@profile", "--loop"} << 2 << 2
                                          << QStringList{"line-3", "ana"} << "" << QStringList() << true
                                          << appliedRegisters() << 19200 << false;
    QTest::newRow("set, a trial run") << QStringList{"set", "mtu=50", "power=+7dBm Narrow", "--trial"} << 1 << 0
                                      << QStringList() << "" << QStringList{"mtu=50", "power=+7dBm Narrow"} << false
                                      << setRegisters << 2400 << true;
    // Two ports and one round of a trial loop: two records, each with trial set.
    QTest::newRow("loop of trial runs") << QStringList{"-v", "apply", "@profile", "--loop", "--trial"} << 2 << 1
                                        << QStringList{"line-3", "ana"} << "" << QStringList() << true
                                        << appliedRegisters() << 19200 << true;
    // clang-format on
}

void CliRecordsTest::everyField()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, ports);
    QFETCH(int, rounds);
    QFETCH(QStringList, names);
    QFETCH(QString, unit);
    QFETCH(QStringList, overrides);
    QFETCH(bool, withProfile);
    QFETCH(QList<RegisterEntry>, registers);
    QFETCH(int, lineSpeed);
    QFETCH(bool, trial);
    const QStringList devices = startSims({"--count", QString::number(ports)});
    const QString profile = folder_->write("line.qcf", profileText());
    arguments.replaceInStrings("@profile", profile);
    // --json makes a single run print one JSON document and a loop print one JSON object per line,
    // which the end of the test reads back.
    QStringList command{"--json"};
    if (!names.isEmpty())
        command << "--station" << names[0] << "--operator" << names[1];
    command += arguments;
    for (const QString& device : devices)
        command << "-p" << device;

    // The window marks the span of the run and is handed to compareEach with the records; end() is
    // called once the program has finished.
    RunWindow window;
    CliProcess run(command, {}, environmentIn(*folder_));
    // With rounds 0 the command runs once and finish waits for it; otherwise driveRounds feeds
    // modules round by round and interruptLoop ends the loop.
    QVERIFY(rounds == 0 || driveRounds(run, sim_, devices, rounds));
    const CliResult result = rounds == 0 ? run.finish() : interruptLoop(run);
    window.end();
    QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));

    // The default store, under XDG_DATA_HOME.
    const QString store = "sqlite:" + folder_->path("data/ardenza-config/records.sqlite");
    const QList<ModuleRecord> kept = recordsIn(store);
    // Each port keeps one record per round and a single run counts as one round: 2 ports × 2
    // rounds gives 4, one port run once gives 1.
    QCOMPARE(kept.size(), ports * std::max(rounds, 1));
    ModuleRecord expected = appliedToFreshModule(profile);
    expected.station = names.isEmpty() ? QSysInfo::machineHostName() : names[0];
    expected.operatorName = names.isEmpty() ? loginName() : names[1];
    expected.unitId = unit;
    expected.overrides = overrides;
    expected.registers = registers;
    expected.lineSpeed = lineSpeed;
    expected.trial = trial;
    if (!withProfile)
        expected.profilePath = expected.profileSha256 = QString(), expected.profileBytes = QByteArray();
    compareEach(kept, expected, devices, window);
    // Records of one port share a slot and different ports differ, so the number of distinct slots
    // must equal the number of ports.
    QSet<QString> slotsUsed;
    for (const ModuleRecord& record : kept)
        slotsUsed.insert(record.slot);
    QCOMPARE(slotsUsed.size(), ports);

    // What the run showed names the records it kept.
    QStringList shown;
    // A single run lists a record id per port in its one document; a loop's ids are collected from
    // its JSON lines, the last of which names the store.
    if (rounds == 0) {
        for (const QJsonValue& port : result.json()["ports"].toArray())
            shown.append(port["record_id"].toString());
        QCOMPARE(result.json()["records"].toString(), store);
    } else {
        shown = recordIdsShown(result.out);
        QCOMPARE(jsonLines(result.out).last()["records"].toString(), store);
    }
    QStringList storedIds = idsOf(kept);
    // Both lists are sorted, because the order of ids in the output need not match the order in
    // the store.
    shown.sort();
    storedIds.sort();
    QCOMPARE(shown, storedIds);
}

void CliRecordsTest::jobsThatWriteNothing_recordNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("read") << QStringList{"read"};
    QTest::newRow("get") << QStringList{"get", "mtu"};
    QTest::newRow("diff") << QStringList{"diff", "@profile"};
    QTest::newRow("apply --dry-run") << QStringList{"apply", "@profile", "--dry-run"};
}

void CliRecordsTest::jobsThatWriteNothing_recordNothing()
{
    QFETCH(QStringList, arguments);
    const QString device = startSims().first();
    const QString profile = folder_->write("line.qcf", profileText());
    arguments.replaceInStrings("@profile", profile);
    const CliResult result = runIn(*folder_, arguments + QStringList{"-p", device});
    // Exit 0 or 1 both count as a finished job here; what is checked is only that the folder gains
    // nothing.
    QVERIFY2(result.exitCode == 0 || result.exitCode == 1, qPrintable(result.describe()));
    QCOMPARE(folder_->entries(), QStringList{"line.qcf"}); // no store, no spool
}

void CliRecordsTest::jobsWhosePortNeverOpened_recordNothing_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<bool>("held");         // another program holds the emulator's port
    QTest::addColumn<QStringList>("ports"); // -p each; @port: the emulator's
    // The exit code the run must end with.
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("recorded"); // the slots that get a record
    // A device path that does not exist, so opening it fails.
    const QString missing = QStringLiteral("/dev/ardenza-missing");
    // clang-format off
    QTest::newRow("COM number naming no device") << QStringList() << false << QStringList{"COM99"} << 69 << QStringList();
    QTest::newRow("device missing") << QStringList() << false << QStringList{missing} << 69 << QStringList();
    QTest::newRow("port busy") << QStringList() << true << QStringList{"@port"} << 75 << QStringList();
    // With the first port real and the second missing, only the first gets a record, and the whole
    // run still ends with the exit code of the missing port.
    QTest::newRow("the first of two ports opens") << QStringList() << false << QStringList{"@port", missing} << 69 << QStringList{"@port"};
    // The port opened: the module on it failed.
    QTest::newRow("no module answers") << QStringList{"--fault", "no-reply"} << false << QStringList{"@port"} << 69 << QStringList{"@port"};
    // clang-format on
}

void CliRecordsTest::jobsWhosePortNeverOpened_recordNothing()
{
    QFETCH(QStringList, simArguments);
    QFETCH(bool, held);
    QFETCH(QStringList, ports);
    QFETCH(int, expected);
    QFETCH(QStringList, recorded);
    const QString device = startSims(simArguments).first();
    ports.replaceInStrings("@port", device);
    recorded.replaceInStrings("@port", device);
    // The holder lives until the end of the test, keeping the port taken through the whole run.
    QProcess holder;
    if (held) {
        holder.start(QStringLiteral(PORT_HOLDER_PROGRAM), {device});
        // The holder prints "held" once it has the port, so waiting for that line makes sure the
        // program starts only after the port is taken.
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    }
    const QString store = "sqlite:" + folder_->path("records.sqlite");
    QStringList arguments{"--records", store, "set", "mtu=50"};
    if (ports.size() == 1)
        arguments << "--unit"
                  << "SN-0001";
    for (const QString& port : ports)
        arguments << "-p" << port;
    const CliResult result = runIn(*folder_, arguments);
    QVERIFY2(result.exitCode == expected, qPrintable(result.describe()));
    // Each port's block in the order of -p, its record kept or not.
    qsizetype at = 0;
    for (const QString& port : ports)
        QVERIFY2((at = result.out.indexOf(("== " + port).toUtf8(), at)) >= 0, qPrintable(result.describe()));

    QStringList kept;
    for (const ModuleRecord& record : recordsIn(store)) {
        kept.append(record.slot);
        QVERIFY(record.startedMs > Q_INT64_C(1765000000000)); // December 2025 or later
    }
    QCOMPARE(kept, recorded);
    const CliResult summary = runIn(*folder_, {"--records", store, "records", "summary"});
    // A record with a start time of zero would show as the epoch year in the summary; none may.
    QVERIFY2(summary.exitCode == 0 && !summary.out.contains("1970"), qPrintable(summary.describe()));
}

void CliRecordsTest::killedInTheMiddleOfALoop_leavesWholeRecordsOnly_data()
{
    QTest::addColumn<bool>("storeAway");
    QTest::newRow("into the store") << false;
    // The store's path lies in a folder that is never made, so records must go to the spool.
    QTest::newRow("into the spool") << true; // the store's folder is missing
}

void CliRecordsTest::killedInTheMiddleOfALoop_leavesWholeRecordsOnly()
{
    QFETCH(bool, storeAway);
    const QStringList devices = startSims({"--count", "4"});
    // Three attempts, each with a random number of rounds and a random moment of the kill, to land
    // the kill at different points of writing records.
    for (int attempt = 0; attempt < 3; ++attempt) {
        sim_.control("out"); // fresh modules for every attempt
        sim_.control("in");
        // A folder of its own for each attempt, so a store or spool from an earlier attempt never
        // mixes into the records counted.
        const TestFolder folder;
        const QString profile = folder.write("line.qcf", profileText());
        const QString store = "sqlite:" + folder.path(storeAway ? "gone/records.sqlite" : "records.sqlite");
        QStringList command{"--json",     "-v", "--records", store,   "--station", "line-9",
                            "--operator", "bo", "apply",     profile, "--loop"};
        for (const QString& device : devices)
            command << "-p" << device;
        RunWindow window;
        CliProcess loop(command, {}, environmentIn(folder));
        // A fresh module in each fixture every round; the kill comes at a
        // random moment after one round began, while its records are written.
        const int rounds = 1 + QRandomGenerator::global()->bounded(3);
        QVERIFY(driveRounds(loop, sim_, devices, rounds));
        sim_.control("out");
        // Taking the modules out and waiting until every fixture has reported waiting rounds ×
        // devices times (2 rounds × 4 devices = 8 lines) makes sure all earlier rounds ended
        // before new modules go in.
        QVERIFY(loop.waitForCount(": waiting for a module", qsizetype(rounds) * devices.size(), true));
        sim_.control("in");
        // A random wait of 0 to 599 ms lets the new round get somewhere before the ids printed so
        // far are taken and the process is killed.
        QTest::qWait(QRandomGenerator::global()->bounded(600));
        const QStringList shown = recordIdsShown(loop.outputSoFar());
        ::kill(pid_t(loop.process().processId()), SIGKILL);
        loop.finish();
        window.end();

        // In the spool case the records are in the single spool-*.sqlite file of the state folder;
        // value(0) gives an empty path when there is none.
        const QString kept = storeAway ? "sqlite:" + QDir(folder.path("state/ardenza-config"))
                                                         .entryInfoList({"spool-*.sqlite"})
                                                         .value(0)
                                                         .filePath()
                                       : store;
        const QList<ModuleRecord> records = recordsIn(kept);
        // Every module shown has its record; every record is whole.
        QVERIFY2(records.size() >= shown.size(), qPrintable(QString::number(records.size())));
        for (const QString& id : shown)
            QVERIFY2(idsOf(records).contains(id), qPrintable(id));
        ModuleRecord expected = appliedToFreshModule(profile);
        expected.station = "line-9";
        expected.operatorName = "bo";
        compareEach(records, expected, devices, window);
        // Stops the attempts at the first failure instead of piling up further comparisons on the
        // same store.
        if (QTest::currentTestFailed())
            return;
        // sliced(7) drops the "sqlite:" prefix, leaving the file path for a direct connection.
        OwnConnection own(kept.sliced(7));
        // Each whole record here has 13 register rows, so 8 records must give exactly 104 rows; a
        // record cut off partway would leave fewer.
        QCOMPARE(own.column("SELECT count(*) FROM ardenza_registers"),
                 QStringList{QString::number(records.size() * 13)});
    }
}

void CliRecordsTest::storeOfAnotherKind_refusedAndLeftAsItIs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("arguments"); // @profile
    QTest::addColumn<QString>("message");
    const QString notDatabase = "is not a SQLite database (file is not a database); it was left as it is";
    const QString newer = "has schema version 5, which version 5 or newer may write, and this program writes "
                          "version 4; it was left as it is (a newer ardenza-config writes it)";
    // clang-format off
    for (const auto& [kind, message] : {std::pair{QString("not a database"), notDatabase},
                                        std::pair{QString("newer schema"), newer}}) {
        QTest::addRow("%s: apply", qPrintable(kind)) << kind << QStringList{"apply", "@profile"} << message;
        QTest::addRow("%s: set", qPrintable(kind)) << kind << QStringList{"set", "mtu=50"} << message;
        QTest::addRow("%s: apply --loop", qPrintable(kind)) << kind << QStringList{"apply", "@profile", "--loop"} << message;
        QTest::addRow("%s: records", qPrintable(kind)) << kind << QStringList{"records"} << message;
        QTest::addRow("%s: records summary", qPrintable(kind)) << kind << QStringList{"records", "summary"} << message;
        QTest::addRow("%s: records sync", qPrintable(kind)) << kind << QStringList{"records", "sync"} << message;
    }
    // clang-format on
}

void CliRecordsTest::storeOfAnotherKind_refusedAndLeftAsItIs()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const QString device = startSims().first();
    const QString path = folder_->path("records.sqlite");
    if (kind == "not a database") {
        // A CSV text in place of the store, which SQLite cannot open as a database.
        folder_->write("records.sqlite", "name,unit\nline-1,SN-1\n");
    } else {
        OwnConnection own(path);
        // A real SQLite file whose schema table says version 5, above the version the expected
        // message says this program writes.
        own.column("CREATE TABLE ardenza_schema (id INTEGER PRIMARY KEY, version INTEGER NOT NULL)");
        own.column("INSERT INTO ardenza_schema VALUES (1, 5)");
    }
    // The store's bytes before the run, to prove the refused run left the file as it was.
    const QByteArray before = TestFolder::bytes(path);
    arguments.replaceInStrings("@profile", folder_->write("line.qcf", profileText()));
    if (arguments.first() != "records")
        arguments << "-p" << device;

    const CliResult result = runIn(*folder_, QStringList{"--records", "sqlite:" + path} + arguments);
    QVERIFY2(result.exitCode == 78, qPrintable(result.describe()));
    QCOMPARE(QString::fromUtf8(result.err),
             QStringLiteral("ardenza-cli: the records store sqlite:%1 %2\n").arg(path, message));
    QCOMPARE(TestFolder::bytes(path), before);
    QCOMPARE(folder_->entries(), QStringList({"line.qcf", "records.sqlite"})); // no journal, no spool
    // The module was not touched either.
    const CliResult read = runIn(*folder_, {"--json", "read", "-p", device});
    QList<int> values;
    for (const QJsonValue& entry : read.json()["ports"][0]["registers"].toArray())
        values.append(entry["value"].toInt());
    QCOMPARE(values, freshModuleValues);
}

void CliRecordsTest::namesWithAnyCharacters_storedAndShownVerbatim_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("unitCsv"); // the unit's cell in CSV
    // clang-format off
    QTest::newRow("quotes") << "SN \"7\" O'Brien" << "line 'A'" << "\"SN \"\"7\"\" O'Brien\"";
    // Semicolons and text that reads like SQL need no quoting in CSV and must be stored and shown
    // as plain text.
    QTest::newRow("semicolon and SQL") << "u1'; DROP TABLE ardenza_records; --" << "a;b" << "u1'; DROP TABLE ardenza_records; --";
    QTest::newRow("markup") << "<script>alert('x')</script>" << "<b>line</b>" << "<script>alert('x')</script>";
    QTest::newRow("non-ASCII") << "Größe-日本-Ünit-№5" << "Küche Ωmega" << "Größe-日本-Ünit-№5";
    // A cell starting with = gets a leading apostrophe and, as it holds a comma, is quoted as
    // well: =1+2,3 becomes "'=1+2,3".
    QTest::newRow("comma, formula start") << "=1+2,3" << "@line" << "\"'=1+2,3\"";
    // clang-format on
}

void CliRecordsTest::namesWithAnyCharacters_storedAndShownVerbatim()
{
    QFETCH(QString, unit);
    QFETCH(QString, station);
    QFETCH(QString, unitCsv);
    const QString device = startSims().first();
    const QString store = "sqlite:" + folder_->path("records.sqlite");
    const CliResult set = runIn(
        *folder_, {"--records", store, "--station", station, "set", "mtu=50", "--unit", unit, "-p", device});
    QVERIFY2(set.exitCode == 0, qPrintable(set.describe()));

    const QList<ModuleRecord> kept = recordsIn(store);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].unitId, unit);
    QCOMPARE(kept[0].station, station);
    const QString id = kept[0].id.toString(QUuid::WithoutBraces);

    const CliResult json =
        runIn(*folder_, {"--records", store, "records", "--unit", unit, "--format", "json"});
    const QJsonArray listed = json.json()["records"].toArray();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0]["unit_id"].toString(), unit);
    QCOMPARE(listed[0]["station"].toString(), station);
    const CliResult csv =
        runIn(*folder_, {"--records", store, "records", "--station", station, "--format", "csv"});
    const QStringList csvLines = QString::fromUtf8(csv.out).split("\r\n");
    // CSV lines end with CR LF, so splitting a heading and one record gives three pieces, the last
    // one empty.
    QCOMPARE(csvLines.size(), 3); // heading, the record, the end of the last line
    QVERIFY2(csvLines[1].contains("," + unitCsv + ","), qPrintable(csvLines[1]));
    const CliResult table = runIn(*folder_, {"--records", store, "records", "--unit", unit});
    const QString row = QString::fromUtf8(table.out).section('\n', 1, 1);
    // In the table the station follows the seconds of the start time, with two spaces on each
    // side, and is shown unescaped.
    QVERIFY2(row.contains(QRegularExpression(":\\d\\d  " + QRegularExpression::escape(station) + "  ")),
             qPrintable(row));
    QVERIFY2(row.contains(QRegularExpression("  " + QRegularExpression::escape(unit) + "  +passed  ")),
             qPrintable(row));
    const CliResult shown = runIn(*folder_, {"--records", store, "records", "show", id});
    const QString text = QString::fromUtf8(shown.out);
    QVERIFY2(text.contains(QRegularExpression("\nunit +" + QRegularExpression::escape(unit) + "\n")),
             qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression("\nstation +" + QRegularExpression::escape(station) + "\n")),
             qPrintable(text));
}

void CliRecordsTest::scan_eachModuleTakesTheOldestUnusedId()
{
    const QString device = startSims().first();
    const QString store = "sqlite:" + folder_->path("records.sqlite");
    const QString profile = folder_->write("line.qcf", profileText());
    CliProcess loop({"--json", "-v", "--records", store, "apply", profile, "--loop", "--scan", "-p", device},
                    {}, environmentIn(*folder_));
    // The module waits for its id.
    QVERIFY(loop.waitForOutput(": scan the unit id", true));
    QVERIFY(!loop.outputSoFar().contains("\"module\""));
    // Blanks around an id go; an id that is no text, or holds a character
    // that alters how it shows, is refused with the character escaped.
    loop.process().write(QByteArray("SN-D\0X\nSN-\xffZ\nSN-\xe2\x80\xae"
                                    "9\n  SN-1 \t\r\nSN-1\n\n\tSN-2  \n",
                                    45));
    QVERIFY(loop.waitForOutput(
        "the scanned unit id \"SN-D\\x00X\" is refused: it may not hold control characters", true));
    QVERIFY(loop.waitForOutput("is refused: it is not UTF-8 text", true));
    QVERIFY(
        loop.waitForOutput("the scanned unit id \"SN-\\u202E9\" is refused: it may not hold U+202E", true));
    // Trimmed of its blanks the first SN-1 is taken, so the bare SN-1 that follows is refused as a
    // repeat.
    QVERIFY(loop.waitForOutput("unit id SN-1 was scanned before in this run; it is refused", true));
    QVERIFY(loop.waitForCount("\"module\":1,", 1));
    sim_.control("out");
    QVERIFY(loop.waitForOutput(": waiting for a module", true));
    sim_.control("in");
    QVERIFY(loop.waitForCount("\"module\":2,", 1));
    // No id is left and none will come: the next module ends the loop.
    loop.process().closeWriteChannel();
    sim_.control("out");
    QVERIFY(loop.waitForOutput(": waiting for a module", true));
    sim_.control("in");
    const CliResult result = loop.finish();
    QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
    QVERIFY(result.err.contains("no unit id is left and standard input is closed: ending"));

    QStringList shownUnits;
    for (const QJsonObject& line : jsonLines(result.out))
        if (line["event"] == "module")
            shownUnits.append(line["unit_id"].toString());
    // Only the two accepted ids made modules, in the order they were scanned.
    QCOMPARE(shownUnits, QStringList({"SN-1", "SN-2"}));
    QStringList keptUnits;
    for (const ModuleRecord& record : recordsIn(store))
        keptUnits.append(record.unitId);
    QCOMPARE(keptUnits, QStringList({"SN-1", "SN-2"}));
    // The last JSON line is the run's summary, counting two modules on the one port.
    QCOMPARE(jsonLines(result.out).last()["ports"][0]["modules"].toInt(), 2);
}

void CliRecordsTest::spoolUnwritable_moduleFails_loopGoesOn()
{
    const QString device = startSims().first();
    const QString profile = folder_->write("line.qcf", profileText());
    // The store's folder is missing, and the spool's folder cannot be made under a file.
    QProcessEnvironment environment = environmentIn(*folder_);
    environment.insert("XDG_STATE_HOME", profile + "/state");
    CliProcess loop({"--json", "-v", "--records", "sqlite:" + folder_->path("gone/records.sqlite"), "apply",
                     profile, "--loop", "-p", device},
                    {}, environment);
    QVERIFY(driveRounds(loop, sim_, {device}, 2));
    const CliResult result = interruptLoop(loop);

    // The run ends with the exit code that each of the two unstored modules reported.
    QVERIFY2(result.exitCode == 74, qPrintable(result.describe()));
    const QList<QJsonObject> lines = jsonLines(result.out);
    // One line for each of the two modules and the summary.
    QCOMPARE(lines.size(), 3);
    for (int module = 0; module < 2; ++module) {
        QCOMPARE(lines[module]["status"].toString(), "record-not-stored");
        QCOMPARE(lines[module]["exit_code"].toInt(), 74);
        QVERIFY(lines[module]["record_id"].isNull());
        const QString message = lines[module]["message"].toString();
        QVERIFY2(message.startsWith("record not stored: the records store sqlite:" +
                                    folder_->path("gone/records.sqlite") + " cannot be opened"),
                 qPrintable(message));
        QVERIFY2(message.endsWith("(the module itself: ok)"), qPrintable(message));
    }
    // Both modules count as failed although the message says the module itself was ok: a record
    // that cannot be kept fails the module.
    QCOMPARE(lines[2]["ports"][0]["modules"].toInt(), 2);
    QCOMPARE(lines[2]["ports"][0]["passed"].toInt(), 0);
    QCOMPARE(lines[2]["ports"][0]["failed"].toInt(), 2);
}

QString CliRecordsTest::spoolOf(const QString& store) const
{
    // The spool's path depends on XDG_STATE_HOME, so it is pointed at the folder's state path just
    // while spoolFor computes it, then set back.
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", folder_->path("state").toUtf8());
    const QString spool = ardenza::records::StoreLocation::spoolFor(storeAt(store)).path;
    qputenv("XDG_STATE_HOME", state);
    // The spool's folder is made so that the damaged spool can be written there before the program
    // runs.
    QDir().mkpath(QFileInfo(spool).path());
    return spool;
}

QString CliRecordsTest::setAsideSpool() const
{
    const QFileInfoList found =
        QDir(folder_->path("state/ardenza-config")).entryInfoList({"spool-*.damaged-*.sqlite"});
    // Exactly one set-aside file is expected; otherwise the text such as "0 set aside" goes into
    // the compared message and makes the failure show the count.
    return found.size() == 1 ? found[0].filePath() : QString::number(found.size()) + " set aside";
}

void CliRecordsTest::spoolDamaged_syncForwardsWhatCanBeReadOnceAndKeepsTheFile_data()
{
    QTest::addColumn<QStringList>("arguments"); // @device
    QTest::addColumn<int>("written");           // records the command adds
    QTest::newRow("records sync") << QStringList{"records", "sync"} << 0;
    QTest::newRow("a set, which forwards first") << QStringList{"set", "mtu=50", "-p", "@device"} << 1;
}

void CliRecordsTest::spoolDamaged_syncForwardsWhatCanBeReadOnceAndKeepsTheFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, written);
    arguments.replaceInStrings("@device", startSims().first());
    const QString store = "sqlite:" + folder_->path("records.sqlite");
    const QString spool = spoolOf(store);
    // The spool is written with 200 records and then the page holding unit-100 is damaged;
    // readable counts the units still found in the table leaves of those bytes.
    const QByteArray broken = damagedSpool(spool, 200, pageHolding("unit-100")).broken;
    const int readable = int(unitsIn(tableLeaves(broken)).size());
    // The damage must lose some records but leave most of them readable.
    QVERIFY(readable > 150 && readable < 200);

    const CliResult sync = runIn(*folder_, QStringList{"--records", store} + arguments);
    QVERIFY2(sync.exitCode == 0, qPrintable(sync.describe()));
    QCOMPARE(QString::fromUtf8(sync.err),
             QStringLiteral(
                 "ardenza-cli: the spool %1 was damaged: %2 records could still be read from it and wait "
                 "in a new spool; the damaged file is kept as %3\n"
                 "ardenza-cli: forwarded %2 records from the spool %1 to %4\n")
                 .arg(spool)
                 .arg(readable)
                 .arg(setAsideSpool(), store));
    // The store holds every readable record plus the record the command itself wrote: 0 for a
    // sync, 1 for a set.
    QCOMPARE(recordsIn(store).size(), readable + written);
    QCOMPARE(TestFolder::bytes(setAsideSpool()), broken);

    const CliResult again = runIn(*folder_, {"--json", "--records", store, "records", "sync"});
    QVERIFY2(again.exitCode == 0, qPrintable(again.describe()));
    // A second sync finds nothing to forward and sets nothing aside, so the salvage happens only
    // once and the kept file stays byte for byte as it was.
    QCOMPARE(again.json()["forwarded"].toInt(), 0);
    QVERIFY(again.json()["set_aside"].isNull());
    QCOMPARE(recordsIn(store).size(), readable + written);
    QCOMPARE(TestFolder::bytes(setAsideSpool()), broken);
}

void CliRecordsTest::spoolDamaged_setSpoolsIntoANewSpool()
{
    // The store is away, and the spool's newest page of records, which the next record must pass, is damaged.
    const QString device = startSims().first();
    // The "later" folder does not exist yet, so the store cannot be opened and the set must spool
    // its record.
    const QString store = "sqlite:" + folder_->path("later/records.sqlite");
    const QString spool = spoolOf(store);
    // The damaged page holds unit-199, the newest of the 200 records.
    const QByteArray broken = damagedSpool(spool, 200, pageHolding("unit-199")).broken;
    const int readable = int(unitsIn(tableLeaves(broken)).size());

    const CliResult set =
        runIn(*folder_, {"--records", store, "set", "mtu=50", "--unit", "SN-9", "-p", device});
    QVERIFY2(set.exitCode == 0, qPrintable(set.describe()));
    const QString salvaged =
        QStringLiteral("; the spool %1 was damaged: %2 records could still be read from it "
                       "and wait in a new spool; the damaged file is kept as %3\n")
            .arg(spool)
            .arg(readable)
            .arg(setAsideSpool());
    // The salvage message comes after "; " as part of the set's other output on standard error.
    QVERIFY2(set.err.contains(salvaged.toUtf8()), qPrintable(set.describe()));
    QCOMPARE(TestFolder::bytes(setAsideSpool()), broken);

    QVERIFY(QDir().mkpath(folder_->path("later"))); // the store is back
    const CliResult sync = runIn(*folder_, {"--json", "--records", store, "records", "sync"});
    QVERIFY2(sync.exitCode == 0, qPrintable(sync.describe()));
    // The sync forwards the salvaged records plus the one the set spooled: readable + 1.
    QCOMPARE(sync.json()["forwarded"].toInt(), readable + 1);
    const QList<ModuleRecord> kept = recordsIn(store);
    QCOMPARE(kept.size(), readable + 1);
    QCOMPARE(kept.last().unitId, "SN-9");
}

QString CliRecordsTest::storeOfSamples()
{
    const QString path = folder_->path("samples.sqlite");
    // The store is built directly through RecordStore, not through the program, so every field is
    // under the test's control.
    ardenza::records::RecordStore store(sqliteAt(path));
    // The second profile differs from the first in one parameter, so its file has content of its
    // own.
    const QString profileTwo = folder_->write("two.qcf", profileText({{"para_00", "3"}}));
    for (int n = 0; n < querySamples.size(); ++n) {
        const Sample& sample = querySamples[n];
        ModuleRecord record = sampleRecord(n);
        record.startedMs = sample.startedMs;
        record.unitId = sample.unit;
        record.station = sample.station;
        record.status = sample.status;
        record.runId = runNumbered(sample.run);
        if (sample.profile == 2) {
            // The canonical path is recorded, so a query path written with "sub/.." must be
            // resolved to match it.
            record.profilePath = QFileInfo(profileTwo).canonicalFilePath();
            record.profileSha256 = ProfileTwoSha;
        } else if (sample.profile == 0) {
            record.profilePath = record.profileSha256 = QString();
        }
        ardenza::records::StoreError error;
        if (!store.insert(record, &error))
            qFatal("%s", qPrintable(error.message));
    }
    return "sqlite:" + path;
}

void CliRecordsTest::queries_chooseRecords_data()
{
    QTest::addColumn<QStringList>("arguments"); // @two: a way to write the second profile's path
    QTest::addColumn<QList<int>>("expected");   // sample numbers, oldest first
    const QString runTwo = runNumbered(2).toString(QUuid::WithoutBraces);
    // clang-format off
    QTest::newRow("all") << QStringList{} << QList<int>{0, 1, 2, 3, 4};
    // With TZ set to Berlin, only sample 0 falls on the local day before the one named, so --since
    // that day drops it alone.
    QTest::newRow("since a local day") << QStringList{"--since", "2025-12-16"} << QList<int>{1, 2, 3, 4};
    // --until a day runs to its last millisecond: sample 3 at one millisecond before the next
    // local midnight is in, sample 4 at that midnight is out.
    QTest::newRow("until a local day, to its end") << QStringList{"--until", "2025-12-16"} << QList<int>{0, 1, 2, 3};
    QTest::newRow("one local day") << QStringList{"--since", "2025-12-16", "--until", "2025-12-16"} << QList<int>{1, 2, 3};
    QTest::newRow("since a local time") << QStringList{"--since", "2025-12-16T09:00"} << QList<int>{2, 3, 4};
    // Sample 2 starts at 09:00:00.000 local, one millisecond before this bound, so it is left out.
    QTest::newRow("since a local time, a space and ms") << QStringList{"--since", "2025-12-16 09:00:00.001"} << QList<int>{3, 4};
    // 08:00:00Z is the very instant of sample 2, and --since includes it.
    QTest::newRow("since a UTC time") << QStringList{"--since", "2025-12-16T08:00:00Z"} << QList<int>{2, 3, 4};
    // 09:00+01:00 is also the instant of sample 2, and --until with a time leaves a record at
    // exactly that instant out, so only 0 and 1 remain.
    QTest::newRow("until a time with an offset") << QStringList{"--until", "2025-12-16T09:00+01:00"} << QList<int>{0, 1};
    QTest::newRow("unit") << QStringList{"--unit", "u-b"} << QList<int>{2, 4};
    QTest::newRow("station") << QStringList{"--station", "line-2"} << QList<int>{2, 3};
    QTest::newRow("status") << QStringList{"--status", "passed"} << QList<int>{0, 2};
    QTest::newRow("profile by SHA-256") << QStringList{"--profile", ProfileTwoSha} << QList<int>{2};
    QTest::newRow("profile by SHA-256 in capitals") << QStringList{"--profile", ProfileOneSha.toUpper()} << QList<int>{0, 1, 4};
    QTest::newRow("profile by path, resolved") << QStringList{"--profile", "@two"} << QList<int>{2};
    // Samples 0, 1 and 4 keep sampleRecord's profile path, which matches when given exactly as
    // recorded, though no such file exists.
    QTest::newRow("profile by a path as recorded") << QStringList{"--profile", "/srv/line.qcf"} << QList<int>{0, 1, 4};
    QTest::newRow("run") << QStringList{"--run", runTwo} << QList<int>{2, 3};
    // The limit keeps the newest two, still listed oldest first.
    QTest::newRow("the newest two") << QStringList{"--limit", "2"} << QList<int>{3, 4};
    QTest::newRow("unit and status") << QStringList{"--unit", "u-b", "--status", "interrupted"} << QList<int>{4};
    QTest::newRow("nothing matches") << QStringList{"--unit", "u-z"} << QList<int>{};
    // clang-format on
}

void CliRecordsTest::queries_chooseRecords()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<int>, expected);
    const QString store = storeOfSamples();
    QDir().mkpath(folder_->path("sub"));
    // "sub" is made so the path through "sub/.." resolves to the second profile's canonical path.
    arguments.replaceInStrings("@two", folder_->path("sub/../two.qcf"));
    QProcessEnvironment environment = environmentIn(*folder_);
    // Local days and times in the query arguments are read in this zone.
    environment.insert("TZ", "Europe/Berlin");
    const CliResult result =
        runInProcess(QStringList{"--records", store, "--json", "records"} + arguments, environment);
    QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
    QStringList ids;
    for (const QJsonValue& record : result.json()["records"].toArray())
        ids.append(record["record_id"].toString());
    QStringList expectedIds;
    for (int n : expected)
        expectedIds.append(sampleId(n).toString(QUuid::WithoutBraces));
    QCOMPARE(ids, expectedIds);
}

void CliRecordsTest::formats_tableInLocalTime_csvAndJsonInUtc()
{
    const QString store = storeOfSamples();
    QProcessEnvironment environment = environmentIn(*folder_);
    environment.insert("TZ", "Europe/Berlin");
    const auto run = [&](const QStringList& arguments) {
        return runInProcess(QStringList{"--records", store, "records", "--unit", "u-b"} + arguments,
                            environment);
    };
    const QString two = sampleId(2).toString(QUuid::WithoutBraces);
    const QString four = sampleId(4).toString(QUuid::WithoutBraces);
    QCOMPARE(QString::fromUtf8(run({}).out),
             QStringLiteral(
                 "started              station  operator  slot%1  unit  status       time       record\n"
                 "2025-12-16 09:00:00  line-2   ana       %2  u-b   passed       1063.9 ms  %3\n"
                 "2025-12-17 00:00:00  line-1   ana       %4  u-b   interrupted  1065.9 ms  %5\n")
                 .arg(QString(sampleRecord(2).slot.size() - 4, ' '), sampleRecord(2).slot, two,
                      sampleRecord(4).slot, four));
    const QStringList csv = QString::fromUtf8(run({"--format", "csv"}).out).split("\r\n");
    QCOMPARE(csv[0],
             "record_id,run_id,started_utc,duration_ms,station,operator,slot,slot_position,device,by_path,"
             "adapter_vid,adapter_pid,adapter_serial,adapter_driver,latency_timer_ms,line_speed,unit_id,"
             "profile_path,profile_sha256,overrides,status,"
             "exit_code,message,tool_version,trial,voided_utc,voided_by,void_reason");
    // Fields 2 and 3 are started_utc and duration_ms, so this checks UTC times with milliseconds
    // and durations with one decimal.
    QCOMPARE(csv[1].section(',', 2, 3), "2025-12-16T08:00:00.000Z,1063.9");
    QCOMPARE(csv[2].section(',', 2, 3), "2025-12-16T23:00:00.000Z,1065.9");
    const QJsonArray json = QJsonDocument::fromJson(run({"--format", "json"}).out)["records"].toArray();
    QCOMPARE(json[0]["started"].toString(), "2025-12-16T08:00:00.000Z");
    QCOMPARE(json[1]["started"].toString(), "2025-12-16T23:00:00.000Z");
}

void CliRecordsTest::summary_byLocalDay_givesTheYield()
{
    const QString store = storeOfSamples();
    QProcessEnvironment environment = environmentIn(*folder_);
    environment.insert("TZ", "Europe/Berlin");
    const CliResult result =
        runInProcess({"--records", store, "--json", "records", "summary", "--by", "day"}, environment);
    QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
    // group, records, units, passed, failed, first pass, median, slowest
    const QList<QList<QVariant>> expected{
        {"2025-12-15", 1, 1, 1, 0, 1, 1061.9, 1061.9},
        {"2025-12-16", 3, 3, 1, 2, 1, 1063.9, 1064.9},
        {"2025-12-17", 1, 1, 0, 1, 0, 1065.9, 1065.9},
    };
    const QJsonArray groups = result.json()["groups"].toArray();
    QCOMPARE(groups.size(), expected.size());
    for (qsizetype row = 0; row < expected.size(); ++row) {
        const QList<QVariant>& values = expected[row];
        const QJsonValue group = groups[row];
        QCOMPARE(group["group"].toString(), values[0].toString());
        QCOMPARE(group["records"].toInt(), values[1].toInt());
        QCOMPARE(group["units"].toInt(), values[2].toInt());
        QCOMPARE(group["passed"].toInt(), values[3].toInt());
        QCOMPARE(group["failed"].toInt(), values[4].toInt());
        QCOMPARE(group["first_pass"].toInt(), values[5].toInt());
        QCOMPARE(group["median_ms"].toDouble(), values[6].toDouble());
        QCOMPARE(group["slowest_ms"].toDouble(), values[7].toDouble());
    }
    const CliResult table = runInProcess({"--records", store, "records", "summary"}, environment);
    QVERIFY2(
        table.out.contains("2025-12-16  3      1       2       33.3 %            1063.9 ms  1064.9 ms\n"),
        table.out.constData());
}

QString CliRecordsTest::storeWithIds(const QStringList& ids)
{
    const QString path = folder_->path("ids.sqlite");
    ardenza::records::RecordStore store(sqliteAt(path));
    for (const QString& id : ids) {
        // Every record is a copy of sample 0 and differs only in its id.
        ModuleRecord record = sampleRecord(0);
        record.id = QUuid::fromString(id);
        ardenza::records::StoreError error;
        if (!store.insert(record, &error))
            qFatal("%s", qPrintable(error.message));
    }
    return "sqlite:" + path;
}

void CliRecordsTest::output_toAFile_asOnStdout_data()
{
    QTest::addColumn<QStringList>("arguments");
    const QString two = sampleId(2).toString(QUuid::WithoutBraces);
    QTest::newRow("records, a table") << QStringList{"records"};
    QTest::newRow("records, CSV") << QStringList{"records", "--format", "csv"};
    QTest::newRow("records, JSON, -q") << QStringList{"-q", "records", "--format", "json"};
    QTest::newRow("records summary") << QStringList{"records", "summary", "--by", "station"};
    QTest::newRow("records summary, JSON") << QStringList{"--json", "records", "summary"};
    QTest::newRow("records show") << QStringList{"records", "show", two};
}

void CliRecordsTest::output_toAFile_asOnStdout()
{
    QFETCH(QStringList, arguments);
    const QString store = storeOfSamples();
    const QStringList withStore = QStringList{"--records", store} + arguments;
    // The stdout run swaps a lone -q for -v and must print something, giving the reference the
    // file is compared with.
    const CliResult printed =
        runIn(*folder_, QStringList(withStore).replaceInStrings(QRegularExpression("^-q$"), "-v"));
    QVERIFY2(printed.exitCode == 0 && !printed.out.isEmpty(), qPrintable(printed.describe()));
    const QString file = folder_->path("out.txt");
    const CliResult written = runIn(*folder_, withStore + QStringList{"-o", file});
    QVERIFY2(written.exitCode == 0, qPrintable(written.describe()));
    // With -o the output goes to the file only, leaving standard output empty.
    QCOMPARE(written.out, QByteArray());
    QFile output(file);
    QVERIFY(output.open(QIODevice::ReadOnly));
    QByteArray bytes = output.readAll();
    // JSON documents differ in nothing but what they say of the run itself.
    if (arguments.contains("json") || arguments.contains("--json"))
        QCOMPARE(QJsonDocument::fromJson(bytes).object().value("records"),
                 QJsonDocument::fromJson(printed.out).object().value("records"));
    else
        QCOMPARE(bytes, printed.out);
}

void CliRecordsTest::output_fileThatCannotBeWritten_isSaid()
{
    const QString store = storeOfSamples();
    const QString file = folder_->path("no-such-folder/out.csv");
    const CliResult result = runIn(*folder_, {"--records", store, "records", "--format", "csv", "-o", file});
    QCOMPARE(result.exitCode, 74);
    QVERIFY2(result.err.contains("cannot write " + file.toUtf8()), result.err.constData());
    // records sync takes no -o: it is refused and makes no file.
    const CliResult sync = runIn(*folder_, {"--records", store, "records", "sync", "-o", folder_->path("s")});
    QCOMPARE(sync.exitCode, 64);
    QVERIFY(!QFile::exists(folder_->path("s")));
}

void CliRecordsTest::show_prefixOfAnId_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("shown"); // the record shown, or what the message names
    const QString one = QStringLiteral("aaaa0000-0000-4000-8000-000000000001");
    const QString two = QStringLiteral("aaaa0000-0000-4000-8000-000000000002");
    const QString other = QStringLiteral("aaab0000-0000-4000-8000-000000000003");
    QTest::newRow("the whole id") << one << 0 << one;
    QTest::newRow("a prefix of one") << "aaab" << 0 << other;
    QTest::newRow("a prefix in capitals") << "AAAB0000-" << 0 << other;
    // 35 of the 36 characters, so one digit short of the whole id still picks exactly one record.
    QTest::newRow("a prefix up to the last digit") << other.left(35) << 0 << other;
    QTest::newRow("the whole id in braces") << "{" + two + "}" << 0 << two;
    // A prefix matching two records shows neither: it is refused and the message names both.
    QTest::newRow("a prefix of two lists both") << "aaaa" << 64 << one + ", " + two;
    QTest::newRow("a prefix of none") << "aaac" << 66 << "no record in";
    // Characters that are wildcards or quotes in SQL patterns are refused as no record id instead
    // of matching anything.
    QTest::newRow("a LIKE wildcard") << "aa%" << 64 << "is no record id";
    QTest::newRow("an underscore") << "aaa_" << 64 << "is no record id";
    QTest::newRow("a quote") << "a'" << 64 << "is no record id";
    // One character longer than a whole id, so it cannot be a prefix of one.
    QTest::newRow("too long") << one + "0" << 64 << "is no record id";
}

void CliRecordsTest::show_prefixOfAnId()
{
    QFETCH(QString, given);
    QFETCH(int, exitCode);
    QFETCH(QString, shown);
    const QString store =
        storeWithIds({"aaaa0000-0000-4000-8000-000000000001", "aaaa0000-0000-4000-8000-000000000002",
                      "aaab0000-0000-4000-8000-000000000003"});
    const CliResult result = runIn(*folder_, {"--records", store, "records", "show", given});
    QVERIFY2(result.exitCode == exitCode, qPrintable(result.describe()));
    if (exitCode == 0)
        QVERIFY2(result.out.startsWith("record     " + shown.toUtf8() + "\n"), result.out.constData());
    else
        QVERIFY2(result.err.contains(shown.toUtf8()), result.err.constData());
}

void CliRecordsTest::readingAStoreThatIsNotThere_saysSoAndMakesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("records") << QStringList{"records"};
    QTest::newRow("records summary") << QStringList{"records", "summary"};
    QTest::newRow("records show") << QStringList{"records", "show", "aaaa"};
    QTest::newRow("records --format csv -o") << QStringList{"records", "--format", "csv", "-o", "@out"};
}

void CliRecordsTest::readingAStoreThatIsNotThere_saysSoAndMakesNothing()
{
    QFETCH(QStringList, arguments);
    arguments.replaceInStrings("@out", folder_->path("out.csv"));
    // A misnamed file in an existing folder, and a path in a folder that does not exist.
    for (const char* name : {"typo.sqlite", "no-such-folder/records.sqlite"}) {
        const QString path = folder_->path(name);
        const QStringList before = folder_->entries();
        const CliResult result = runIn(*folder_, QStringList{"--records", "sqlite:" + path} + arguments);
        QVERIFY2(result.exitCode == 66, qPrintable(result.describe()));
        QVERIFY2(result.err.contains("the records store sqlite:" + path.toUtf8() + " does not exist"),
                 result.err.constData());
        QVERIFY(!QFileInfo::exists(path));
        // The folder's entries are unchanged: reading a store that is not there makes neither the
        // store, its folder nor an output file.
        QCOMPARE(folder_->entries(), before);
    }
}

// Void records stay, say who voided them, when and why, and count nowhere
// until asked for; a void of an id the store lacks voids none.
void CliRecordsTest::void_setsRecordsAsideAndTheFlagsBringThemBack()
{
    const QString store = storeOfSamples();
    QProcessEnvironment environment = environmentIn(*folder_);
    environment.insert("TZ", "Europe/Berlin");
    const auto run = [&](const QStringList& arguments) {
        return runInProcess(QStringList{"--records", store} + arguments, environment);
    };
    const QString one = sampleId(1).toString(QUuid::WithoutBraces);
    const QString three = sampleId(3).toString(QUuid::WithoutBraces);
    // Sample 9 does not exist, as the store holds samples 0 to 4 only.
    const QString absent = sampleId(9).toString(QUuid::WithoutBraces);
    // Values that would change a statement spliced into SQL.
    const QString reason = "wrong fixture'); DELETE FROM ardenza_records; --";

    // One absent id makes the whole void fail, so sample 1 is not voided either and all five
    // records still list.
    const CliResult missing = run({"records", "void", one, absent, "--reason", reason});
    QVERIFY2(missing.exitCode == 66, qPrintable(missing.describe()));
    QCOMPARE(QString::fromUtf8(missing.err),
             "ardenza-cli: no record in " + store + " has the id " + absent + "; none was voided\n");
    QCOMPARE(run({"--json", "records"}).json()["records"].toArray().size(), 5);

    // The blanks around the reason are trimmed, as the reason shown later equals it without them.
    const CliResult voided = run({"records", "void", one, three, "--reason", "  " + reason + " "});
    QVERIFY2(voided.exitCode == 0, qPrintable(voided.describe()));
    QCOMPARE(QString::fromUtf8(voided.err), "ardenza-cli: voided record " + one + " (by " + loginName() +
                                                ")\nardenza-cli: voided record " + three + " (by " +
                                                loginName() + ")\n");
    // A second void of the same record succeeds but keeps the first reason, user and time.
    const CliResult again = run({"records", "void", one, "--reason", "another"});
    QVERIFY2(again.exitCode == 0, qPrintable(again.describe()));
    QVERIFY2(again.err.contains("was void before; its first void stands"), qPrintable(again.describe()));

    const QJsonObject shown = run({"--json", "records", "show", one}).json()["record"].toObject();
    QCOMPARE(shown["void"]["by"].toString(), loginName());
    QCOMPARE(shown["void"]["reason"].toString(), reason);
    QVERIFY(QDateTime::fromString(shown["void"]["at"].toString(), Qt::ISODateWithMs).isValid());
    // The default true makes a missing trial member fail the comparison.
    QCOMPARE(shown["trial"].toBool(true), false);
    const QString table = QString::fromUtf8(run({"records", "show", one}).out);
    QVERIFY2(
        table.contains(QRegularExpression("\\nvoid +since 20\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, by " +
                                          QRegularExpression::escape(loginName() + ": " + reason) + "\\n")),
        qPrintable(table));

    const auto listed = [&](const QStringList& flags) {
        QStringList ids;
        for (const QJsonValue& record :
             run(QStringList{"--json", "records"} + flags).json()["records"].toArray())
            ids.append(record["record_id"].toString());
        return ids;
    };
    // Five records minus the two voided ones leaves three.
    QCOMPARE(listed({}).size(), 3);
    QVERIFY(!listed({}).contains(one) && !listed({}).contains(three));
    QCOMPARE(listed({"--include-void"}).size(), 5);
    // --include-trial does not bring back voided records.
    QCOMPARE(listed({"--include-trial"}).size(), 3);
    // No cell is "true": voiding does not mark the records as trial ones.
    QVERIFY(run({"records", "--include-void", "--format", "csv"}).out.contains(",true,") == false);
    QVERIFY(
        run({"records", "--include-void", "--format", "csv"}).out.contains("," + loginName().toUtf8() + ","));

    // The 16th in Berlin had u-a's retest, u-b's pass and u-c's differs.
    const auto day16 = [&](const QStringList& flags) {
        const QJsonArray groups =
            run(QStringList{"--json", "records", "summary"} + flags).json()["groups"].toArray();
        // groups[1] is the second local day, the one the comment above describes.
        return groups[1].toObject();
    };
    // Without the voided samples 1 and 3 the day keeps only u-b's pass: one record, one first
    // pass.
    QCOMPARE(day16({})["records"].toInt(), 1);
    QCOMPARE(day16({})["first_pass"].toInt(), 1);
    QCOMPARE(day16({"--include-void"})["records"].toInt(), 3);
    QCOMPARE(day16({"--include-void"})["units"].toInt(), 3);

    // Each of these is refused: a blank reason, no reason, an id that is not one, --include-void
    // with show, and a filter combined with void.
    for (const QStringList& wrong :
         {QStringList{"records", "void", one, "--reason", " "}, QStringList{"records", "void", one},
          QStringList{"records", "void", "not-an-id", "--reason", "x"},
          QStringList{"records", "--include-void", "show", one},
          QStringList{"records", "--since", "2025-12-16", "void", one, "--reason", "x"}}) {
        const CliResult refused = run(wrong);
        QVERIFY2(refused.exitCode == 64, qPrintable(refused.describe()));
    }
    // None of the refused commands voided anything.
    QCOMPARE(listed({"--include-void"}).size(), 5);
}

QTEST_GUILESS_MAIN(CliRecordsTest)
#include "test_cli_records.moc"

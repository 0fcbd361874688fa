// The station engine in process against the emulator: plans, module jobs
// and their retries, an interrupted job, the production loop's modules in
// and out, and the records a job leaves in a SQLite store or its spool.
#include "station/JobPlanner.h"
#include "station/JobRecorder.h"
#include "station/JobRunner.h"

#include "records/store/RecordStore.h"
#include "registers/RegisterNames.h"
#include "sim/ModuleEmulator.h"
#include "support/PlannedJobs.h"
#include "support/RecordSamples.h"
#include "support/StationSetup.h"
#include "support/TestProfiles.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace ardenza;
using namespace ardenza::station;
using ardenza::records::ModuleRecord;
using ardenza::records::StoreLocation;
using ardenza::sim::EmulatorOptions;
using ardenza::sim::Fault;
using ardenza::sim::ModuleEmulator;
using ardenza::testing::planned;
using ardenza::testing::TestFolder;

// Drives the station's planning, job-running and recording code in process against a
// ModuleEmulator, with Qt Test data rows feeding each slot through QFETCH. Each running test
// starts a fresh emulator with startModule, builds WorkerSettings from a plan, and runs a one-port
// JobRunner pass. Its PortReport is then checked against the emulator's registers and the frames
// it received. The recorder tests pass that report to a JobRecorder and read back what reached the
// SQLite store or its spool. These macros register the enum and struct types used as data columns,
// so QFETCH can carry them.
Q_DECLARE_METATYPE(ardenza::station::JobOrder)
Q_DECLARE_METATYPE(ardenza::station::JobStage)
Q_DECLARE_METATYPE(ardenza::station::PlanFailure)
Q_DECLARE_METATYPE(ardenza::sim::Fault)

namespace {

// By address.
using RegisterValues = QMap<int, quint8>;

// Replies come at once in process; only lost ones cost the whole limit.
constexpr int TimeLimitMs = 50;

// profileText()'s Data Rate: a module that holds the profile talks at it.
constexpr qint32 ProfileSpeed = 19200;

// The thirteen register names in register index order, joined by ", ". Split back apart, they are
// the expected plan order of every whole-register job, and they are quoted verbatim in the "no
// register is named" messages.
const QString EveryName = QStringLiteral("tx-channel, rx-channel, tx-timeout, mtu, group-id, sleep-mode, "
                                         "version-output, crc-check, ack-on-wake, csma, power, network-mode, "
                                         "data-rate");

// The short time limit means only a lost reply costs a test any time (50 ms each). The starting
// line speed is the factory speed unless the module already holds the profile's data rate.
WorkerSettings settingsFor(const JobPlan& plan, qint32 speed = registers::FactoryLineSpeed)
{
    return {.plan = plan, .lineSpeed = speed, .timeoutMs = TimeLimitMs};
}

// "mtu verify-differs" for each register whose result is not `except`.
QStringList resultsOtherThan(const PortReport& report, RegisterResult except)
{
    QStringList results;
    for (const RegisterRecord& entry : report.registers)
        if (entry.result != except)
            results.append(registers::registerName(entry.index) + QLatin1Char(' ') +
                           resultName(entry.result));
    return results;
}

// One count per register entry, in report order. A register the job never reached counts 0, which
// is what the no-reply test expects for everything after the first register.
QList<int> attemptsOf(const PortReport& report)
{
    QList<int> attempts;
    for (const RegisterRecord& entry : report.registers)
        attempts.append(entry.attempts);
    return attempts;
}

// The same list taken from a stored record, so the attempts in a report can be compared with what
// was persisted.
QList<int> attemptsOf(const ModuleRecord& record)
{
    QList<int> attempts;
    for (const records::RegisterEntry& entry : record.registers)
        attempts.append(entry.attempts);
    return attempts;
}

// Parses a store text such as "sqlite:" plus a path. If it fails to parse, the whole run aborts,
// because no recorder test can go on without a location.
StoreLocation storeAt(const QString& text)
{
    QString error;
    const std::optional<StoreLocation> location = StoreLocation::parse(text, &error);
    if (!location)
        qFatal("%s", qPrintable(error));
    return *location;
}

// Opens its own RecordStore on the location and reads every record back, apart from the recorder
// that wrote them.
QList<ModuleRecord> recordsIn(const StoreLocation& location)
{
    records::RecordStore store(location);
    return ardenza::testing::everyRecord(store);
}

} // namespace

// folder_ and profile_ live for the whole test case. module_ belongs to one test row.
class ModuleJobsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void plan_takesNamesAndValues_data();
    void plan_takesNamesAndValues();
    void plan_refusesWhatItCannotDo_data();
    void plan_refusesWhatItCannotDo();

    void lostOnce_answersOnlyTheRepeat();
    void apply_writesWhatDiffersAndReadsItBack_data();
    void apply_writesWhatDiffersAndReadsItBack();
    void lostReplies_everyTransactionRetriedOnce_inReportAndRecord_data();
    void lostReplies_everyTransactionRetriedOnce_inReportAndRecord();
    void lostDataRateAcknowledge_followedToTheNewSpeed();
    void noReply_attemptsAsTheRetriesAllow_data();
    void noReply_attemptsAsTheRetriesAllow();
    void interrupted_endsBeforeTheNextTransaction_data();
    void interrupted_endsBeforeTheNextTransaction();
    void loop_oneModuleInAndOutAtATime();

    void recorder_refusedStore_data();
    void recorder_refusedStore();
    void recorder_storeAway_recordWaitsInTheSpool();

private:
    void startModule(EmulatorOptions options);
    // The emulator's device path serves as both port and device. It is the only port any runner
    // here is given, so it needs startModule to have run first.
    PortReport identity() const { return {.port = module_->devicePath(), .device = module_->devicePath()}; }
    PortReport runOnce(const WorkerSettings& settings);
    RecordContext contextFor(const PortReport& port) const;
    static EmulatorOptions holdingTheProfile(const RegisterValues& changes);

    // Holds the station home; the profile inside it is the one "@profile" rows and every apply job
    // use.
    TestFolder folder_;
    QString profile_;
    // Replaced by startModule and released by cleanup.
    std::unique_ptr<ModuleEmulator> module_;
};

void ModuleJobsTest::initTestCase()
{
    // Keeps the profile path that stationHomeIn returns for the test case's lifetime; plan rows
    // swap it in for "@profile".
    profile_ = ardenza::testing::stationHomeIn(folder_);
}

void ModuleJobsTest::cleanup()
{
    // Qt Test calls this after every row, so one row's emulator, its faults and its recorded
    // frames never carry over into the next.
    module_.reset();
}

void ModuleJobsTest::startModule(EmulatorOptions options)
{
    // Any earlier emulator is destroyed here. If the new one fails to start, the run aborts, since
    // every later check would be meaningless.
    module_ = std::make_unique<ModuleEmulator>(options);
    QString error;
    if (!module_->start(&error))
        qFatal("no emulator: %s", qPrintable(error));
}

PortReport ModuleJobsTest::runOnce(const WorkerSettings& settings)
{
    // run() returns one report per port given; with a single port, first() is this module's
    // report.
    JobRunner runner({identity()}, settings);
    return runner.run().first();
}

RecordContext ModuleJobsTest::contextFor(const PortReport& port) const
{
    // Every call gets a new runId. exitStatus maps Ok to 0 and any other status to 1.
    return {.runId = QUuid::createUuid(),
            .station = QStringLiteral("line-1"),
            .operatorName = QStringLiteral("ana"),
            .ports = {port.port},
            .exitStatus = [](PortStatus status) { return status == PortStatus::Ok ? 0 : 1; }};
}

// The emulator starts with the profile's register values, and changes then overwrites them by
// address. The module therefore differs from the profile exactly where changes says; for example,
// {0x09: 64} leaves only mtu different.
EmulatorOptions ModuleJobsTest::holdingTheProfile(const RegisterValues& changes)
{
    QString error;
    EmulatorOptions options{
        .startValues = sim::registerValuesFromList(ardenza::testing::profileRegisters(), &error).value()};
    options.startValues.insert(changes);
    return options;
}

void ModuleJobsTest::plan_takesNamesAndValues_data()
{
    QTest::addColumn<JobOrder>("order");
    QTest::addColumn<QStringList>("registers"); // as planned, in order
    QTest::addColumn<QStringList>("expected");  // NAME=VALUE, of those with a value
    const QStringList profile{"tx-channel=1",  "rx-channel=2", "tx-timeout=30",    "mtu=48",
                              "group-id=4",    "sleep-mode=1", "version-output=0", "crc-check=0",
                              "ack-on-wake=0", "csma=0",       "power=5",          "network-mode=0",
                              "data-rate=2"};
    // Index 3 is mtu, so this row expects the profile with mtu at 100 instead of 48.
    QStringList profileWithMtu = profile;
    profileWithMtu[3] = QStringLiteral("mtu=100");
    // clang-format off
    QTest::newRow("read: every register") << JobOrder{.kind = JobKind::Read}
        << EveryName.split(QLatin1String(", ")) << QStringList();
    // "MTU", "0x00" and "para_02" resolve to mtu, tx-channel and power. The plan keeps the order
    // asked, not register order.
    QTest::newRow("read: by name, address and key, in the order asked")
        << JobOrder{.kind = JobKind::Read, .registers = {"MTU", "0x00", "para_02"}}
        << QStringList{"mtu", "tx-channel", "power"} << QStringList();
    // The plan lists registers in the order assigned, but the expected values below come in
    // register index order, so tx-timeout comes before mtu. The value "0x1E" gives 30, and the
    // captions "disabled", "+7dBm Narrow" and "19.200" map to their codes 0, 6 and 2.
    QTest::newRow("set: numbers, hex and captions")
        << JobOrder{.kind = JobKind::Set, .assignments = {"mtu=48", "tx-timeout=0x1E", "crc-check=disabled", "power=+7dBm Narrow", "data-rate=19.200"}}
        << QStringList{"mtu", "tx-timeout", "crc-check", "power", "data-rate"}
        << QStringList{"tx-timeout=30", "mtu=48", "crc-check=0", "power=6", "data-rate=2"};
    QTest::newRow("apply: every register, the profile's values")
        << JobOrder{.kind = JobKind::Apply, .profilePath = "@profile"} << EveryName.split(QLatin1String(", ")) << profile;
    QTest::newRow("apply: an assignment on top of the profile")
        << JobOrder{.kind = JobKind::Apply, .assignments = {"mtu=100"}, .profilePath = "@profile"}
        << EveryName.split(QLatin1String(", ")) << profileWithMtu;
    // clang-format on
}

void ModuleJobsTest::plan_takesNamesAndValues()
{
    QFETCH(JobOrder, order);
    QFETCH(QStringList, registers);
    QFETCH(QStringList, expected);
    // Only apply rows carry the placeholder; other rows keep an empty path.
    order.profilePath.replace(QLatin1String("@profile"), profile_);
    const PlannedJob job = planned(order);

    QStringList names;
    // Plan order, which can differ from register order.
    for (int index : job.plan.registers)
        names.append(registers::registerName(index));
    QCOMPARE(names, registers);
    QStringList values;
    // Walks every register index and keeps only those the plan expects a value for. Read plans
    // therefore give an empty list.
    for (int index = 0; index < registers::RegisterCount; ++index)
        if (const std::optional<quint8> value = job.plan.expected.at(std::size_t(index)))
            values.append(QStringLiteral("%1=%2").arg(registers::registerName(index)).arg(*value));
    QCOMPARE(values, expected);
    // Only Apply plans load a profile.
    QCOMPARE(job.profile.has_value(), order.kind == JobKind::Apply);
}

void ModuleJobsTest::plan_refusesWhatItCannotDo_data()
{
    QTest::addColumn<JobOrder>("order");
    QTest::addColumn<QByteArray>("profileText"); // written as the profile; empty: none
    QTest::addColumn<PlanFailure>("failure");
    QTest::addColumn<QString>("message"); // @profile: its path, @folder: a folder's
    const QString folder = QStringLiteral("@folder");
    // clang-format off
    QTest::newRow("unknown register") << JobOrder{.kind = JobKind::Read, .registers = {"mtux"}} << QByteArray()
        << PlanFailure::BadRequest << "no register is named mtux (try " + EveryName + ")";
    // 0x09 is mtu's address, so the second spelling repeats the first. The message quotes the
    // spelling that repeated.
    QTest::newRow("a register asked twice by two names") << JobOrder{.kind = JobKind::Read, .registers = {"mtu", "0x09"}} << QByteArray()
        << PlanFailure::BadRequest << "0x09 is asked for twice";
    QTest::newRow("assignment without =") << JobOrder{.kind = JobKind::Set, .assignments = {"mtu48"}} << QByteArray()
        << PlanFailure::BadRequest << "mtu48: write REG=VALUE";
    QTest::newRow("assignment without a register") << JobOrder{.kind = JobKind::Set, .assignments = {"=48"}} << QByteArray()
        << PlanFailure::BadRequest << "=48: write REG=VALUE";
    QTest::newRow("unknown register in an assignment") << JobOrder{.kind = JobKind::Set, .assignments = {"mut=48"}} << QByteArray()
        << PlanFailure::BadRequest << "no register is named mut (try " + EveryName + ")";
    // para_09 is mtu's key, but the message names the register by its name.
    QTest::newRow("a register given twice") << JobOrder{.kind = JobKind::Set, .assignments = {"mtu=1", "para_09=2"}} << QByteArray()
        << PlanFailure::BadRequest << "mtu is given twice";
    QTest::newRow("number above 255") << JobOrder{.kind = JobKind::Set, .assignments = {"mtu=256"}} << QByteArray()
        << PlanFailure::BadValue << "mtu takes 0..255, not \"256\"";
    // A negative number is reported with the same range message as one above 255.
    QTest::newRow("no number at all") << JobOrder{.kind = JobKind::Set, .assignments = {"tx-timeout=-1"}} << QByteArray()
        << PlanFailure::BadValue << "tx-timeout takes 0..255, not \"-1\"";
    QTest::newRow("option past its last") << JobOrder{.kind = JobKind::Set, .assignments = {"crc-check=2"}} << QByteArray()
        << PlanFailure::BadValue << "crc-check takes Disabled (0), Enabled (1), not \"2\"";
    QTest::newRow("list item it lacks") << JobOrder{.kind = JobKind::Set, .assignments = {"network-mode=Master"}} << QByteArray()
        << PlanFailure::BadValue << "network-mode takes Normal (128), Slave (0), not \"Master\"";
    QTest::newRow("apply: a bad value on top of the profile")
        << JobOrder{.kind = JobKind::Apply, .assignments = {"sleep-mode=3"}, .profilePath = "@profile"} << ardenza::testing::profileText()
        << PlanFailure::BadValue << "sleep-mode takes Wake (0), Sleep (1), Standby (2), not \"3\"";
    // The message gives the profile's line, why the value is out of range, and the register that
    // Write All would leave unsent.
    QTest::newRow("profile with a value out of range")
        << JobOrder{.kind = JobKind::Apply, .profilePath = "@profile"} << ardenza::testing::profileText({{"para_09", "300"}})
        << PlanFailure::BadValue << "@profile: [VALUES] para_09 = \"300\": outside 0..255; Write All would send nothing for mtu";
    QTest::newRow("profile missing") << JobOrder{.kind = JobKind::Diff, .profilePath = "@profile"} << QByteArray()
        << PlanFailure::ProfileUnreadable << "@profile: no such file";
    QTest::newRow("profile is a folder") << JobOrder{.kind = JobKind::Apply, .profilePath = folder} << QByteArray()
        << PlanFailure::ProfileUnreadable << folder + ": not a regular file";
    // clang-format on
}

void ModuleJobsTest::plan_refusesWhatItCannotDo()
{
    QFETCH(JobOrder, order);
    QFETCH(QByteArray, profileText);
    QFETCH(PlanFailure, failure);
    QFETCH(QString, message);
    // Each row gets its own folder, with a "profiles" subfolder that stands for a folder given as
    // a profile.
    const TestFolder folder;
    const QString profile = folder.path(QStringLiteral("order.qcf"));
    const QString profiles = folder.path(QStringLiteral("profiles"));
    QVERIFY(QDir().mkdir(profiles));
    // An empty profileText leaves order.qcf unwritten, which the missing-profile row depends on.
    if (!profileText.isEmpty())
        folder.write(QStringLiteral("order.qcf"), profileText);
    // Both the order and the expected message get the same substitution, so messages compare with
    // real paths.
    const auto placed = [&](QString text) {
        return text.replace(QLatin1String("@profile"), profile).replace(QLatin1String("@folder"), profiles);
    };
    order.profilePath = placed(order.profilePath);

    const Planned<PlannedJob> job = planJob(order);
    // The plan must fail with exactly one message.
    const PlanProblem* problem = std::get_if<PlanProblem>(&job);
    QVERIFY(problem);
    QCOMPARE(problem->failure, failure);
    QCOMPARE(problem->messages, QStringList{placed(message)});
}

void ModuleJobsTest::lostOnce_answersOnlyTheRepeat()
{
    // LostOnce drops the first reply to each frame and answers the identical repeat that follows.
    startModule({.fault = Fault::LostOnce});
    // Talks to the module over a bare link session at factory speed, without JobRunner, to pin
    // down what the emulator's fault does on its own.
    link::SessionOpening opening =
        link::openSession({module_->devicePath(), registers::FactoryLineSpeed}, {TimeLimitMs});
    QVERIFY(opening.session);
    link::LinkSession& session = *opening.session;

    // The write is applied even though its reply is lost.
    QCOMPARE(session.writeRegister(0x09, 48).outcome, link::TransactionOutcome::NoReply);
    QCOMPARE(module_->registers().value(0x09), 48); // taken all the same
    QCOMPARE(session.writeRegister(0x09, 48).outcome, link::TransactionOutcome::Acknowledged);
    QCOMPARE(session.readRegister(0x09).outcome, link::TransactionOutcome::NoReply);
    const link::TransactionResult repeat = session.readRegister(0x09);
    QCOMPARE(repeat.outcome, link::TransactionOutcome::Acknowledged);
    QCOMPARE(repeat.value, std::optional<quint8>(48));
    // Answered, the same frame begins a transaction of its own, whose first try is lost again.
    QCOMPARE(session.readRegister(0x09).outcome, link::TransactionOutcome::NoReply);
    QCOMPARE(session.readRegister(0x09).outcome, link::TransactionOutcome::Acknowledged);
}

void ModuleJobsTest::apply_writesWhatDiffersAndReadsItBack_data()
{
    QTest::addColumn<RegisterValues>("changes"); // by address: where the module differs from the profile
    QTest::addColumn<QList<int>>("stuck");
    QTest::addColumn<QList<int>>("refusing");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("results"); // those that are not "same"
    QTest::addColumn<int>("frames");
    // mtu at 64 and power (address 0x02) at 3, where the profile has 48 and 5.
    const RegisterValues mtuAndPower{{0x09, 64}, {0x02, 3}};
    // clang-format off
    QTest::newRow("nothing differs: nothing written") << RegisterValues() << QList<int>() << QList<int>()
        << "ok" << "" << QStringList() << 13;
    // Each differing register adds one write and one read-back: 13 + 2 + 2 = 17 frames.
    QTest::newRow("two differ: written and read back") << mtuAndPower << QList<int>() << QList<int>()
        << "ok" << "" << QStringList{"mtu written", "power written"} << 13 + 2 + 2;
    // The stuck register keeps 64, so only its read-back reveals the difference; the job still
    // writes and reads back power.
    QTest::newRow("stuck mtu: its read-back differs") << mtuAndPower << QList<int>{0x09} << QList<int>()
        << "differs" << "mtu read back 64, not 48" << QStringList{"mtu verify-differs", "power written"} << 13 + 2 + 2;
    // Each of the three attempts to write mtu is refused, and the job stops there. power is never
    // written: 13 reads + 3 = 16 frames.
    QTest::newRow("refusing mtu: NAK ends the job") << mtuAndPower << QList<int>() << QList<int>{0x09}
        << "refused" << "the write of mtu was answered with 15 (3 attempts)"
        << QStringList{"mtu failed", "power not-reached"} << 13 + 3;
    // clang-format on
}

void ModuleJobsTest::apply_writesWhatDiffersAndReadsItBack()
{
    QFETCH(RegisterValues, changes);
    QFETCH(QList<int>, stuck);
    QFETCH(QList<int>, refusing);
    QFETCH(QString, status);
    QFETCH(QString, message);
    QFETCH(QStringList, results);
    QFETCH(int, frames);
    EmulatorOptions options = holdingTheProfile(changes);
    options.stuckRegisters = stuck;
    options.refusingRegisters = refusing;
    startModule(options);

    // Starts at the profile's data rate because the emulator already holds the profile's values,
    // including Data Rate.
    const PortReport report =
        runOnce(settingsFor(planned({.kind = JobKind::Apply, .profilePath = profile_}).plan, ProfileSpeed));

    QCOMPARE(statusName(report.status), status);
    QCOMPARE(report.message, message);
    QCOMPARE(resultsOtherThan(report, RegisterResult::Same), results);
    QCOMPARE(module_->frames().size(), frames);
    // Each register's before value must equal what the emulator started with, so the read stage
    // reports the module as it was found.
    for (const RegisterRecord& entry : report.registers)
        QCOMPARE(entry.before, std::optional(module_->options().startValues.value(
                                   registers::registerEntry(entry.index).address)));
}

void ModuleJobsTest::lostReplies_everyTransactionRetriedOnce_inReportAndRecord_data()
{
    QTest::addColumn<bool>("verify");
    QTest::addColumn<int>("retries");
    QTest::addColumn<QString>("result");
    // Unverified: one write per register, lost then repeated, makes 2 attempts. Verified: the
    // write and its read-back, 2 × 2 = 4 attempts. One retry per transaction is enough either way.
    QTest::addColumn<int>("attempts"); // each register's: two for each transaction
    QTest::newRow("unverified, one retry allowed") << false << 1 << "written-unverified" << 2;
    QTest::newRow("verified, two retries allowed") << true << 2 << "written" << 4;
}

void ModuleJobsTest::lostReplies_everyTransactionRetriedOnce_inReportAndRecord()
{
    QFETCH(bool, verify);
    QFETCH(int, retries);
    QFETCH(QString, result);
    QFETCH(int, attempts);
    startModule({.fault = Fault::LostOnce});
    const TestFolder folder;
    const StoreLocation store =
        storeAt(QStringLiteral("sqlite:") + folder.path(QStringLiteral("records.sqlite")));
    QStringList notices;
    const std::unique_ptr<JobRecorder> recorder = JobRecorder::start(
        contextFor(identity()), store, [&notices](const QString& notice) { notices.append(notice); });
    // An empty optional means the store was not refused.
    QVERIFY(!recorder->storeReady());

    const QStringList assignments{"mtu=48", "power=5", "tx-channel=3"};
    // Three assignments give three register entries and 3 × attempts frames.
    PortReport report = runOnce(settingsFor(
        planned({.kind = JobKind::Set, .assignments = assignments, .verify = verify, .retries = retries})
            .plan));
    QCOMPARE(statusName(report.status), QStringLiteral("ok"));
    QCOMPARE(resultsOtherThan(report, RegisterResult::Same),
             QStringList({"mtu " + result, "power " + result, "tx-channel " + result}));
    QCOMPARE(attemptsOf(report), QList<int>(3, attempts));
    QCOMPARE(module_->registers().value(0x09), 48);
    // Each frame twice in a row: lost, then answered.
    const QList<sim::ReceivedFrame>& frames = module_->frames();
    QCOMPARE(frames.size(), 3 * attempts);
    // Steps through the frames in pairs, comparing each lost frame with the repeat that follows
    // it.
    for (qsizetype frame = 0; frame < frames.size(); frame += 2)
        QCOMPARE(frames[frame + 1].bytes.toHex(), frames[frame].bytes.toHex());

    // keep calls back with the report updated to carry its recordId. The report is replaced with
    // that copy so the id can be checked against the store.
    recorder->keep(report, [&report](const PortReport& kept) { report = kept; });
    recorder->finish();
    QVERIFY(!report.recordId.isEmpty());
    const QList<ModuleRecord> records = recordsIn(store);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].id.toString(QUuid::WithoutBraces), report.recordId);
    QCOMPARE(records[0].status, records::RecordStatus::Passed);
    // The stored record keeps the same per-register attempt counts as the report.
    QCOMPARE(attemptsOf(records[0]), QList<int>(3, attempts));
    // A reachable store produces no notices.
    QCOMPARE(notices, QStringList());
}

void ModuleJobsTest::lostDataRateAcknowledge_followedToTheNewSpeed()
{
    // The profile's Data Rate takes the module from 2400 to 19200 baud as it
    // takes the write; its repeats at 2400 go unheard.
    startModule({.fault = Fault::LostOnce});

    const PortReport report =
        runOnce(settingsFor(planned({.kind = JobKind::Apply, .profilePath = profile_}).plan));

    QCOMPARE(report.status, PortStatus::Ok);
    // The report follows the module to its new speed: 19200 after the Data Rate write.
    QCOMPARE(report.lineSpeedAfter, ProfileSpeed);
    QCOMPARE(resultsOtherThan(report, RegisterResult::Written), QStringList());
    // Two for the read, the write and the read-back each; Data Rate's write: lost,
    // twice unheard at 2400, answered at 19200.
    QList<int> attempts(registers::RegisterCount, 2 + 2 + 2);
    attempts.last() = 2 + 4 + 2;
    QCOMPARE(attemptsOf(report), attempts);
    // The emulator itself now runs at the profile's speed.
    QCOMPARE(module_->moduleSpeed(), ProfileSpeed);
}

void ModuleJobsTest::noReply_attemptsAsTheRetriesAllow_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("message");
    QTest::newRow("no reply, no retry")
        << Fault::NoReply << 0 << 1 << "no reply to the read of tx-channel (1 attempt)";
    QTest::newRow("no reply, one retry")
        << Fault::NoReply << 1 << 2 << "no reply to the read of tx-channel (2 attempts)";
    QTest::newRow("no reply, two retries")
        << Fault::NoReply << 2 << 3 << "no reply to the read of tx-channel (3 attempts)";
    // With no retry allowed, a reply lost once ends the job just as a module that never replies
    // would.
    QTest::newRow("a reply lost once, no retry")
        << Fault::LostOnce << 0 << 1 << "no reply to the read of tx-channel (1 attempt)";
}

void ModuleJobsTest::noReply_attemptsAsTheRetriesAllow()
{
    QFETCH(Fault, fault);
    QFETCH(int, retries);
    QFETCH(int, attempts);
    QFETCH(QString, message);
    startModule({.fault = fault});

    // A full read fails at the first register, tx-channel, and every later register stays
    // NotReached.
    const PortReport report = runOnce(settingsFor(planned({.kind = JobKind::Read, .retries = retries}).plan));

    QCOMPARE(report.status, PortStatus::NoReply);
    QCOMPARE(report.message, message);
    // Only index 0 was tried.
    QList<int> expected(registers::RegisterCount, 0);
    expected[0] = attempts;
    QCOMPARE(attemptsOf(report), expected);
    QCOMPARE(resultsOtherThan(report, RegisterResult::NotReached), QStringList{"tx-channel failed"});
    // The job's own frames; a probe at each other speed follows them.
    const QList<sim::ReceivedFrame>& frames = module_->frames();
    QCOMPARE(std::count_if(frames.begin(), frames.end(),
                           [](const sim::ReceivedFrame& frame) {
                               return frame.lineSpeed == registers::FactoryLineSpeed;
                           }),
             attempts);
}

void ModuleJobsTest::interrupted_endsBeforeTheNextTransaction_data()
{
    QTest::addColumn<JobStage>("stage");
    QTest::addColumn<int>("after"); // transactions of that stage
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("written");
    QTest::addColumn<QString>("message");
    // Interrupting once four reads have finished stops before the fifth register, group-id.
    // Nothing has been written, and exactly 4 registers have before values.
    QTest::newRow("while reading") << JobStage::Reading << 4 << 4 << 0
                                   << "interrupted before the read of group-id";
    // Interrupting once two writes have finished means all 13 were read and tx-channel and
    // rx-channel were written. The job stops before tx-timeout, so the module holds 15 frames.
    QTest::newRow("while writing") << JobStage::Writing << 2 << 13 << 2
                                   << "interrupted before the write of tx-timeout";
}

void ModuleJobsTest::interrupted_endsBeforeTheNextTransaction()
{
    QFETCH(JobStage, stage);
    QFETCH(int, after);
    QFETCH(int, read);
    QFETCH(int, written);
    QFETCH(QString, message);
    startModule({});
    JobRunner runner({identity()},
                     settingsFor(planned({.kind = JobKind::Apply, .profilePath = profile_}).plan));
    // The handler runs inside run() as each transaction completes. interrupt() makes the runner
    // stop before it starts another transaction.
    connect(&runner, &JobRunner::progressed, &runner, [&](int, const JobProgress& progress) {
        if (progress.stage == stage && progress.stageDone == after)
            runner.interrupt();
    });

    const PortReport report = runner.run().first();

    QCOMPARE(report.status, PortStatus::Interrupted);
    QCOMPARE(report.message, message);
    // Written registers show written-unverified because the interruption came before any
    // read-back.
    QStringList reached(written, QString());
    for (int index = 0; index < written; ++index)
        reached[index] = registers::registerName(index) + QStringLiteral(" written-unverified");
    QCOMPARE(resultsOtherThan(report, RegisterResult::NotReached), reached);
    // The module holds the profile's values where they were written, and nothing else changed.
    for (int index = 0; index < registers::RegisterCount; ++index) {
        const RegisterRecord& entry = report.registers[index];
        QCOMPARE(entry.before.has_value(), index < read);
        // Written registers must hold the profile's value, and all others the fresh module's
        // value.
        QCOMPARE(
            module_->registers().value(registers::registerEntry(index).address),
            (index < written ? ardenza::testing::profileValues : ardenza::testing::freshModuleValues)[index]);
    }
    // One frame for each transaction that ran, with no retries because the module has no fault.
    QCOMPARE(module_->frames().size(), read + written);
}

void ModuleJobsTest::loop_oneModuleInAndOutAtATime()
{
    startModule({});
    WorkerSettings settings = settingsFor(planned({.kind = JobKind::Apply, .profilePath = profile_}).plan);
    // In loop mode the runner keeps waiting for the next module after each one finishes, until it
    // is interrupted.
    settings.loop = true;
    JobRunner runner({identity()}, settings);
    QStringList events;
    QList<PortReport> finished;
    // Reads after a module's end that it answered: the loop watching it, not a new module.
    int answeredSinceEnd = 0;
    // Replies the module gives after its job finishes, before the test takes it out.
    constexpr int Watched = 3;
    connect(&runner, &JobRunner::moduleIn, &runner, [&](int, const QString&) { events.append("in"); });
    connect(&runner, &JobRunner::moduleFinished, &runner, [&](int, const PortReport& report) {
        events.append("finished");
        finished.append(report);
        answeredSinceEnd = 0;
    });
    // After a module finishes, counts its replies to the loop's watching reads, and takes the
    // module out on the third.
    connect(module_.get(), &ModuleEmulator::replySent, &runner, [&] {
        if (!events.isEmpty() && events.last() == QLatin1String("finished") && ++answeredSinceEnd == Watched)
            module_->takeOut();
    });
    // The first removal puts the module back so the loop takes it as a second module. The second
    // removal interrupts, which ends run().
    connect(&runner, &JobRunner::moduleOut, &runner, [&](int) {
        events.append("out");
        if (finished.size() == 1)
            module_->putIn();
        else
            runner.interrupt();
    });
    // Should the loop miss a module, it ends here and the checks below say how.
    QTimer::singleShot(20'000, &runner, [&runner] {
        runner.interrupt();
        runner.interrupt();
    });

    const QList<PortReport> reports = runner.run();

    // Exactly two modules: each is seen entering, finished once and seen leaving.
    QCOMPARE(events, QStringList({"in", "finished", "out", "in", "finished", "out"}));
    QCOMPARE(answeredSinceEnd, Watched);
    // run() returns the port's last report, which belongs to the second module.
    QCOMPARE(reports.first().module, 2);
    for (int module = 0; module < finished.size(); ++module) {
        // Modules are numbered from 1 in the order the loop finished them.
        QCOMPARE(finished[module].module, module + 1);
        QCOMPARE(finished[module].status, PortStatus::Ok);
        QCOMPARE(resultsOtherThan(finished[module], RegisterResult::Written), QStringList());
    }
}

void ModuleJobsTest::recorder_refusedStore_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a database")
        << "file"
        << "is not a SQLite database (file is not a database); it was left as it is";
    QTest::newRow("a folder") << "folder"
                              << "is not a regular file; it was left as it is";
}

void ModuleJobsTest::recorder_refusedStore()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const TestFolder folder;
    const QString path = folder.path(QStringLiteral("records.sqlite"));
    if (kind == QLatin1String("file"))
        folder.write(QStringLiteral("records.sqlite"), "name,unit\nline-1,SN-1\n");
    else
        QVERIFY(QDir().mkdir(path));
    const StoreLocation store = storeAt(QStringLiteral("sqlite:") + path);
    QStringList notices;
    const std::unique_ptr<JobRecorder> recorder =
        JobRecorder::start({}, store, [&notices](const QString& notice) { notices.append(notice); });

    // A refusal comes back from storeReady instead of going out as a notice.
    const std::optional<records::StoreError> refusal = recorder->storeReady();

    QVERIFY(refusal);
    QCOMPARE(refusal->failure, records::StoreFailure::Refused);
    QCOMPARE(refusal->message, QStringLiteral("the records store sqlite:%1 %2").arg(path, message));
    QCOMPARE(notices, QStringList());
    // The refused path is left untouched and nothing is added beside it.
    QCOMPARE(folder.entries(), QStringList{"records.sqlite"});
    // A refused store does not fall back to the spool.
    QVERIFY(!QFileInfo::exists(StoreLocation::spoolFor(store).path));
}

void ModuleJobsTest::recorder_storeAway_recordWaitsInTheSpool()
{
    startModule({});
    const TestFolder folder;
    const StoreLocation store =
        storeAt(QStringLiteral("sqlite:") + folder.path(QStringLiteral("gone/records.sqlite")));
    const QString spool = StoreLocation::spoolFor(store).path;
    QStringList notices;
    const std::unique_ptr<JobRecorder> recorder = JobRecorder::start(
        contextFor(identity()), store, [&notices](const QString& notice) { notices.append(notice); });

    // storeReady gives no refusal here, since the records can still go to the spool.
    QVERIFY(!recorder->storeReady());
    // The recorder announces the spool once at start, before any job.
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0].startsWith(QStringLiteral("the records store %1 cannot be opened: ").arg(store.text)),
             qPrintable(notices[0]));
    QVERIFY2(notices[0].endsWith(
                 QStringLiteral("; the records wait in the spool %1 until it can be reached").arg(spool)),
             qPrintable(notices[0]));

    // Setting mtu alone gives one register entry in the record.
    PortReport report = runOnce(settingsFor(planned({.kind = JobKind::Set, .assignments = {"mtu=48"}}).plan));
    recorder->keep(report, [&report](const PortReport& kept) { report = kept; });
    recorder->finish();

    QCOMPARE(report.status, PortStatus::Ok); // the module's result stands
    QVERIFY(!report.recordId.isEmpty());
    QCOMPARE(notices.size(), 2);
    QVERIFY2(
        notices[1].startsWith(
            QStringLiteral("%1: record %2 waits in the spool %3").arg(report.port, report.recordId, spool)),
        qPrintable(notices[1]));
    // The spool is read back as a store of its own.
    const QList<ModuleRecord> spooled = recordsIn(StoreLocation::spoolFor(store));
    QCOMPARE(spooled.size(), 1);
    QCOMPARE(spooled[0].id.toString(QUuid::WithoutBraces), report.recordId);
    QCOMPARE(spooled[0].registers.size(), 1);
    QCOMPARE(spooled[0].registers[0].after, std::optional<quint8>(48));
    // Spooling does not create the store's missing folder.
    QVERIFY(!QFileInfo::exists(folder.path(QStringLiteral("gone"))));
}

QTEST_GUILESS_MAIN(ModuleJobsTest)
#include "test_module_jobs.moc"

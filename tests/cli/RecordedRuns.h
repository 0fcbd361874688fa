#pragma once

#include "CliRun.h"
#include "ardenza/Version.h"
#include "records/store/RecordStore.h"
#include "sim/EmulatorProcess.h"
#include "support/RecordSamples.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>

#include <csignal>

// Runs of ardenza-cli that leave records, and what their records hold.
namespace ardenza::testing {

// In the catalogue's order, as a record names them.
inline const QStringList recordedNames{
    "tx-channel", "rx-channel",  "tx-timeout", "mtu",   "group-id",     "sleep-mode", "version-output",
    "crc-check",  "ack-on-wake", "csma",       "power", "network-mode", "data-rate"};
inline const QList<int> recordedAddresses{0x00, 0x01, 0x05, 0x09, 0x06, 0x0D, 0x0A,
                                          0x08, 0x0E, 0x0B, 0x02, 0x04, 0x03};

// The environment of one test's runs: the records' default folders (the
// store and the spool) in a folder of its own.
inline QProcessEnvironment environmentIn(const TestFolder& folder)
{
    QProcessEnvironment environment = cliEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.path(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder.path(QStringLiteral("state")));
    return environment;
}

inline records::StoreLocation storeAt(const QString& url)
{
    QString error;
    const std::optional<records::StoreLocation> location = records::StoreLocation::parse(url, &error);
    if (!location)
        qFatal("%s", qPrintable(error));
    return *location;
}

// Every record in the store, with its registers, oldest first.
inline QList<records::ModuleRecord> recordsIn(const QString& url)
{
    records::RecordStore store(storeAt(url));
    return everyRecord(store);
}

// What the apply of profileText() onto a fresh module records, but for the
// facts each run makes anew.
inline records::ModuleRecord appliedToFreshModule(const QString& profilePath)
{
    records::ModuleRecord record{
        .toolVersion = QStringLiteral(ARDENZA_VERSION),
        .profilePath = QFileInfo(profilePath).canonicalFilePath(),
        .profileSha256 =
            QString::fromLatin1(QCryptographicHash::hash(profileText(), QCryptographicHash::Sha256).toHex()),
        .profileBytes = profileText(),
        .status = records::RecordStatus::Passed,
    };
    // The profile's Data Rate 19.200: the module talks at it after the job.
    record.lineSpeed = 19200;
    for (qsizetype index = 0; index < recordedNames.size(); ++index)
        record.registers.append({.name = recordedNames[index],
                                 .address = quint8(recordedAddresses[index]),
                                 .expected = quint8(profileValues[index]),
                                 .before = quint8(freshModuleValues[index]),
                                 .after = quint8(profileValues[index]),
                                 .attempts = 3,
                                 .result = QStringLiteral("written")});
    // Its read-back got no reply at the old speed, then one at the new.
    record.registers.last().attempts = 4;
    return record;
}

// The moments around a run, in UTC milliseconds.
struct RunWindow {
    qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    qint64 endMs = 0;
    void end() { endMs = QDateTime::currentMSecsSinceEpoch(); }
};

// Compares the record with the expected one after checking what each run
// makes anew: a record id, a start within the run, a duration that fits in it.
inline void compareRecorded(const records::ModuleRecord& actual, records::ModuleRecord expected,
                            const RunWindow& window)
{
    QVERIFY(!actual.id.isNull());
    QVERIFY(!actual.runId.isNull());
    QVERIFY2(actual.startedMs >= window.startMs && actual.startedMs <= window.endMs,
             qPrintable(QString::number(actual.startedMs)));
    QVERIFY(actual.durationMs > 0 && actual.durationMs <= double(window.endMs - window.startMs));
    expected.id = actual.id;
    expected.runId = actual.runId;
    expected.startedMs = actual.startedMs;
    expected.durationMs = actual.durationMs;
    compareRecords(actual, expected);
}

// Each record against the expected one, with the slot it names and that
// slot's position among the devices; all of one run.
inline void compareEach(const QList<records::ModuleRecord>& kept, const records::ModuleRecord& expected,
                        const QStringList& devices, const RunWindow& window)
{
    for (const records::ModuleRecord& record : kept) {
        records::ModuleRecord own = expected;
        own.slot = own.device = record.slot;
        own.slotPosition = int(devices.indexOf(record.slot)) + 1;
        QVERIFY2(own.slotPosition > 0, qPrintable(record.slot));
        compareRecorded(record, own, window);
        QCOMPARE(record.runId, kept.first().runId);
        if (QTest::currentTestFailed())
            return;
    }
}

// One apply --loop (run with -v and --json) and the devices it works on.
struct LoopOnPorts {
    CliProcess* loop;
    QStringList devices;
};

// Drives the loops: a module in each fixture, then all out and fresh ones
// in, until each port had rounds modules.
inline bool driveRounds(const QList<LoopOnPorts>& loops, sim::EmulatorProcess& sim, int rounds)
{
    for (int round = 1; round <= rounds; ++round) {
        for (const LoopOnPorts& run : loops)
            if (!run.loop->waitForCount(QStringLiteral("\"module\":%1,").arg(round).toUtf8(),
                                        run.devices.size()))
                return false;
        if (round == rounds)
            return true;
        sim.control(QStringLiteral("out"));
        for (const LoopOnPorts& run : loops)
            for (const QString& device : run.devices)
                if (!run.loop->waitForCount((device + QStringLiteral(": waiting for a module")).toUtf8(),
                                            round, true))
                    return false;
        sim.control(QStringLiteral("in"));
    }
    return true;
}

inline bool driveRounds(CliProcess& loop, sim::EmulatorProcess& sim, const QStringList& devices, int rounds)
{
    return driveRounds({{&loop, devices}}, sim, rounds);
}

// Ends a loop the way an operator does.
inline CliResult interruptLoop(CliProcess& loop)
{
    ::kill(pid_t(loop.process().processId()), SIGINT);
    return loop.finish();
}

// The record ids that the run's JSON module lines name.
inline QStringList recordIdsShown(const QByteArray& out)
{
    QStringList ids;
    for (const QJsonObject& line : jsonLines(out))
        if (line["event"] == QLatin1String("module"))
            ids.append(line["record_id"].toString());
    return ids;
}

inline QStringList idsOf(const QList<records::ModuleRecord>& kept)
{
    QStringList ids;
    for (const records::ModuleRecord& record : kept)
        ids.append(record.id.toString(QUuid::WithoutBraces));
    return ids;
}

} // namespace ardenza::testing

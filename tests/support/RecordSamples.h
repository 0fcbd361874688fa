/*
 * Builds sample records whose every field follows from one integer, so a test can rebuild what it
 * stored and compare against it. sampleRecord cycles its fields with n modulo 2, 3 and 4 and gives
 * each record 13 registers. compareRecords checks one field per QCOMPARE so a failure names that
 * field, then checks the records as a whole. everyRecord reads a store back through list() and
 * record(). A failing QCOMPARE or QVERIFY returns from the helper it is in, so a mismatch ends
 * compareRecords, not the calling test function.
 */
#pragma once

#include "records/model/ModuleRecord.h"
#include "records/store/RecordStore.h"

#include <QTest>

// Records for the tests, every field filled from a number, and a
// field-by-field comparison that names the field that differs.
namespace ardenza::testing {

using records::ModuleRecord;
using records::RecordStatus;
using records::RegisterEntry;

// Run id of every sample and the namespace that sampleId hashes under, so the ids come out the
// same on every run.
inline const QUuid SampleRun{QStringLiteral("6f1d3c2a-8b4e-4f1a-9c7d-2e5b8a0f1c3d")};

// Name-based (version 5) id from the decimal text of n under SampleRun, so sampleId(7) is the same
// uuid on every call and differs from sampleId(70), since "7" and "70" are different names.
inline QUuid sampleId(int n)
{
    return QUuid::createUuidV5(SampleRun, QString::number(n));
}

// Worked case, n = 6: 6 % 4 = 2 gives slot position 3, /dev/ttyUSB2, serial A10K2, status Failed
// and exit code 69; 6 % 2 = 0 gives a latency timer of 16; 6 % 3 = 0 gives line speed 19200; the
// overrides end in mtu=6, startedMs is the base plus 9000, and durationMs is 1067.9.
inline ModuleRecord sampleRecord(int n)
{
    // Status and exit code are picked with the same index n % 4, so a given status always comes
    // with the same exit code, for example Passed with 0.
    constexpr std::array<RecordStatus, 4> statuses{RecordStatus::Passed, RecordStatus::Differs,
                                                   RecordStatus::Failed, RecordStatus::Interrupted};
    constexpr std::array<int, 4> exitCodes{0, 1, 69, 130};
    // startedMs grows by 1500 per n, so ordering by start time is ordering by n; message is empty
    // only when n % 4 is 0, which is the Passed case.
    ModuleRecord record{
        .id = sampleId(n),
        .runId = SampleRun,
        .toolVersion = QStringLiteral("0.10"),
        .station = QStringLiteral("line-1"),
        .operatorName = QStringLiteral("ana"),
        .slot = QStringLiteral("/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.%1:1.0-port0").arg(n % 4 + 1),
        .slotPosition = n % 4 + 1,
        .device = QStringLiteral("/dev/ttyUSB%1").arg(n % 4),
        .byPath = QStringLiteral("pci-0000:00:14.0-usb-0:1.%1:1.0-port0").arg(n % 4 + 1),
        .adapterVendorId = QStringLiteral("0403"),
        .adapterProductId = QStringLiteral("6001"),
        .adapterSerial = QStringLiteral("A10K%1").arg(n % 4),
        .adapterDriver = QStringLiteral("ftdi_sio"),
        .latencyTimerMs = n % 2 == 0 ? std::optional<quint8>(16) : std::nullopt,
        .lineSpeed = n % 3 == 0 ? 19200 : 31250,
        .unitId = QStringLiteral("unit-%1").arg(n),
        .profilePath = QStringLiteral("/srv/line.qcf"),
        .profileSha256 = QStringLiteral("86fed6044d131e2411edc904c36d73d2f39116f3c16edf7204208ad41de0af8e"),
        .profileBytes = QByteArray("[VALUES]\r\npara_00=1\r\npara_01=2\r\n\x00\xff", 36),
        .overrides = {QStringLiteral("power=+7dBm Narrow"), QStringLiteral("mtu=%1").arg(n % 256)},
        .startedMs = Q_INT64_C(1765872000123) + qint64(n) * 1500,
        .durationMs = 1061.9 + n,
        .status = statuses.at(std::size_t(n % 4)),
        .exitCode = exitCodes.at(std::size_t(n % 4)),
        .message = n % 4 == 0 ? QString() : QStringLiteral("tx-channel holds 0, not 1 (module %1)").arg(n),
    };
    // Address i * 17 runs from 0 to 204 and fits a quint8, while expected is n + i cast to quint8
    // and wraps past 255. before is absent only for register 3; even registers have after equal to
    // expected and result "written", odd ones have no after and result "same"; attempts cycles 1,
    // 2, 3.
    for (int i = 0; i < 13; ++i)
        record.registers.append({.name = QStringLiteral("register-%1").arg(i),
                                 .address = quint8(i * 17),
                                 .expected = quint8(n + i),
                                 .before = i == 3 ? std::nullopt : std::optional<quint8>(quint8(255 - i)),
                                 .after = i % 2 == 0 ? std::optional<quint8>(quint8(n + i)) : std::nullopt,
                                 .attempts = i % 3 + 1,
                                 .result = i % 2 == 0 ? QStringLiteral("written") : QStringLiteral("same")});
    return record;
}

inline void compareRecords(const ModuleRecord& actual, const ModuleRecord& expected)
{
    QCOMPARE(actual.id, expected.id);
    QCOMPARE(actual.runId, expected.runId);
    QCOMPARE(actual.toolVersion, expected.toolVersion);
    QCOMPARE(actual.station, expected.station);
    QCOMPARE(actual.operatorName, expected.operatorName);
    QCOMPARE(actual.slot, expected.slot);
    QCOMPARE(actual.slotPosition, expected.slotPosition);
    QCOMPARE(actual.device, expected.device);
    QCOMPARE(actual.byPath, expected.byPath);
    QCOMPARE(actual.adapterVendorId, expected.adapterVendorId);
    QCOMPARE(actual.adapterProductId, expected.adapterProductId);
    QCOMPARE(actual.adapterSerial, expected.adapterSerial);
    QCOMPARE(actual.adapterDriver, expected.adapterDriver);
    QCOMPARE(actual.latencyTimerMs, expected.latencyTimerMs);
    QCOMPARE(actual.lineSpeed, expected.lineSpeed);
    QCOMPARE(actual.unitId, expected.unitId);
    QCOMPARE(actual.profilePath, expected.profilePath);
    QCOMPARE(actual.profileSha256, expected.profileSha256);
    QCOMPARE(actual.profileBytes, expected.profileBytes);
    QCOMPARE(actual.overrides, expected.overrides);
    QCOMPARE(actual.startedMs, expected.startedMs);
    QCOMPARE(actual.durationMs, expected.durationMs);
    // Status is compared through statusName, so a mismatch prints the two names.
    QCOMPARE(records::statusName(actual.status), records::statusName(expected.status));
    QCOMPARE(actual.exitCode, expected.exitCode);
    QCOMPARE(actual.message, expected.message);
    // The sizes are compared first: a mismatch returns before the loop, so actual.registers[i]
    // stays in range.
    QCOMPARE(actual.registers.size(), expected.registers.size());
    for (qsizetype i = 0; i < expected.registers.size(); ++i) {
        const RegisterEntry& a = actual.registers[i];
        const RegisterEntry& e = expected.registers[i];
        QCOMPARE(a.name, e.name);
        QCOMPARE(a.address, e.address);
        QCOMPARE(a.expected, e.expected);
        QCOMPARE(a.before, e.before);
        QCOMPARE(a.after, e.after);
        QCOMPARE(a.attempts, e.attempts);
        QCOMPARE(a.result, e.result);
    }
    QVERIFY(actual == expected); // nothing the comparisons above left out
}

// Every record in the store, with its registers, oldest first.
inline QList<ModuleRecord> everyRecord(records::RecordStore& store)
{
    // Both trial and void records are asked for, so the filter drops none. A listing failure
    // aborts the whole test run through qFatal. Each listed record is then read again by id
    // through record().
    records::StoreError error;
    const std::optional<QList<ModuleRecord>> listed =
        store.list({.includeTrial = true, .includeVoid = true}, &error);
    if (!listed)
        qFatal("cannot list %s", qPrintable(error.message));
    QList<ModuleRecord> whole;
    for (const ModuleRecord& record : *listed)
        whole.append(*store.record(record.id, &error));
    return whole;
}

} // namespace ardenza::testing

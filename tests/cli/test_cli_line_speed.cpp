// A module's own line speed, against ardenza-sim modules that talk only at
// the speed of their Data Rate: found by -b auto and named by doctor, and
// followed when a profile changes it, once and in production mode.
#include "CliInProcess.h"
#include "sim/EmulatorProcess.h"
#include "support/TestFolder.h"
#include "support/TestProfiles.h"

#include <QJsonArray>

#include <csignal>

using namespace ardenza::testing;
using ardenza::sim::EmulatorProcess;

// All rows share one emulator and one folder. cleanup stops the emulator and deletes the records
// file after each row, so every row starts with a fresh module and an empty store.
class CliLineSpeedTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void autoAndDoctorFindTheModulesSpeed_data();
    void autoAndDoctorFindTheModulesSpeed();
    void noSpeedAnswers_eachIsNamed();
    void profileThatChangesDataRate_isFollowedAndRecorded_data();
    void profileThatChangesDataRate_isFollowedAndRecorded();
    void loopOfModulesThatChangeSpeed_oneRecordEach_data();
    void loopOfModulesThatChangeSpeed_oneRecordEach();
    void speedTheAdapterCannotReach_saidAndNothingWritten_data();
    void speedTheAdapterCannotReach_saidAndNothingWritten();

private:
    // value(0) gives an empty string if startEmulator returns no path.
    QString startSim(const QStringList& arguments) { return startEmulator(sim_, arguments).value(0); }
    // Each call builds the same URL, so every run in a row writes to and reads from one store
    // file.
    QString store() const { return QStringLiteral("sqlite:") + folder_.path("records.sqlite"); }

    EmulatorProcess sim_{QStringLiteral(ARDENZA_SIM_PROGRAM)};
    TestFolder folder_;
};

// The folder outlives the rows. Removing records.sqlite keeps the loop test's count of 3 records
// to that row's own runs.
void CliLineSpeedTest::cleanup()
{
    sim_.stop();
    QFile::remove(folder_.path("records.sqlite"));
}

void CliLineSpeedTest::autoAndDoctorFindTheModulesSpeed_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("dataRate");
    // A speed's index in this list is the Data Rate value the module reports. So the row "2400
    // baud" expects data-rate 0, and "31250 baud" expects 7.
    const QList<int> speeds{2400, 9600, 19200, 38400, 57600, 115200, 10400, 31250};
    for (int dataRate = 0; dataRate < speeds.size(); ++dataRate)
        QTest::addRow("%d baud", speeds[dataRate]) << speeds[dataRate] << dataRate;
}

void CliLineSpeedTest::autoAndDoctorFindTheModulesSpeed()
{
    QFETCH(int, speed);
    QFETCH(int, dataRate);
    // The emulator answers only at the given speed, so a run at the wrong speed hears nothing.
    const QString device = startSim({"--uart-speed", QString::number(speed)});

    // Both speed and speed_now must equal the found speed, because nothing in a get changes the
    // Data Rate.
    const CliResult found = runInProcess({"--json", "-b", "auto", "get", "data-rate", "-p", device});
    QVERIFY2(found.exitCode == 0, qPrintable(found.describe()));
    const QJsonObject port = found.json()["ports"][0].toObject();
    QCOMPARE(port["speed"].toInt(), speed);
    QCOMPARE(port["speed_now"].toInt(), speed);
    QCOMPARE(port["registers"][0]["value"].toInt(), dataRate);

    const CliResult doctor = runInProcess({"doctor", device});
    // Plain doctor tries 2400 only. At 9600, for example, it must give 69 and a fix line naming
    // "-b 9600 or -b auto".
    if (speed == 2400) {
        QVERIFY2(doctor.exitCode == 0, qPrintable(doctor.describe()));
        QVERIFY2(doctor.out.contains("ok      module: a module answers at 2400 baud"),
                 doctor.out.constData());
    } else {
        QVERIFY2(doctor.exitCode == 69, qPrintable(doctor.describe()));
        QVERIFY2(doctor.out.contains(
                     QStringLiteral("PROBLEM module: no module answers at 2400 baud within 200 ms").toUtf8()),
                 doctor.out.constData());
        QVERIFY2(
            doctor.out.contains(QStringLiteral("fix     a module answers at %1 baud: use -b %1 or -b auto\n")
                                    .arg(speed)
                                    .toUtf8()),
            doctor.out.constData());
    }
    // With -b auto, doctor must pass at every speed in the list and say that auto finds it.
    const CliResult searched = runInProcess({"-b", "auto", "doctor", device});
    QVERIFY2(searched.exitCode == 0, qPrintable(searched.describe()));
    QVERIFY2(
        searched.out.contains(QStringLiteral("ok      module: a module answers at %1 baud (-b auto finds it)")
                                  .arg(speed)
                                  .toUtf8()),
        searched.out.constData());
}

// With no reply at all, -b auto tries every speed and gives 69. The line lists the speeds in the
// same order as the list in autoAndDoctorFindTheModulesSpeed_data.
void CliLineSpeedTest::noSpeedAnswers_eachIsNamed()
{
    const QString device = startSim({"--fault", "no-reply"});
    const CliResult result = runInProcess({"-b", "auto", "get", "mtu", "-p", device});
    QVERIFY2(result.exitCode == 69, qPrintable(result.describe()));
    QVERIFY2(result.out.contains(
                 QStringLiteral("== %1, no speed answers: no-reply: no module answers at 2400, 9600, "
                                "19200, 38400, 57600, 115200, 10400 or 31250 baud")
                     .arg(device)
                     .toUtf8()),
             qPrintable(result.describe()));
}

void CliLineSpeedTest::profileThatChangesDataRate_isFollowedAndRecorded_data()
{
    QTest::addColumn<QByteArray>("dataRate"); // the profile's para_03
    QTest::addColumn<int>("speedNow");
    // Each para_03 value maps to speedNow through the same index order: 2 to 19200, 6 to 10400 and
    // 7 to 31250.
    QTest::newRow("19.200") << QByteArray("2") << 19200;
    QTest::newRow("10.400") << QByteArray("6") << 10400;
    QTest::newRow("31.250") << QByteArray("7") << 31250;
}

void CliLineSpeedTest::profileThatChangesDataRate_isFollowedAndRecorded()
{
    QFETCH(QByteArray, dataRate);
    QFETCH(int, speedNow);
    const QString device = startSim({});
    // Only para_03 is overridden; the rest of the profile comes from profileText.
    const QString profile = folder_.write("line.qcf", profileText({{"para_03", dataRate.constData()}}));
    const CliResult applied = runInProcess({"--json", "--records", store(), "apply", profile, "-p", device});
    QVERIFY2(applied.exitCode == 0, qPrintable(applied.describe()));
    const QJsonObject port = applied.json()["ports"][0].toObject();
    QCOMPARE(port["status"].toString(), "ok");
    // speed is the speed the run began at (the emulator starts at 2400), and speed_now is the
    // speed the module talks at after the write.
    QCOMPARE(port["speed"].toInt(), 2400);
    QCOMPARE(port["speed_now"].toInt(), speedNow);
    QCOMPARE(namesWhere(port, "result", "written").size(), 13);
    // Written last: the frames after it would go unheard.
    const QJsonArray registers = port["registers"].toArray();
    QCOMPARE(registers.last()["name"].toString(), "data-rate");
    QCOMPARE(registers.last()["attempts"].toInt(), 4); // read, write, a read-back at each speed

    // Index 12 is where the read lists data-rate among the 13 values, so only it differs from
    // profileValues.
    QList<int> expected = profileValues;
    expected[12] = dataRate.toInt();
    // The read must use speedNow, because the module now answers only at its new speed.
    const CliResult read = runInProcess({"--json", "-b", QString::number(speedNow), "read", "-p", device});
    QVERIFY2(read.exitCode == 0, qPrintable(read.describe()));
    QList<int> values;
    for (const QJsonValue& entry : read.json()["ports"][0]["registers"].toArray())
        values.append(entry["value"].toInt());
    QCOMPARE(values, expected);

    const CliResult shown = runInProcess(
        {"--records", store(), "records", "show", port["record_id"].toString(), "--format", "json"});
    QVERIFY2(shown.exitCode == 0, qPrintable(shown.describe()));
    const QJsonObject record = shown.json()["record"].toObject();
    // The record keeps the speed after the change, not the 2400 the run started at.
    QCOMPARE(record["line_speed"].toInt(), speedNow);
    QCOMPARE(record["status"].toString(), "passed");
}

void CliLineSpeedTest::loopOfModulesThatChangeSpeed_oneRecordEach_data()
{
    QTest::addColumn<QStringList>("speedArguments");
    // An empty list lets the tool use its default speed; the other row searches with -b auto.
    QTest::newRow("at the factory's speed") << QStringList{};
    QTest::newRow("-b auto") << QStringList{"-b", "auto"};
}

void CliLineSpeedTest::loopOfModulesThatChangeSpeed_oneRecordEach()
{
    QFETCH(QStringList, speedArguments);
    const QString device = startSim({});
    const QString profile = folder_.write("line.qcf", profileText()); // Data Rate 19.200
    CliProcess loop(speedArguments + QStringList{"--json", "-v", "--records", store(), "apply", profile,
                                                 "--loop", "-p", device});
    // For each of three modules: wait for its JSON line, wait for the take-out prompt, pull it
    // with "out", and wait for the next-module prompt. A fresh module is put in only twice.
    for (int module = 1; module <= 3; ++module) {
        QVERIFY(loop.waitForOutput(QStringLiteral("\"module\":%1").arg(module).toUtf8()));
        QVERIFY(loop.waitForOutput(
            QStringLiteral("%1: waiting for the module to be taken out").arg(device).toUtf8(), true));
        sim_.control("out");
        QVERIFY(loop.waitForOutput(QStringLiteral("%1: waiting for a module").arg(device).toUtf8(), true));
        if (module < 3)
            sim_.control("in"); // fresh, at 2400
    }
    ::kill(pid_t(loop.process().processId()), SIGINT);
    const CliResult result = loop.finish();
    QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
    const QList<QJsonObject> lines = jsonLines(result.out);
    // Four lines: one per module and a summary whose port counts 3 modules.
    QCOMPARE(lines.size(), 4);
    for (int module = 0; module < 3; ++module) {
        QCOMPARE(lines[module]["status"].toString(), "ok");
        QCOMPARE(lines[module]["speed"].toInt(), 2400);
        QCOMPARE(lines[module]["speed_now"].toInt(), 19200);
    }
    QCOMPARE(lines.last()["ports"][0]["modules"].toInt(), 3);

    const CliResult listed = runInProcess({"--records", store(), "records", "--format", "json"});
    QVERIFY2(listed.exitCode == 0, qPrintable(listed.describe()));
    const QJsonArray records = listed.json()["records"].toArray();
    // Every module in the loop leaves one record, each passed at the changed speed of 19200.
    QCOMPARE(records.size(), 3);
    for (const QJsonValue& record : records) {
        QCOMPARE(record["status"].toString(), "passed");
        QCOMPARE(record["line_speed"].toInt(), 19200);
    }
}

void CliLineSpeedTest::speedTheAdapterCannotReach_saidAndNothingWritten_data()
{
    QTest::addColumn<QString>("uartSpeed");
    QTest::addColumn<QStringList>("arguments"); // PROFILE stands for a profile that sets Data Rate 31.250
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    // Forcing 31250 fails at opening with 74, because the adapter lands on 38400.
    QTest::newRow("-b 31250") << "31250" << QStringList{"-b", "31250", "get", "mtu"} << 74
                              << "open-failed: the adapter cannot reach 31250 baud (it sets 38400)";
    // The auto search leaves 31250 out of the speeds tried and gives 69. It adds that the adapter
    // cannot reach that speed.
    QTest::newRow("-b auto")
        << "31250" << QStringList{"-b", "auto", "get", "mtu"} << 69
        << "no-reply: no module answers at 2400, 9600, 19200, 38400, 57600, 115200 or 10400 "
           "baud; the adapter cannot reach 31250 baud";
    // The module starts at 2400, and the profile's Data Rate 7 would move it to 31250. The run
    // must refuse this with 69 before writing anything.
    QTest::newRow("a profile's Data Rate")
        << "2400" << QStringList{"apply", "PROFILE"} << 69
        << "speed-unreachable: data-rate 7 makes the module talk at 31250 baud, which the adapter cannot "
           "reach: "
           "nothing was written";
}

void CliLineSpeedTest::speedTheAdapterCannotReach_saidAndNothingWritten()
{
    QFETCH(QString, uartSpeed);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    const QString device = startSim({"--uart-speed", uartSpeed});
    const QString profile = folder_.write("fast.qcf", profileText({{"para_03", "7"}}));
    // Only the profile row holds PROFILE; the other rows are left as they are.
    arguments.replaceInStrings("PROFILE", profile);
    QProcessEnvironment adapter = cliEnvironment();
    // The adapter limit is set only in the environment handed to this CliProcess, not to the check
    // read below.
    adapter.insert("LD_PRELOAD", ADAPTER_SPEED_LIMIT);
    adapter.insert("ADAPTER_SETS", "31250=38400"); // the nearest standard speed, as some drivers set
    // --records none keeps this run from writing a record.
    const CliResult result =
        CliProcess(QStringList{"--records", "none", "-p", device} + arguments, {}, adapter).finish();
    QVERIFY2(result.exitCode == exitCode, qPrintable(result.describe()));
    QVERIFY2(result.err.contains(QStringLiteral("%1: %2").arg(device, said).toUtf8()),
             qPrintable(result.describe()));

    // The module holds what it held.
    const CliResult read = runInProcess({"--json", "-b", uartSpeed, "get", "mtu", "data-rate", "-p", device});
    QVERIFY2(read.exitCode == 0, qPrintable(read.describe()));
    QCOMPARE(read.json()["ports"][0]["registers"][0]["value"].toInt(), 64);
    QCOMPARE(read.json()["ports"][0]["registers"][1]["value"].toInt(), uartSpeed == "2400" ? 0 : 7);
}

QTEST_GUILESS_MAIN(CliLineSpeedTest)
#include "test_cli_line_speed.moc"

// The strict profile reader of ardenza-cli against the window itself: a
// profile it takes means what Load from File then Write All sends, and a key
// it refuses is one that the window would skip or send otherwise than written.
#include "app/ArdenzaApp.h"
#include "profile/ProfileFile.h"
#include "profile/ProfileReader.h"
#include "sim/ModuleEmulator.h"
#include "support/NotAProfile.h"
#include "support/ScriptedDialogs.h"
#include "support/TestProfiles.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

using namespace ardenza;
using namespace ardenza::profile;
using namespace ardenza::testing;
using ardenza::sim::ModuleEmulator;

// Registers ProfileFailure as a metatype so it can be used as a QTest data column.
Q_DECLARE_METATYPE(ardenza::profile::ProfileFailure)

namespace {

using Changes = std::map<QByteArray, const char*>;

// Marks a register the window did not write.
constexpr quint8 Untouched = 0xEE;

} // namespace

class ProfileReaderTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void takenProfile_meansWhatLoadThenWriteAllSends_data();
    void takenProfile_meansWhatLoadThenWriteAllSends();
    void refusedKey_isOneTheWindowSkipsOrSendsOtherwise_data();
    void refusedKey_isOneTheWindowSkipsOrSendsOtherwise();
    void readsTheFileOnce();
    void everyProblemIsNamed();
    void fileThatIsNoProfile_data();
    void fileThatIsNoProfile();

private:
    // What Load from File of the path then Write All leaves in a module, by address.
    QMap<int, int> writtenByWindow(const QString& path);

    // init and cleanup run around every data row, so each row gets its own emulator.
    TestFolder folder_;
    std::unique_ptr<ModuleEmulator> emulator_;
};

// Starts a fresh emulator and sets every panel's register to Untouched, so a register that Write
// All leaves unchanged can be told apart from one it wrote. ARDENZA_COM1 then points the
// application at the emulator's device.
void ProfileReaderTest::init()
{
    // It answers at the window's speed, whatever that is.
    emulator_ = std::make_unique<ModuleEmulator>(ardenza::sim::EmulatorOptions{.speedFixed = true});
    QString error;
    QVERIFY2(emulator_->start(&error), qPrintable(error));
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        emulator_->registers().setValue(registers::registerEntry(panel).address, Untouched);
    // This must be set before writtenByWindow constructs ArdenzaApp.
    qputenv("ARDENZA_COM1", emulator_->devicePath().toLocal8Bit());
}

void ProfileReaderTest::cleanup()
{
    // Removes both the emulator and the variable, so no later test reaches a device that has
    // stopped.
    emulator_.reset();
    qunsetenv("ARDENZA_COM1");
}

// Builds a whole application for each call and shows the window. The queued file name is the
// answer to Load's file dialog, so it must be queued before the clicks. Command4 and then Command1
// are clicked, in that order, and every panel's register is read back from the emulator by
// address.
QMap<int, int> ProfileReaderTest::writtenByWindow(const QString& path)
{
    ScriptedDialogs dialogs;
    app::ArdenzaApp app(dialogs);
    app.window().show();
    dialogs.fileNames.enqueue(path);
    QTest::mouseClick(app.window().findChild<QPushButton*>("Command4"), Qt::LeftButton);
    QTest::mouseClick(app.window().findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QMap<int, int> values;
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        values.insert(registers::registerEntry(panel).address,
                      emulator_->registers().value(registers::registerEntry(panel).address));
    return values;
}

void ProfileReaderTest::takenProfile_meansWhatLoadThenWriteAllSends_data()
{
    QTest::addColumn<QByteArray>("text");
    // profileText with no changes is the profile as the window saves it; each later row changes
    // only the keys it names.
    const QByteArray plain = profileText();
    // clang-format off
    QTest::newRow("as the window saves it") << plain;
    QTest::newRow("blanks around a value") << profileText({{"para_05", "  30\t "}});
    QTest::newRow("leading zeros") << profileText({{"para_09", "048"}, {"para_02", "07"}});
    QTest::newRow("values of 128 and more") << profileText({{"para_05", "255"}, {"para_04", "0"}});
    // The reader takes a value outside the window field's range, because Write All still sends the
    // value as written.
    QTest::newRow("above the window field's range") << profileText({{"para_00", "200"}});
    QTest::newRow("option as -0") << profileText({{"para_08", "-0"}});
    QTest::newRow("LF, names in lower case")
        << plain.toLower().replace("\r\n", "\n");
    // The repeated key comes later in the file, and the reader must keep the first value, as Load
    // does.
    QTest::newRow("a key twice: the first counts") << plain + "[VALUES]\r\npara_00=5\r\n";
    QTest::newRow("sections and keys of one's own")
        << "; fixture 3\r\n[NOTES]\r\nline=7\r\n" + profileText({{"para_07", "9"}});
    // clang-format on
}

// The reader's values are indexed by panel, so they are mapped by register address first. QCOMPARE
// then requires every register to match what the window wrote.
void ProfileReaderTest::takenProfile_meansWhatLoadThenWriteAllSends()
{
    QFETCH(QByteArray, text);
    const QString path = folder_.write("taken.qcf", text);
    const ProfileReading reading = ProfileReader::read(path);
    // A taken profile must come without problems; on failure, the problems are printed.
    QVERIFY2(reading.profile, qPrintable(reading.problems.join('\n')));
    QVERIFY(reading.problems.isEmpty());
    QMap<int, int> read;
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        read.insert(registers::registerEntry(panel).address, reading.profile->values.at(std::size_t(panel)));
    QCOMPARE(read, writtenByWindow(path));
}

void ProfileReaderTest::refusedKey_isOneTheWindowSkipsOrSendsOtherwise_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value"); // "@path": the file's own path; "@long": 120 characters
    QTest::addColumn<QString>("problem");  // after "<path>: "
    QTest::addColumn<int>("windowSends");  // to the key's register; -1: nothing
    // clang-format off
    QTest::newRow("missing") << QByteArray("para_0B") << QByteArray() << "[OPTIONS] para_0B: the key is missing"
                             << 1; // the start state's Enabled
    QTest::newRow("empty") << QByteArray("para_01") << QByteArray("") << "[VALUES] para_01 = \"\": the value is empty"
                           << 0;
    QTest::newRow("begins with the file's path")
        << QByteArray("para_00") << QByteArray("@path")
        << "begins with the file's own path, which Load takes for a missing key" << 0;
    QTest::newRow("longer than Load takes") << QByteArray("para_09") << QByteArray("@long")
                                            << "longer than the 99 characters Load takes" << 0;
    QTest::newRow("option that is not there")
        << QByteArray("para_0D") << QByteArray("3")
        << "[OPTIONS] para_0D = \"3\": names no option of sleep-mode (0 to 2); Load would skip it" << 0;
    QTest::newRow("option that is no number") << QByteArray("para_0A") << QByteArray("yes")
                                              << "names no option of version-output (0 to 1)" << 1;
    QTest::newRow("list position past the end")
        << QByteArray("para_03") << QByteArray("8")
        << "[DROPDOWN] para_03 = \"8\": names no list position of data-rate (-1 to 7); Load would skip it" << 0;
    // A windowSends of -1 means the register must still hold Untouched.
    QTest::newRow("list without a selection")
        << QByteArray("para_02") << QByteArray("-1")
        << "[DROPDOWN] para_02 = \"-1\": selects no item; Write All would send nothing for power" << -1;
    QTest::newRow("field above 255")
        << QByteArray("para_05") << QByteArray("300")
        << "[VALUES] para_05 = \"300\": outside 0..255; Write All would send nothing for tx-timeout" << -1;
    QTest::newRow("field below 0") << QByteArray("para_06") << QByteArray("-1")
                                   << "outside 0..255; Write All would send nothing for group-id" << -1;
    // The value is refused, although, as the rows expect, Write All sends a number taken from its
    // leading digits: "2.5" sends 2, "48 bytes" sends 48, and "abc" sends 0.
    QTest::newRow("field with a fraction")
        << QByteArray("para_00") << QByteArray("2.5")
        << "[VALUES] para_00 = \"2.5\": not a whole number 0..255 (Write All would send 2)" << 2;
    QTest::newRow("field with a unit") << QByteArray("para_09") << QByteArray("48 bytes")
                                       << "not a whole number 0..255 (Write All would send 48)" << 48;
    QTest::newRow("field with words") << QByteArray("para_06") << QByteArray("abc")
                                      << "not a whole number 0..255 (Write All would send 0)" << 0;
    // clang-format on
}

void ProfileReaderTest::refusedKey_isOneTheWindowSkipsOrSendsOtherwise()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, problem);
    QFETCH(int, windowSends);
    const QString path = folder_.path("refused.qcf");
    // The value is the file's own path followed by "7".
    if (value == "@path")
        value = path.toUtf8() + "7";
    // The value is 118 zeros and "48", 120 characters in all, which is past the 99 that Load
    // takes.
    if (value == "@long")
        value = QByteArray(118, '0') + "48";
    // A null QByteArray, as in the missing row, is passed as nullptr, while the empty row's ""
    // stays a non-null empty string. The two rows therefore give profileText different values.
    folder_.write("refused.qcf", profileText({{key, value.isNull() ? nullptr : value.constData()}}));

    const ProfileReading reading = ProfileReader::read(path);
    QVERIFY(!reading.profile);
    QCOMPARE(reading.failure, ProfileFailure::BadValues);
    QCOMPARE(reading.problems.size(), 1);
    // Each problem starts with the path and ": ", followed by the row's text somewhere after it.
    QVERIFY2(reading.problems.first().startsWith(path + ": "), qPrintable(reading.problems.first()));
    QVERIFY2(reading.problems.first().contains(problem), qPrintable(reading.problems.first()));

    // Finds the register whose address, written as two upper-case hex digits, matches the key name
    // regardless of case; for example, address 0x0B gives PARA_0B, which matches para_0B.
    int address = -1;
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        if (QStringLiteral("para_%1")
                .arg(registers::registerEntry(panel).address, 2, 16, QLatin1Char('0'))
                .toUpper() == QString::fromUtf8(key).toUpper())
            address = registers::registerEntry(panel).address;
    // The register must hold what the row says Write All sends, or Untouched when it sends
    // nothing.
    QCOMPARE(writtenByWindow(path).value(address), windowSends < 0 ? int(Untouched) : windowSends);
}

// The keys come from one read of the file, so a profile replaced meanwhile
// cannot mix two profiles.
void ProfileReaderTest::readsTheFileOnce()
{
    const QString path = folder_.write("once.qcf", profileText());
    // Counts IN_OPEN inotify events on the path, so a second opening during the read would show
    // up.
    const EventWatch openings(path, IN_OPEN);
    QVERIFY(ProfileReader::read(path).profile);
    QCOMPARE(openings.events(), 1);
}

void ProfileReaderTest::everyProblemIsNamed()
{
    // Both bad keys are reported. The problems come with para_05 first, although the changes list
    // para_0D first.
    const QString path = folder_.write("two.qcf", profileText({{"para_0D", "9"}, {"para_05", "x"}}));
    const ProfileReading reading = ProfileReader::read(path);
    QCOMPARE(reading.failure, ProfileFailure::BadValues);
    QCOMPARE(reading.problems.size(), 2);
    QVERIFY(reading.problems[0].contains("para_05 = \"x\""));
    QVERIFY(reading.problems[1].contains("para_0D = \"9\""));
}

void ProfileReaderTest::fileThatIsNoProfile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<ProfileFailure>("failure");
    QTest::addColumn<QString>("problem");
    // clang-format off
    QTest::newRow("missing") << "missing.qcf" << ProfileFailure::Unreadable << "no such file";
    QTest::newRow("a folder") << "folder" << ProfileFailure::Unreadable << "not a regular file";
    QTest::newRow("a FIFO, which would block") << "fifo" << ProfileFailure::Unreadable << "not a regular file";
    QTest::newRow("/dev/zero, which never ends") << "/dev/zero" << ProfileFailure::Unreadable << "not a regular file";
    QTest::newRow("larger than a profile is read") << "large.qcf" << ProfileFailure::Unreadable
                                               << "larger than 4194304 bytes, more than is read of a profile";
    // clang-format on
}

void ProfileReaderTest::fileThatIsNoProfile()
{
    QFETCH(QString, name);
    QFETCH(ProfileFailure, failure);
    QFETCH(QString, problem);
    const TestFolder folder;
    // Each row builds every kind of entry in a new folder, then reads only the one it names;
    // mkfifo must succeed.
    QDir().mkdir(folder.path("folder"));
    QCOMPARE(::mkfifo(qPrintable(folder.path("fifo")), 0600), 0);
    // A valid profile followed by SizeLimit blanks exceeds the limit by the profile's own length.
    // The expected message gives that limit as 4194304 bytes.
    folder.write("large.qcf", profileText() + QByteArray(ProfileFile::SizeLimit, ' '));
    const QString path = name.startsWith('/') ? name : folder.path(name);
    const ProfileReading reading = ProfileReader::read(path);
    QVERIFY(!reading.profile);
    QCOMPARE(reading.failure, failure);
    // Each of these paths gives exactly one problem, starting with the path.
    QCOMPARE(reading.problems, QStringList{path + ": " + problem});
}

// QTEST_MAIN rather than a GUI-less main, because writtenByWindow shows the window and clicks its
// buttons.
QTEST_MAIN(ProfileReaderTest)
#include "test_profile_reader.moc"

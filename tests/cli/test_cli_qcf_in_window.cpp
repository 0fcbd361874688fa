// read --format qcf writes a profile that the window's Load from File brings
// back as exactly the module's registers, in the bytes its Save writes.
#include "CliInProcess.h"
#include "app/ArdenzaApp.h"
#include "sim/EmulatorProcess.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace ardenza;
using namespace ardenza::testing;
using ardenza::sim::EmulatorProcess;

namespace {

// Writes a profile with the command-line read in this process against an emulated module, then
// drives the main window through ScriptedDialogs: clicking Command4 with the profile's name queued
// loads it into the editors, and editorsOf snapshots them for comparison with the data row.
// Clicking Command3 with a second name queued saves those editors, and the two files must be equal
// byte for byte. Editors carries the snapshot through QFETCH and compares with its defaulted
// equality. A second test starts the emulator with a register value that no editor can show and
// expects the read to fail without leaving a file.
struct Editors {
    QStringList fields; // Text_0..Text_4
    QList<int> options; // checked button of Option1..Option5
    QList<int> lists;   // CMB_POWER, CMB_MODE, CMB_MBAUD

    // The defaulted equality compares the three lists element by element, so QCOMPARE fails on any
    // single editor that differs and also on lists of different length.
    bool operator==(const Editors&) const = default;
};

Editors editorsOf(app::MainWindow& window)
{
    Editors editors;
    // Text_0 to Text_4 must all exist in the window, because the result of findChild is used
    // without a check.
    for (int field = 0; field < 5; ++field)
        editors.fields.append(window.findChild<QLineEdit*>(QStringLiteral("Text_%1").arg(field))->text());
    for (int set = 1; set <= 5; ++set) {
        // -1 stays when no button of the set is checked, so a row can tell "none checked" from
        // position 0; if several were checked, the last one found wins.
        int checked = -1;
        for (int option = 0; option < 3; ++option)
            if (auto* button =
                    window.findChild<QRadioButton*>(QStringLiteral("Option%1_%2").arg(set).arg(option));
                button && button->isChecked())
                checked = option;
        editors.options.append(checked);
    }
    // The combo boxes are read by index, not by text, so the data rows give positions in each
    // list.
    for (const char* name : {"CMB_POWER", "CMB_MODE", "CMB_MBAUD"})
        editors.lists.append(window.findChild<QComboBox*>(name)->currentIndex());
    return editors;
}

void click(app::MainWindow& window, const char* name)
{
    // A mouse click runs the button's clicked handler as a user's click would; the file name it
    // asks for comes from the queue on ScriptedDialogs filled before the click.
    QTest::mouseClick(window.findChild<QPushButton*>(name), Qt::LeftButton);
}

} // namespace

// Registers Editors with Qt's meta-type system, which QTest::addColumn and QFETCH need for a
// column of this type.
Q_DECLARE_METATYPE(Editors)

class CliQcfInWindowTest : public QObject {
    Q_OBJECT
private slots:
    void loadOfReadQcf_givesTheModulesEditors_data();
    void loadOfReadQcf_givesTheModulesEditors();
    void valueNoEditorShows_isRefused();
};

void CliQcfInWindowTest::loadOfReadQcf_givesTheModulesEditors_data()
{
    QTest::addColumn<QString>("registers");
    QTest::addColumn<Editors>("editors");
    // clang-format off
    QTest::newRow("a fresh module") << QString() << Editors{{"0", "0", "16", "64", "0"}, {0, 1, 1, 1, 1}, {3, 0, 0}};
    // Network Mode 0x00 is position 1, Slave; power 6 is "+7dBm Narrow".
    QTest::newRow("every value otherwise")
        << "0x00=3,0x01=4,0x05=200,0x09=32,0x06=7,0x0D=2,0x0A=0,0x08=0,0x0E=0,0x0B=0,0x02=6,0x04=0,0x03=7"
        << Editors{{"3", "4", "200", "32", "7"}, {2, 0, 0, 0, 0}, {6, 1, 7}};
    // Register values beyond the editors' ranges still show verbatim: 0x00 at 255 shows "255" in
    // Text_0 and 0x09 at 0 shows "0" in Text_3, while the options and lists keep the fresh
    // module's positions.
    QTest::newRow("numbers beyond the fields' ranges") << "0x00=255,0x09=0"
                                                       << Editors{{"255", "0", "16", "0", "0"}, {0, 1, 1, 1, 1}, {3, 0, 0}};
    // clang-format on
}

void CliQcfInWindowTest::loadOfReadQcf_givesTheModulesEditors()
{
    QFETCH(QString, registers);
    QFETCH(Editors, editors);
    EmulatorProcess sim(QStringLiteral(ARDENZA_SIM_PROGRAM));
    QString error;
    // An empty registers string passes no --registers argument, so the emulator starts as a fresh
    // module.
    QVERIFY2(sim.start(registers.isEmpty() ? QStringList() : QStringList{"--registers", registers}, &error),
             qPrintable(error));
    const TestFolder folder;
    const QString profile = folder.path("module.qcf");
    // Data Rate 7 makes a module talk at 31250: -b auto finds it there.
    const CliResult read =
        runInProcess({"-b", "auto", "read", "--format", "qcf", "-o", profile, "-p", sim.devicePath()});
    QVERIFY2(read.exitCode == 0, qPrintable(read.describe()));
    // With -o the profile goes to the file, so nothing may appear on standard output.
    QCOMPARE(read.out, QByteArray());

    ScriptedDialogs dialogs;
    // The app takes its dialogs from the scripted ones, so file pickers and message boxes use
    // queued answers and never wait for a user.
    app::ArdenzaApp app(dialogs);
    app.window().show();
    dialogs.fileNames.enqueue(profile);
    click(app.window(), "Command4");
    // No message was shown: the load raised no complaint about the profile.
    QCOMPARE(dialogs.messages.size(), 0);
    QCOMPARE(editorsOf(app.window()), editors);

    // The window's own Save of those editors writes the same bytes.
    const QString saved = folder.path("saved.qcf");
    dialogs.fileNames.enqueue(saved);
    click(app.window(), "Command3");
    QFile ours(profile);
    QFile theirs(saved);
    QVERIFY(ours.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly));
    // The whole byte arrays are compared, so any difference in order, spacing or line ends between
    // the read's profile and the window's Save fails.
    QCOMPARE(ours.readAll(), theirs.readAll());
}

void CliQcfInWindowTest::valueNoEditorShows_isRefused()
{
    EmulatorProcess sim(QStringLiteral(ARDENZA_SIM_PROGRAM));
    QString error;
    QVERIFY2(sim.start({"--registers", "0x0D=3"}, &error), qPrintable(error));
    const TestFolder folder;
    const CliResult read =
        runInProcess({"read", "--format", "qcf", "-o", folder.path("module.qcf"), "-p", sim.devicePath()});
    QCOMPARE(read.exitCode, 65);
    QVERIFY2(read.err.contains("sleep-mode holds 3, which no editor of the window stands for"),
             qPrintable(read.describe()));
    // The refused read leaves no partial profile behind.
    QVERIFY(!QFile::exists(folder.path("module.qcf")));
}

QTEST_MAIN(CliQcfInWindowTest)
#include "test_cli_qcf_in_window.moc"

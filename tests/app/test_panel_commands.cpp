// The panel commands through the real window: clicks on its buttons, bytes
// as they reached the emulator on a pseudo-terminal, and the labels.
#include "app/ArdenzaApp.h"
#include "link/SerialPortSurvey.h"
#include "registers/Catalogue.h"
#include "sim/ModuleEmulator.h"
#include "support/ScriptedDialogs.h"
#include "support/TestProfiles.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace ardenza;
using namespace ardenza::app;
using ardenza::sim::Fault;
using ardenza::sim::ModuleEmulator;
using ardenza::testing::freshModuleValues;
using ardenza::testing::ScriptedDialogs;

namespace {

// Every panel's registers in the order Write All and Read All visit them.
const QByteArray PanelAddresses = QByteArray::fromHex("00 01 05 09 06 0d 0a 08 0e 0b 02 04 03");

// Object names of the 26 editing controls, checked in commandButtonsAreLockedForTheTransactionOnly
// to show that a transaction leaves them usable while it waits.
const QStringList EditorNames{"Text_0",    "Text_1",    "Text_2",    "Text_3",    "Text_4",    "UpDown1_0",
                              "UpDown1_1", "UpDown1_2", "UpDown1_3", "UpDown1_4", "Option1_0", "Option1_1",
                              "Option1_2", "Option2_0", "Option2_1", "Option3_0", "Option3_1", "Option4_0",
                              "Option4_1", "Option5_0", "Option5_1", "CMB_POWER", "CMB_MODE",  "CMB_MBAUD",
                              "CMB_COM",   "CMB_BAUD"};

// Builds the name of every command button: a write and a read button for each panel, then Command1
// to Command4. With the 13 panels of PanelAddresses this gives the 30 names the tests compare
// against.
QStringList commandButtonNames()
{
    QStringList names;
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        names << QStringLiteral("CMD_WRITE_%1").arg(panel) << QStringLiteral("CMD_READ_%1").arg(panel);
    // Command1 is clicked as Write All and Command2 as Read All in the tests below.
    return names << "Command1"
                 << "Command2"
                 << "Command3"
                 << "Command4";
}

} // namespace

// QtTest calls init before and cleanup after each test function, so each test starts with a new
// emulator, a new application window and empty scripted dialogs.
class PanelCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void writeSendsTheEditorsValue_data();
    void writeSendsTheEditorsValue();
    void writeSendsNothingForAStateWithoutRegisterValue_data();
    void writeSendsNothingForAStateWithoutRegisterValue();
    void writeWithoutAcknowledgeChangesNothing();
    void readShowsTheValueByTheReadBackRule_data();
    void readShowsTheValueByTheReadBackRule();
    void readWithoutReplyKeepsTheLabel();
    void commandButtonsAreLockedForTheTransactionOnly_data();
    void commandButtonsAreLockedForTheTransactionOnly();
    void writeAllSendsThirteenFramesInPanelOrder();
    void readAllShowsEveryPanel();
    void freshModuleReadsBackAsTheFreshWindowStarts();
    void allCommandsStopAtAPortThatCannotBeOpened_data();
    void allCommandsStopAtAPortThatCannotBeOpened();
    void failedOpeningBoxNamesThePortAndWhy();
    void lineSpeedFollowsTheBaudList();
    void comListPicksTheDevice();
    void readAllStopsRightAfterThePanelWhoseOpeningFails();
    void readAllGoesOnPastAVanishedDeviceUntilTheOpeningFails();
    void writeAllGoesOnPastAPanelWithoutValue();
    void writeAllIsNotStoppedByAnEarlierClicksFailedOpening();
    void closingTheWindowEndsAWaitingReadAll();
    void closingTheWindowDuringAWaitEndsTheProgram();

private:
    MainWindow& window() { return app_->window(); }
    QPushButton* button(const QString& name) { return window().findChild<QPushButton*>(name); }
    void click(const QString& name);
    // The action gets the number of frames the emulator has recorded when the frame arrives, so 1
    // for the first frame. The connection ends when cleanup destroys the emulator, so it never
    // reaches the next test.
    void onEveryFrame(std::function<void(int frameNumber)> action);
    // Joins the bytes of every received frame in arrival order, so one comparison checks both
    // content and order.
    QByteArray framesSent() const;
    // Numeric panels give their field text and option or list panels give their selected index as
    // a number. Comparing the result before and after a command shows that the command left the
    // editors alone.
    QStringList editorStates();
    // Uses qFatal rather than QVERIFY because QVERIFY only works in functions returning void. A
    // missing control aborts the whole run.
    QList<bool> enabledStates(const QStringList& names);

    std::unique_ptr<ModuleEmulator> emulator_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<ArdenzaApp> app_;
};

void PanelCommandsTest::init()
{
    // A module that answers at whatever speed CMB_BAUD sets.
    emulator_ = std::make_unique<ModuleEmulator>(ardenza::sim::EmulatorOptions{.speedFixed = true});
    QString error;
    QVERIFY2(emulator_->start(&error), qPrintable(error));
    // COM 1 resolves to the emulator's device through this variable. Tests point it at a missing
    // path to make the next opening fail.
    qputenv("ARDENZA_COM1", emulator_->devicePath().toLocal8Bit());
    // The fixture outlives each test, so the recorded messages and any onMessage hook from the
    // previous test are cleared here.
    dialogs_ = ScriptedDialogs();
    // Two ports present, whatever the machine has.
    app_ = std::make_unique<ArdenzaApp>(dialogs_, [] {
        return QList<link::SerialPortDescription>{
            {.device = "/dev/ttyUSB7", .kind = link::SerialPortKind::UsbSerial},
            {.device = "/dev/ttyS7", .kind = link::SerialPortKind::Uart}};
    });
    window().show();
    // Waits until the window is exposed, so the mouse clicks in the tests reach real buttons.
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
}

void PanelCommandsTest::cleanup()
{
    // The application goes before the emulator it talks to. COM1 is then unset so the next init
    // sets it again.
    app_.reset();
    emulator_.reset();
    qunsetenv("ARDENZA_COM1");
}

void PanelCommandsTest::click(const QString& name)
{
    QPushButton* target = button(name);
    // A failure here returns only from this helper. The calling test goes on, and its own checks
    // then fail.
    QVERIFY2(target, qPrintable(name));
    // Tests check frames and labels right after this call, so a whole transaction, including the
    // wait for the reply, has to finish inside the click.
    QTest::mouseClick(target, Qt::LeftButton);
}

void PanelCommandsTest::onEveryFrame(std::function<void(int frameNumber)> action)
{
    connect(emulator_.get(), &ModuleEmulator::frameReceived, this,
            [this, action] { action(static_cast<int>(emulator_->frames().size())); });
}

QByteArray PanelCommandsTest::framesSent() const
{
    QByteArray bytes;
    for (const auto& frame : emulator_->frames())
        bytes += frame.bytes;
    return bytes;
}

QStringList PanelCommandsTest::editorStates()
{
    QStringList states;
    for (int panel = 0; panel < registers::RegisterCount; ++panel) {
        const registers::CatalogueEntry& entry = registers::registerEntry(panel);
        if (entry.kind == registers::EditorKind::Numeric)
            states << window().fieldText(panel);
        else
            states << QString::number(window().selectedIndex(panel));
    }
    return states;
}

QList<bool> PanelCommandsTest::enabledStates(const QStringList& names)
{
    QList<bool> states;
    for (const QString& name : names) {
        QWidget* widget = window().findChild<QWidget*>(name);
        if (!widget)
            qFatal("no control %s", qPrintable(name));
        states << widget->isEnabled();
    }
    return states;
}

// Each row gives a panel, the value put in its editor and the exact frame expected. The third byte
// is the panel's register address from PanelAddresses, e.g. panel 2 gives 05, followed by 10 for
// 16. The rows for 200 and 0x80 show a value of 0x80 or more going out as fe plus the value less
// 0x80, with the second byte one larger.
void PanelCommandsTest::writeSendsTheEditorsValue_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("text");  // numeric panels
    QTest::addColumn<int>("selection"); // option or list panels
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("Transmit Channel 3") << 0 << "3" << 0 << QByteArray::fromHex("ff020003");
    QTest::newRow("TX Timeout 16") << 2 << "16" << 0 << QByteArray::fromHex("ff020510");
    // Halves round to even: 2.5 goes out as 02 and 3.5 as 04.
    QTest::newRow("MTU 2.5 halves to even") << 3 << "2.5" << 0 << QByteArray::fromHex("ff020902");
    QTest::newRow("MTU 3.5 halves to even") << 3 << "3.5" << 0 << QByteArray::fromHex("ff020904");
    QTest::newRow("MTU 200 marked") << 3 << "200" << 0 << QByteArray::fromHex("ff0309fe48");
    QTest::newRow("Group ID empty is 0") << 4 << "" << 0 << QByteArray::fromHex("ff020600");
    QTest::newRow("Sleep Mode Standby") << 5 << "" << 2 << QByteArray::fromHex("ff020d02");
    QTest::newRow("Sleep Mode Sleep") << 5 << "" << 1 << QByteArray::fromHex("ff020d01");
    QTest::newRow("Sleep Mode Wake") << 5 << "" << 0 << QByteArray::fromHex("ff020d00");
    QTest::newRow("Version Output Disabled") << 6 << "" << 0 << QByteArray::fromHex("ff020a00");
    QTest::newRow("CRC Check Enabled") << 7 << "" << 1 << QByteArray::fromHex("ff020801");
    QTest::newRow("ACK on Wake Enabled") << 8 << "" << 1 << QByteArray::fromHex("ff020e01");
    QTest::newRow("ACK on Wake Disabled") << 8 << "" << 0 << QByteArray::fromHex("ff020e00");
    QTest::newRow("CSMA Enabled") << 9 << "" << 1 << QByteArray::fromHex("ff020b01");
    QTest::newRow("Transceiver Mode +13dBm Wide") << 10 << "" << 3 << QByteArray::fromHex("ff020203");
    QTest::newRow("Transceiver Mode +13dBm Narrow") << 10 << "" << 7 << QByteArray::fromHex("ff020207");
    // For Network Mode the first item carries 0x80 and the second carries 0.
    QTest::newRow("Network Mode Normal is 0x80") << 11 << "" << 0 << QByteArray::fromHex("ff0304fe00");
    QTest::newRow("Network Mode Slave is 0") << 11 << "" << 1 << QByteArray::fromHex("ff020400");
    QTest::newRow("Data Rate 115.200") << 12 << "" << 5 << QByteArray::fromHex("ff020305");
    QTest::newRow("Data Rate 31.250") << 12 << "" << 7 << QByteArray::fromHex("ff020307");
}

void PanelCommandsTest::writeSendsTheEditorsValue()
{
    QFETCH(int, panel);
    QFETCH(QString, text);
    QFETCH(int, selection);
    QFETCH(QByteArray, frame);
    // Only the column matching the panel's editor kind is used. The text column is ignored for
    // option and list panels, and the selection column for numeric ones.
    switch (registers::registerEntry(panel).kind) {
    case registers::EditorKind::Numeric:
        window().setFieldText(panel, text);
        break;
    case registers::EditorKind::Option:
    case registers::EditorKind::List:
        window().setSelectedIndex(panel, selection);
        break;
    }

    click(QStringLiteral("CMD_WRITE_%1").arg(panel));

    QCOMPARE(framesSent().toHex(), frame.toHex());
    // A write never fills in the read-back label; it stays at the window's starting "Unknown".
    QCOMPARE(window().readBackText(panel), "Unknown");
    QVERIFY(dialogs_.messages.isEmpty());
}

// Each row leaves the editor in a state with no register value: out of range for a byte or 16
// bits, negative, or with no item selected.
void PanelCommandsTest::writeSendsNothingForAStateWithoutRegisterValue_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("text");
    QTest::newRow("field above 255 after a file load") << 3 << "300";
    QTest::newRow("negative field") << 1 << "-1";
    QTest::newRow("field too large for 16 bits") << 2 << "99999";
    QTest::newRow("Transceiver Mode without item") << 10 << "";
    QTest::newRow("Network Mode without item") << 11 << "";
    QTest::newRow("Data Rate without item") << 12 << "";
}

void PanelCommandsTest::writeSendsNothingForAStateWithoutRegisterValue()
{
    QFETCH(int, panel);
    QFETCH(QString, text);
    if (registers::registerEntry(panel).kind == registers::EditorKind::Numeric)
        window().setFieldText(panel, text);
    else
        window().setSelectedIndex(panel, -1);

    click(QStringLiteral("CMD_WRITE_%1").arg(panel));

    QVERIFY(emulator_->frames().isEmpty());
    QVERIFY(dialogs_.messages.isEmpty());
    // Nothing is sent and no box appears, and every command button stays enabled afterwards.
    QVERIFY(!enabledStates(commandButtonNames()).contains(false));
}

// The emulator refuses the write. The one request is sent, then nothing changes in the label or
// the editors, and no box is shown.
void PanelCommandsTest::writeWithoutAcknowledgeChangesNothing()
{
    emulator_->options().fault = Fault::Nak;
    const QStringList before = editorStates();
    click("CMD_WRITE_0");
    QCOMPARE(emulator_->frames().size(), 1);
    QCOMPARE(window().readBackText(0), "Unknown");
    QCOMPARE(editorStates(), before);
    QVERIFY(dialogs_.messages.isEmpty());
}

// Numeric values show as a space and the decimal value, even beyond the editor's range, e.g. 200
// gives " 200". Option and list values show their table's name, and a value outside the table
// gives "Unknown".
void PanelCommandsTest::readShowsTheValueByTheReadBackRule_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("TX Timeout 0x10") << 2 << 0x10 << " 16";
    QTest::newRow("Transmit Channel above its range") << 0 << 200 << " 200";
    QTest::newRow("Receive Channel 0") << 1 << 0 << " 0";
    QTest::newRow("Sleep Mode Standby") << 5 << 2 << "Standby";
    QTest::newRow("Sleep Mode 3 not in table") << 5 << 3 << "Unknown";
    QTest::newRow("Version Output 2 not in table") << 6 << 2 << "Unknown";
    QTest::newRow("ACK on Wake Enabled") << 8 << 1 << "Enabled";
    QTest::newRow("CSMA Disabled") << 9 << 0 << "Disabled";
    QTest::newRow("Transceiver Mode 6 without plus") << 10 << 6 << "7dBm Narrow";
    QTest::newRow("Network Mode 0x80") << 11 << 0x80 << "Normal";
    QTest::newRow("Network Mode 0") << 11 << 0 << "Slave";
    QTest::newRow("Network Mode 1 not in table") << 11 << 1 << "Unknown";
    QTest::newRow("Data Rate 7") << 12 << 7 << "31.250";
    QTest::newRow("Data Rate 8 not in table") << 12 << 8 << "Unknown";
}

void PanelCommandsTest::readShowsTheValueByTheReadBackRule()
{
    QFETCH(int, panel);
    QFETCH(int, value);
    QFETCH(QString, label);
    const quint8 address = registers::registerEntry(panel).address;
    // Setting the emulator's register directly decides what the read reply carries.
    emulator_->registers().setValue(address, quint8(value));
    const QStringList before = editorStates();

    click(QStringLiteral("CMD_READ_%1").arg(panel));

    // A read request is ff 02 fe followed by the register's address.
    QCOMPARE(framesSent().toHex(), (QByteArray::fromHex("ff02fe") + char(address)).toHex());
    QCOMPARE(window().readBackText(panel), label);
    QCOMPARE(editorStates(), before);
    QVERIFY(dialogs_.messages.isEmpty());
}

// The first read shows panel 2's fresh value, 16. After the register at 05 (panel 2's address) is
// set to 99 and replies stop, a second read keeps " 16". No box appears and the buttons come back.
void PanelCommandsTest::readWithoutReplyKeepsTheLabel()
{
    click("CMD_READ_2");
    QCOMPARE(window().readBackText(2), " 16");
    emulator_->options().fault = Fault::NoReply;
    emulator_->registers().setValue(0x05, 99);
    click("CMD_READ_2");
    QCOMPARE(window().readBackText(2), " 16");
    QVERIFY(dialogs_.messages.isEmpty());
    QVERIFY(!enabledStates(commandButtonNames()).contains(false));
}

void PanelCommandsTest::commandButtonsAreLockedForTheTransactionOnly_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Write of a numeric panel") << "CMD_WRITE_3";
    QTest::newRow("Read of an option panel") << "CMD_READ_7";
    QTest::newRow("Read of a list panel") << "CMD_READ_12";
}

// The states are captured when the request reaches the emulator, so they show the window in the
// middle of its wait for the reply.
void PanelCommandsTest::commandButtonsAreLockedForTheTransactionOnly()
{
    QFETCH(QString, command);
    QList<bool> buttonsDuringWait;
    QList<bool> editorsDuringWait;
    onEveryFrame([&](int) {
        buttonsDuringWait = enabledStates(commandButtonNames());
        editorsDuringWait = enabledStates(EditorNames);
    });

    click(command);

    QCOMPARE(emulator_->frames().size(), 1);
    // All 30 command buttons are locked during the wait, while all editors stay enabled.
    QCOMPARE(buttonsDuringWait, QList<bool>(30, false));
    QCOMPARE(editorsDuringWait, QList<bool>(EditorNames.size(), true));
    QCOMPARE(enabledStates(commandButtonNames()), QList<bool>(30, true));
}

void PanelCommandsTest::writeAllSendsThirteenFramesInPanelOrder()
{
    // Every emulator register starts at 0x33, so the later check sees values the writes put there
    // rather than the emulator's own start values.
    for (int address = 0; address < sim::AddressCount; ++address)
        emulator_->registers().setValue(address, 0x33);
    click("Command1");

    QCOMPARE(emulator_->frames().size(), registers::RegisterCount);
    QByteArray addresses;
    // In a write frame the address is byte 2, after ff and the length byte. This holds for marked
    // values too, e.g. ff 03 09 fe 48.
    for (const auto& frame : emulator_->frames())
        addresses += frame.bytes.at(2);
    QCOMPARE(addresses.toHex(), PanelAddresses.toHex());
    // The window's start-up state, now in the module.
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        QCOMPARE(emulator_->registers().value(registers::registerEntry(panel).address),
                 freshModuleValues.at(panel));
    QVERIFY(dialogs_.messages.isEmpty());
}

void PanelCommandsTest::readAllShowsEveryPanel()
{
    // One value per panel in panel order. Panel 10 gets 6 and shows "7dBm Narrow"; panel 11 gets 0
    // and shows "Slave".
    const QList<int> values{5, 4, 200, 0, 7, 1, 0, 1, 0, 1, 6, 0x00, 7};
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        emulator_->registers().setValue(registers::registerEntry(panel).address, quint8(values.at(panel)));

    click("Command2");

    QByteArray addresses;
    // In a read frame the address is byte 3, after ff 02 fe.
    for (const auto& frame : emulator_->frames())
        addresses += frame.bytes.at(3);
    QCOMPARE(addresses.toHex(), PanelAddresses.toHex());
    const QStringList labels{" 5",      " 4",       " 200",    " 0",          " 7",    "Sleep", "Disabled",
                             "Enabled", "Disabled", "Enabled", "7dBm Narrow", "Slave", "31.250"};
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        QCOMPARE(window().readBackText(panel), labels.at(panel));
}

void PanelCommandsTest::freshModuleReadsBackAsTheFreshWindowStarts()
{
    // What the fresh window's editors show, as each read-back label shows it.
    const QStringList startStates{" 0",      " 0",      " 16",     " 64",         " 0",     "Wake", "Enabled",
                                  "Enabled", "Enabled", "Enabled", "+13dBm Wide", "Normal", "2.400"};
    click("Command2");

    // A mismatch reports the panel and both texts instead of stopping at a bare boolean.
    QCOMPARE(emulator_->frames().size(), registers::RegisterCount);
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        QVERIFY2(window().readBackText(panel) == startStates.at(panel),
                 qPrintable(QStringLiteral("panel %1 reads \"%2\", the window starts at \"%3\"")
                                .arg(panel)
                                .arg(window().readBackText(panel), startStates.at(panel))));
}

void PanelCommandsTest::allCommandsStopAtAPortThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Write All") << "Command1";
    QTest::newRow("Read All") << "Command2";
}

void PanelCommandsTest::allCommandsStopAtAPortThatCannotBeOpened()
{
    QFETCH(QString, command);
    // Both commands fail on the first panel's opening.
    qputenv("ARDENZA_COM1", "/nonexistent/ttyArdenza");
    QList<bool> buttonsWhileBoxOpen;
    // Runs while the box is shown, so it records the buttons as the user sees them behind the box.
    dialogs_.onMessage = [&](const panels::MessageRequest&) {
        buttonsWhileBoxOpen = enabledStates(commandButtonNames());
    };

    click(command);

    // Exactly one box: the command stops at the first failed opening instead of showing one box
    // per panel.
    QCOMPARE(dialogs_.messageTexts(), QStringList{"Error opening COM port"});
    QCOMPARE(buttonsWhileBoxOpen, QList<bool>(30, false));
    QCOMPARE(enabledStates(commandButtonNames()), QList<bool>(30, true));
    QVERIFY(emulator_->frames().isEmpty());
}

// Three failures with different causes: COM 1 pointing at a missing path, no COM selection at all,
// and a COM number beyond the surveyed ports. Index -1 is reported as COM 0 and index 15 as COM
// 16, so the number is the index plus one.
void PanelCommandsTest::failedOpeningBoxNamesThePortAndWhy()
{
    qputenv("ARDENZA_COM1", "/nonexistent/ttyArdenza");
    click("CMD_READ_0");
    auto* comList = window().findChild<QComboBox*>("CMB_COM");
    comList->setCurrentIndex(-1);
    click("CMD_WRITE_0");
    // A number beyond the two ports present.
    qunsetenv("ARDENZA_COM16");
    comList->setCurrentIndex(15);
    click("CMD_READ_0");

    QCOMPARE(dialogs_.messages.size(), 3);
    for (const panels::MessageRequest& box : dialogs_.messages) {
        QCOMPARE(box.text, "Error opening COM port");
        QCOMPARE(box.title, "Error");
        QCOMPARE(box.icon, panels::MessageIcon::Error);
        QCOMPARE(box.buttons, panels::MessageButtons::Ok);
    }
    QCOMPARE(dialogs_.messages[0].details, "COM 1 (/nonexistent/ttyArdenza): no such device.");
    QCOMPARE(dialogs_.messages[1].details, "COM 0 names no device: 2 serial ports are present.");
    QCOMPARE(dialogs_.messages[2].details, "COM 16 names no device: 2 serial ports are present.");
}

// Each step selects a baud position, writes panel 0 and checks the line speed at which the
// emulator heard that frame.
void PanelCommandsTest::lineSpeedFollowsTheBaudList()
{
    struct Step {
        int baudPosition;
        qint32 lineSpeed;
    };
    // 9600 before the first opening; no selection keeps the latest speed.
    const QList<Step> steps{{-1, 9600}, {0, 2400},  {-1, 2400}, {5, 115200},
                            {2, 19200}, {4, 57600}, {1, 9600},  {3, 38400}};
    auto* baudList = window().findChild<QComboBox*>("CMB_BAUD");
    for (const Step& step : steps) {
        baudList->setCurrentIndex(step.baudPosition);
        click("CMD_WRITE_0");
        QCOMPARE(emulator_->frames().last().lineSpeed, step.lineSpeed);
    }
}

void PanelCommandsTest::comListPicksTheDevice()
{
    // COM 1 is broken, so a frame arriving proves that the selection at index 15, COM 16, chose
    // the device.
    qputenv("ARDENZA_COM1", "/nonexistent/ttyArdenza");
    qputenv("ARDENZA_COM16", emulator_->devicePath().toLocal8Bit());
    window().findChild<QComboBox*>("CMB_COM")->setCurrentIndex(15);
    click("CMD_WRITE_0");
    // Unset right away because cleanup only unsets COM1.
    qunsetenv("ARDENZA_COM16");
    QCOMPARE(emulator_->frames().size(), 1);
    QVERIFY(dialogs_.messages.isEmpty());
}

// Panels 0 to 4 get the values 1 to 5. COM 1 is redirected when the fifth request arrives, which
// is panel 4's, so panel 5's opening fails. Each panel's transaction opens the port anew.
void PanelCommandsTest::readAllStopsRightAfterThePanelWhoseOpeningFails()
{
    for (int panel = 0; panel < 5; ++panel)
        emulator_->registers().setValue(registers::registerEntry(panel).address, quint8(panel + 1));
    onEveryFrame([](int frameNumber) {
        if (frameNumber == 5) // panel 4 still gets its reply; panel 5 finds no device
            qputenv("ARDENZA_COM1", "/nonexistent/ttyArdenza");
    });

    click("Command2");

    // Panels 5 onward are never requested and keep "Unknown", and the one failure shows one box.
    QCOMPARE(emulator_->frames().size(), 5);
    for (int panel = 0; panel < 5; ++panel)
        QCOMPARE(window().readBackText(panel), QStringLiteral(" %1").arg(panel + 1));
    for (int panel = 5; panel < registers::RegisterCount; ++panel)
        QCOMPARE(window().readBackText(panel), "Unknown");
    QCOMPARE(dialogs_.messages.size(), 1);
}

// Panel 5's request is the sixth frame and the device goes away while it waits. The missing reply
// does not end Read All; panel 6's failed opening does. Panel 4 shows the fresh module's 0.
void PanelCommandsTest::readAllGoesOnPastAVanishedDeviceUntilTheOpeningFails()
{
    emulator_->options().vanishAtFrame = 6; // during panel 5's wait
    click("Command2");

    QCOMPARE(emulator_->frames().size(), 6);
    QCOMPARE(window().readBackText(4), " 0");
    QCOMPARE(window().readBackText(5), "Unknown");
    QCOMPARE(dialogs_.messages.size(), 1); // panel 6's opening
    QVERIFY(dialogs_.messages.first().details.contains("no such device"));
    QCOMPARE(enabledStates(commandButtonNames()), QList<bool>(30, true));
}

// With no item in Network Mode, panel 11 is skipped silently. The other 12 go out, the last being
// panel 12's write at address 03.
void PanelCommandsTest::writeAllGoesOnPastAPanelWithoutValue()
{
    window().setSelectedIndex(11, -1);
    click("Command1");
    QCOMPARE(emulator_->frames().size(), registers::RegisterCount - 1);
    QCOMPARE(emulator_->frames().last().bytes.toHex(), QByteArray::fromHex("ff020300").toHex());
}

// A box from an earlier click must not stop a later Write All. Panel 0's text of 300 has no
// register value, so 12 frames go out and no second box appears.
void PanelCommandsTest::writeAllIsNotStoppedByAnEarlierClicksFailedOpening()
{
    qputenv("ARDENZA_COM1", "/nonexistent/ttyArdenza");
    click("CMD_READ_3");
    QCOMPARE(dialogs_.messages.size(), 1);
    qputenv("ARDENZA_COM1", emulator_->devicePath().toLocal8Bit());
    window().setFieldText(0, "300");

    click("Command1");

    QCOMPARE(emulator_->frames().size(), registers::RegisterCount - 1);
    QCOMPARE(dialogs_.messages.size(), 1);
}

// The window closes as the first request arrives, so Read All ends after one frame. Panel 0 keeps
// "Unknown" and no box appears.
void PanelCommandsTest::closingTheWindowEndsAWaitingReadAll()
{
    // The reply would come well within the limit, so only an ended wait misses it.
    emulator_->options().replyDelayMs = 150;
    onEveryFrame([this](int) { window().close(); });

    click("Command2");

    QCOMPARE(emulator_->frames().size(), 1);
    QCOMPARE(window().readBackText(0), "Unknown");
    QVERIFY(dialogs_.messages.isEmpty());
}

// The click runs inside exec through the zero timer. Closing the last window then has to end exec
// with 0, while the 5000 ms timer exits with 1 if the program is still running.
void PanelCommandsTest::closingTheWindowDuringAWaitEndsTheProgram()
{
    emulator_->options().fault = Fault::NoReply;
    onEveryFrame([this](int) { window().close(); });
    QTimer::singleShot(0, this, [this] { click("Command1"); });
    QTimer::singleShot(5000, this, [] { QCoreApplication::exit(1); }); // the program kept running

    QCOMPARE(QApplication::exec(), 0);
    // Any frames still on the line are read before the count. A count of one shows that no later
    // panel was sent after the close.
    QCoreApplication::processEvents(); // lets the emulator read whatever else was sent
    QCOMPARE(emulator_->frames().size(), 1);
}

QTEST_MAIN(PanelCommandsTest)
#include "test_panel_commands.moc"

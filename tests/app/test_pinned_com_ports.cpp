// COM numbers through the window while adapters come and go: the adapters
// live in a fake sysfs tree whose device nodes lead to module emulators, so
// every frame shows which device it went to.
#include "app/ArdenzaApp.h"
#include "registers/Catalogue.h"
#include "sim/ModuleEmulator.h"
#include "support/FakeSerialTree.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <list>
#include <memory>

using namespace ardenza;
using namespace ardenza::app;
using ardenza::sim::ModuleEmulator;
using ardenza::testing::FakeSerialTree;
using ardenza::testing::ScriptedDialogs;

namespace {

// Builds a by-path name that differs only in its USB port digit. For example, socket(1) gives
// "pci-0000:00:14.0-usb-0:1:1.0-port0", the string the error details name for COM 1.
QString socket(int number)
{
    return QStringLiteral("pci-0000:00:14.0-usb-0:%1:1.0-port0").arg(number);
}

} // namespace

class PinnedComPortsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void allCommandsStopWhenThePinnedAdapterIsPulled_data();
    void allCommandsStopWhenThePinnedAdapterIsPulled();
    void adapterInFrontIsTakenOnlyOnceTheListIsOpened();
    void adapterPutBackIntoItsSocketIsFoundAgain();

private:
    ModuleEmulator& plug(const QString& name, int usbSocket);
    void startWindow();
    void click(const QString& name);
    QString comToolTip(int item);

    std::unique_ptr<FakeSerialTree> tree_;
    // A list, because plug hands out references, and list elements never move when more are added
    // later.
    std::list<ModuleEmulator> modules_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<ArdenzaApp> app_;
};

void PinnedComPortsTest::init()
{
    tree_ = std::make_unique<FakeSerialTree>();
    QVERIFY(tree_->isValid());
    // Each test starts without this variable, whatever the surrounding environment holds.
    qunsetenv("ARDENZA_COM1");
}

// The window goes first: its survey lambda reads tree_, so the tree must outlive it. The dialogs
// are reset so that messages from one test never count in the next.
void PinnedComPortsTest::cleanup()
{
    app_.reset();
    modules_.clear();
    tree_.reset();
    dialogs_ = ScriptedDialogs();
}

// The emulator starts before the adapter is added, so its device path exists when the tree links
// the adapter's node to it. Every adapter gets the same IDs, so only the name and the socket tell
// them apart. Failures call qFatal because a reference cannot report failure.
ModuleEmulator& PinnedComPortsTest::plug(const QString& name, int usbSocket)
{
    // It answers at the window's speed, whatever that is.
    ModuleEmulator& module = modules_.emplace_back(ardenza::sim::EmulatorOptions{.speedFixed = true});
    QString error;
    if (!module.start(&error))
        qFatal("%s", qPrintable(error));
    if (!tree_->addAdapter(name, link::SerialPortKind::UsbSerial, socket(usbSocket), {"0403", "6001"}, {},
                           module.devicePath()))
        qFatal("cannot plug %s into the fake tree", qPrintable(name));
    return module;
}

void PinnedComPortsTest::startWindow()
{
    // The lambda reads the tree's folders each time the window surveys, so adapters added or
    // removed after start show up at the next survey.
    app_ =
        std::make_unique<ArdenzaApp>(dialogs_, [this] { return link::surveySerialPorts(tree_->folders()); });
    app_->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&app_->window()));
}

void PinnedComPortsTest::click(const QString& name)
{
    auto* button = app_->window().findChild<QPushButton*>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

QString PinnedComPortsTest::comToolTip(int item)
{
    // Tests check that the tooltip starts with the device node and a newline, which shows which
    // adapter an item stands for.
    return app_->window().findChild<QComboBox*>("CMB_COM")->itemData(item, Qt::ToolTipRole).toString();
}

void PinnedComPortsTest::allCommandsStopWhenThePinnedAdapterIsPulled_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Write All") << "Command1";
    QTest::newRow("Read All") << "Command2";
}

void PinnedComPortsTest::allCommandsStopWhenThePinnedAdapterIsPulled()
{
    QFETCH(QString, command);
    ModuleEmulator& first = plug("ttyUSB0", 1);
    ModuleEmulator& second = plug("ttyUSB1", 2); // COM 2 now, COM 1 once the first is gone
    startWindow();
    // The handler runs as each frame arrives, so the adapter vanishes in the middle of the
    // command, after its third frame. The checks below show that no fourth frame went anywhere:
    // not to the first module, and not to the second, which would be COM 1 after renumbering.
    connect(&first, &ModuleEmulator::frameReceived, this, [&] {
        if (first.frames().size() == 3) // panel 2's frame; its reply still comes
            QVERIFY(tree_->remove("ttyUSB0"));
    });

    click(command);

    QCOMPARE(first.frames().size(), 3);
    QCOMPARE(second.frames().size(), 0);
    QCOMPARE(dialogs_.messageTexts(), QStringList{"Error opening COM port"});
    QCOMPARE(dialogs_.messages[0].details,
             "The adapter of COM 1 was removed (by-path: pci-0000:00:14.0-usb-0:1:1.0-port0, was " +
                 tree_->node("ttyUSB0") + "). Opening the COM port list numbers the ports present now.");

    // Every later click fails the same way until the list is opened.
    click("CMD_WRITE_0");
    QCOMPARE(second.frames().size(), 0);
    // The second click raises a second message, and still no frame reaches the second module.
    QCOMPARE(dialogs_.messages.size(), 2);
}

void PinnedComPortsTest::adapterInFrontIsTakenOnlyOnceTheListIsOpened()
{
    ModuleEmulator& pinned = plug("ttyUSB0", 3);
    startWindow();
    click("CMD_WRITE_0");
    QCOMPARE(pinned.frames().size(), 1);

    // The new adapter is in socket 1, ahead of the pinned one in socket 3. Until the list opens,
    // COM 1 still means the pinned adapter, as the frame counts and tooltip show.
    ModuleEmulator& inFront = plug("ttyUSB1", 1);
    click("CMD_WRITE_0");
    QCOMPARE(pinned.frames().size(), 2);
    QCOMPARE(inFront.frames().size(), 0);
    QVERIFY(comToolTip(0).startsWith(tree_->node("ttyUSB0") + '\n'));

    auto* list = app_->window().findChild<QComboBox*>("CMB_COM");
    // Opening and closing the list renumbers the ports: item 0 becomes the adapter in socket 1 and
    // item 1 the pinned one, so the next write goes to inFront.
    list->showPopup();
    list->hidePopup();
    QVERIFY(comToolTip(0).startsWith(tree_->node("ttyUSB1") + '\n'));
    QVERIFY(comToolTip(1).startsWith(tree_->node("ttyUSB0") + '\n'));
    click("CMD_WRITE_0");
    QCOMPARE(inFront.frames().size(), 1);
    QCOMPARE(pinned.frames().size(), 2);
    QVERIFY(dialogs_.messages.isEmpty());
}

void PinnedComPortsTest::adapterPutBackIntoItsSocketIsFoundAgain()
{
    ModuleEmulator& module = plug("ttyUSB0", 2);
    ModuleEmulator& other = plug("ttyUSB1", 4);
    startWindow();
    QVERIFY(tree_->remove("ttyUSB0"));
    click("CMD_READ_0");
    QCOMPARE(dialogs_.messages.size(), 1);
    QVERIFY(dialogs_.messages[0].details.contains(socket(2)));

    // Back in the same socket, under another device name.
    QVERIFY(tree_->addAdapter("ttyUSB2", link::SerialPortKind::UsbSerial, socket(2), {"0403", "6001"}, {},
                              module.devicePath()));
    click("CMD_READ_0");
    QCOMPARE(module.frames().size(), 1);
    QCOMPARE(other.frames().size(), 0);
    QCOMPARE(dialogs_.messages.size(), 1);
    QCOMPARE(app_->window().readBackText(0), " 0");
}

QTEST_MAIN(PinnedComPortsTest)
#include "test_pinned_com_ports.moc"

// Which device a COM number names, how it is told, and how the ports present
// are found.
#include "link/ComPortNames.h"
#include "link/SerialPortSurvey.h"
#include "support/FakeSerialTree.h"
#include "support/SerialPortSamples.h"
#include "wording/PortWords.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ardenza;
using namespace ardenza::link;
using namespace ardenza::testing;
using ardenza::testing::FakeSerialTree;
using ardenza::testing::UsbAttributes;

namespace {

using Environment = QHash<QString, QString>;

// The hash is captured by copy, so the lookup stays valid after the argument is gone; an unknown
// name gives an empty text, the same as an unset variable.
EnvironmentLookup lookupIn(const Environment& environment)
{
    return [environment](const QString& name) { return environment.value(name); };
}

// One line per port, so that a difference shows which port and field it is.
QString described(const SerialPortDescription& port, const QString& devices)
{
    // Four lower-case hex digits padded with zeros, e.g. 1027 gives "0403"; an id that is absent
    // shows as "-", so a missing id and an id of zero can be told apart.
    const auto hex = [](std::optional<quint16> id) {
        return id ? QStringLiteral("%1").arg(*id, 4, 16, QLatin1Char('0')) : QStringLiteral("-");
    };
    // The tree's devices folder is replaced by "DEV" so the expected texts hold no temporary path;
    // an empty field shows as two blanks between bars.
    return QStringList{QString(port.device).replace(devices, "DEV"),
                       wording::portKindText(port.kind),
                       port.byPathName,
                       port.byIdName,
                       port.description,
                       port.manufacturer,
                       hex(port.vendorId),
                       hex(port.productId),
                       port.serialNumber}
        .join(" | ");
}

// The parent folders are made first because QFile::link fails if the link's folder does not exist;
// a relative target is resolved from the link's own folder, as for any symbolic link.
bool makeLink(const QString& target, const QString& link)
{
    return QDir().mkpath(QFileInfo(link).path()) && QFile::link(target, link);
}

// Every kind of tty the survey tells apart, and two it leaves out.
bool addSampleTree(FakeSerialTree& tree)
{
    // The && chain stops at the first step that fails, so a single false tells the caller that the
    // tree is incomplete; tty1 and ttyS1 are the two ttys that the survey leaves out, and ttyUSB1
    // has neither a by-path nor a by-id link.
    return tree.isValid() && tree.addVirtual("tty1") && tree.addUart("ttyS0", 4) &&
           tree.addUart("ttyS1", 0) && // a node without a UART behind it
           tree.addUart("ttyS2", 4) &&
           tree.addAdapter("ttyUSB0", SerialPortKind::UsbSerial, "pci-0000:00:14.0-usb-0:2:1.0-port0",
                           {"0403", "6001", "A10K1234", "FTDI", "FT232R USB UART"},
                           "usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0") &&
           tree.addAdapter("ttyACM0", SerialPortKind::CdcAcm, "pci-0000:00:14.0-usb-0:3:1.0",
                           {"2341", "0043", "", "Arduino (www.arduino.cc)", "Arduino Uno"}) &&
           tree.addAdapter("ttyUSB1", SerialPortKind::UsbSerial, "",
                           {"10c4", "ea60", "0001", "Silicon Labs", "CP2102 USB to UART Bridge Controller"});
}

} // namespace

class ComPortsTest : public QObject {
    Q_OBJECT
private slots:
    void comNumbersTakeThePortsInOrder_data();
    void comNumbersTakeThePortsInOrder();
    void targetTellsWhatTheSystemKnows();
    void environmentNamesAPresentPortByItsLinks_data();
    void environmentNamesAPresentPortByItsLinks();
    void comDevicePathUsesTheProcessEnvironmentFirst();
    void ttyKindFollowsTheBusBehindIt_data();
    void ttyKindFollowsTheBusBehindIt();
    void serialLinkNamesByDevice();
    void fingerprintChangesWithTtysAndLinks();
    void surveyIsRepeatedOnlyWhenTheFingerprintChanges();
    void comNumbersHoldStill_data();
    void comNumbersHoldStill();
    void surveyReadsSysfsAndTheLinksAlone();
    void onePortIsDescribedAsTheSurveyDescribesIt_data();
    void onePortIsDescribedAsTheSurveyDescribesIt();
    void surveyOfAnEmptyTree();
    void presentPortsAreTheSurveyOfTheMachine();
};

void ComPortsTest::comNumbersTakeThePortsInOrder_data()
{
    QTest::addColumn<QList<SerialPortDescription>>("present");
    QTest::addColumn<Environment>("environment");
    // The expected devices list may be shorter than 16; every number past its end must name no
    // device.
    QTest::addColumn<QStringList>("devices"); // COM 1, COM 2, ...; every later number names none

    QTest::newRow("one adapter") << QList{adapter("/dev/ttyUSB0", "pci-0000:00:14.0-usb-0:2:1.0-port0")}
                                 << Environment{} << QStringList{"/dev/ttyUSB0"};
    // Ordered by by-path name: socket 1's ttyUSB1 comes before socket 3's ttyUSB0.
    QTest::newRow("two adapters in by-path order, not by device")
        << QList{adapter("/dev/ttyUSB0", "pci-0000:00:14.0-usb-0:3:1.0-port0"),
                 adapter("/dev/ttyUSB1", "pci-0000:00:14.0-usb-0:1:1.0-port0")}
        << Environment{} << QStringList{"/dev/ttyUSB1", "/dev/ttyUSB0"};
    // Socket numbers compare as numbers, 2 before 10; as text "10" would sort first.
    QTest::newRow("USB port 2 before port 10")
        << QList{adapter("/dev/ttyUSB0", "pci-0000:00:14.0-usb-0:10:1.0-port0"),
                 adapter("/dev/ttyUSB1", "pci-0000:00:14.0-usb-0:2:1.0-port0")}
        << Environment{} << QStringList{"/dev/ttyUSB1", "/dev/ttyUSB0"};
    QTest::newRow("CDC-ACM and USB-serial adapters share one order")
        << QList{adapter("/dev/ttyACM0", "pci-0000:00:14.0-usb-0:4:1.0", SerialPortKind::CdcAcm),
                 adapter("/dev/ttyUSB0", "pci-0000:00:14.0-usb-0:1:1.0-port0")}
        << Environment{} << QStringList{"/dev/ttyUSB0", "/dev/ttyACM0"};
    // UARTs come after all the adapters, whatever order the survey hands them in.
    QTest::newRow("adapters, then a UART")
        << QList{uart("/dev/ttyS0"), adapter("/dev/ttyUSB0", "pci-0000:00:14.0-usb-0:2:1.0-port0"),
                 adapter("/dev/ttyUSB1", "pci-0000:00:14.0-usb-0:1:1.0-port0")}
        << Environment{} << QStringList{"/dev/ttyUSB1", "/dev/ttyUSB0", "/dev/ttyS0"};
    // Adapters without a by-path name come after those with one, ordered by device number: ttyUSB2
    // before ttyUSB10, then the UART.
    QTest::newRow("adapters without a by-path name after the others, by device")
        << QList{adapter("/dev/ttyUSB10", ""), uart("/dev/ttyS0"), adapter("/dev/ttyUSB2", ""),
                 adapter("/dev/ttyUSB7", "pci-0000:00:14.0-usb-0:9:1.0-port0")}
        << Environment{} << QStringList{"/dev/ttyUSB7", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyS0"};
    // The numbers 0, 2 and 10 are in rising order, so ttyS10 comes after ttyS2, not before it as
    // it would in text order.
    QTest::newRow("UARTs by device number")
        << QList{uart("/dev/ttyS10"), uart("/dev/ttyS2"), uart("/dev/ttyAMA0")} << Environment{}
        << QStringList{"/dev/ttyAMA0", "/dev/ttyS2", "/dev/ttyS10"};
    QTest::newRow("no ports") << QList<SerialPortDescription>{} << Environment{} << QStringList{};
    // ARDENZA_COM2 takes COM2 from ttyS0, and ttyS0 is not pushed on to COM3; it simply gets no
    // number.
    QTest::newRow("a variable overrides its number only")
        << QList{uart("/dev/ttyS0"), adapter("/dev/ttyUSB0", "pci-0000:00:14.0-usb-0:2:1.0-port0")}
        << Environment{{"ARDENZA_COM2", "/dev/pts/4"}} << QStringList{"/dev/ttyUSB0", "/dev/pts/4"};
    // A variable may name a number beyond the ports present; the numbers between them (2 to 15
    // here) name nothing.
    QTest::newRow("a variable beyond the ports present")
        << QList{uart("/dev/ttyS0")} << Environment{{"ARDENZA_COM16", "/dev/ttyUSB9"}}
        << QStringList{"/dev/ttyS0", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "/dev/ttyUSB9"};
    QTest::newRow("an empty variable counts as unset")
        << QList{uart("/dev/ttyS0")} << Environment{{"ARDENZA_COM1", ""}} << QStringList{"/dev/ttyS0"};
}

void ComPortsTest::comNumbersTakeThePortsInOrder()
{
    QFETCH(QList<SerialPortDescription>, present);
    QFETCH(Environment, environment);
    QFETCH(QStringList, devices);
    // Numbers 1 to 16 are all checked; devices.value gives an empty text past the end of the list,
    // so those numbers are expected to name nothing.
    for (int number = 1; number <= 16; ++number) {
        const ComPortTarget target = comPortTarget(number, present, lookupIn(environment));
        QCOMPARE(target.portNumber, number);
        QCOMPARE(target.device, devices.value(number - 1));
        // fromEnvironment must be set exactly when that number's variable holds a non-empty text.
        QCOMPARE(target.fromEnvironment, !environment.value(registers::comEnvironmentName(number)).isEmpty());
        // presentCount is the number of ports present, the same for every COM number.
        QCOMPARE(target.presentCount, int(present.size()));
    }
    // COM0 names nothing even when ARDENZA_COM0 is set.
    QVERIFY(comPortTarget(0, present, lookupIn({{"ARDENZA_COM0", "/dev/ttyUSB0"}})).device.isEmpty());
}

void ComPortsTest::targetTellsWhatTheSystemKnows()
{
    // COM1 is the ftdi sample because adapters come before UARTs, COM2 is the UART, and COM3 names
    // no port at all.
    const QList<SerialPortDescription> present{uart("/dev/ttyS0"), ftdi};
    const ComPortTarget first = comPortTarget(1, present, lookupIn({}));
    QVERIFY(first.port);
    QCOMPARE(first.port->serialNumber, ftdi.serialNumber);
    QCOMPARE(first.port->byIdName, ftdi.byIdName);
    QCOMPARE(comPortTarget(2, present, lookupIn({})).port->device, QStringLiteral("/dev/ttyS0"));
    QVERIFY(!comPortTarget(3, present, lookupIn({})).port);
}

void ComPortsTest::environmentNamesAPresentPortByItsLinks_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("isPresentPort");
    QTest::newRow("its device") << "/dev/ttyUSB0" << true;
    QTest::newRow("its by-path link") << "/dev/serial/by-path/" + ftdi.byPathName << true;
    QTest::newRow("its by-id link") << "/dev/serial/by-id/" + ftdi.byIdName << true;
    QTest::newRow("a pty") << "/dev/pts/3" << false;
    // The by-path folder itself is a path under /dev/serial, but not a link to any port.
    QTest::newRow("the by-path folder itself") << "/dev/serial/by-path/" << false;
}

void ComPortsTest::environmentNamesAPresentPortByItsLinks()
{
    QFETCH(QString, chosen);
    QFETCH(bool, isPresentPort);
    // The device is always exactly the text of the variable; the port is filled in only when that
    // text is a present port's device or one of its links.
    const ComPortTarget target =
        comPortTarget(3, {uart("/dev/ttyS0"), ftdi}, lookupIn({{"ARDENZA_COM3", chosen}}));
    QCOMPARE(target.device, chosen);
    QVERIFY(target.fromEnvironment);
    QCOMPARE(target.port.has_value(), isPresentPort);
    if (isPresentPort)
        QCOMPARE(target.port->description, ftdi.description);
}

void ComPortsTest::comDevicePathUsesTheProcessEnvironmentFirst()
{
    // The real process environment is used here, so the variable is removed again before the next
    // check compares against the survey of the machine.
    qputenv("ARDENZA_COM7", "/dev/pts/3");
    QCOMPARE(comDevicePath(7), QStringLiteral("/dev/pts/3"));
    qunsetenv("ARDENZA_COM7");
    QCOMPARE(comDevicePath(7), comPortTarget(7, presentSerialPorts(), processEnvironment).device);
    // COM0 gives an empty path here as well.
    QCOMPARE(comDevicePath(0), QString());
}

void ComPortsTest::ttyKindFollowsTheBusBehindIt_data()
{
    // The bus is the folder that the device's subsystem link points to; with no bus, the tty has
    // no device link at all.
    QTest::addColumn<QString>("bus"); // empty: the tty has no device behind it
    QTest::addColumn<SerialPortKind>("kind");
    QTest::newRow("usb-serial driver") << "usb-serial" << SerialPortKind::UsbSerial;
    QTest::newRow("USB interface") << "usb" << SerialPortKind::CdcAcm;
    QTest::newRow("8250 on the serial base") << "serial-base" << SerialPortKind::Uart;
    QTest::newRow("platform device") << "platform" << SerialPortKind::Uart;
    QTest::newRow("no device") << "" << SerialPortKind::Uart;
}

void ComPortsTest::ttyKindFollowsTheBusBehindIt()
{
    QFETCH(QString, bus);
    QTemporaryDir sysfs;
    // The layout built here is class/tty/ttyX/device pointing to devices/port, whose subsystem
    // link points to bus/<bus>; ttyKind is given only the tty folder.
    const QString tty = sysfs.filePath("class/tty/ttyX");
    QVERIFY(QDir().mkpath(tty));
    if (!bus.isEmpty()) {
        QVERIFY(QDir().mkpath(sysfs.filePath("bus/" + bus)));
        QVERIFY(QDir().mkpath(sysfs.filePath("devices/port")));
        QVERIFY(QFile::link(sysfs.filePath("devices/port"), tty + "/device"));
        QVERIFY(QFile::link(sysfs.filePath("bus/" + bus), sysfs.filePath("devices/port/subsystem")));
    }
    QTEST(ttyKind(tty), "kind");
}

void ComPortsTest::serialLinkNamesByDevice()
{
    QTemporaryDir dev;
    // Opening for writing creates each node as an empty file; the temporary QFile closes it at the
    // end of the statement.
    QFile(dev.filePath("ttyUSB0")).open(QIODevice::WriteOnly);
    QFile(dev.filePath("ttyACM0")).open(QIODevice::WriteOnly);
    QVERIFY(makeLink("../../ttyUSB0", dev.filePath("serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0")));
    QVERIFY(makeLink("../../ttyACM0", dev.filePath("serial/by-path/pci-0000:00:14.0-usb-0:3:1.0")));
    QVERIFY(makeLink("../../ttyGone", dev.filePath("serial/by-path/pci-0000:00:14.0-usb-0:4:1.0")));
    // The keys are canonical paths, so a key matches however the link reached the file; ttyGone's
    // link leads nowhere and is left out.
    const QHash<QString, QString> expected{
        {QFileInfo(dev.filePath("ttyUSB0")).canonicalFilePath(), "pci-0000:00:14.0-usb-0:2:1.0-port0"},
        {QFileInfo(dev.filePath("ttyACM0")).canonicalFilePath(), "pci-0000:00:14.0-usb-0:3:1.0"},
    }; // a link that leads nowhere names no device
    QCOMPARE(serialLinkNames(dev.filePath("serial/by-path")), expected);
    // A missing by-id folder gives an empty hash, not an error.
    QVERIFY(serialLinkNames(dev.filePath("serial/by-id")).isEmpty());
}

void ComPortsTest::fingerprintChangesWithTtysAndLinks()
{
    QTemporaryDir root;
    const QString ttys = root.filePath("tty");
    const QString links = root.filePath("serial");
    QVERIFY(QDir().mkpath(ttys + "/ttyS0"));
    QFile(root.filePath("ttyUSB0")).open(QIODevice::WriteOnly);
    QFile(root.filePath("ttyUSB1")).open(QIODevice::WriteOnly);
    QVERIFY(makeLink(root.filePath("ttyUSB0"), links + "/by-path/usb-0:1"));
    QVERIFY(makeLink(root.filePath("ttyUSB1"), links + "/by-path/usb-0:2"));
    const auto fingerprint = [&] { return serialPortFingerprint(ttys, links); };
    QString seen = fingerprint();
    // Two calls with nothing changed in between must agree.
    QCOMPARE(fingerprint(), seen);

    QVERIFY(QDir().mkpath(ttys + "/ttyUSB0")); // a tty came
    QVERIFY(fingerprint() != seen);
    seen = fingerprint();

    // Two adapters that came back in the other order: the same names, other devices.
    QVERIFY(QFile::remove(links + "/by-path/usb-0:1") && QFile::remove(links + "/by-path/usb-0:2"));
    // The same link names with their targets swapped: the fingerprint must cover where each link
    // leads, not only the names of the links.
    QVERIFY(makeLink(root.filePath("ttyUSB1"), links + "/by-path/usb-0:1"));
    QVERIFY(makeLink(root.filePath("ttyUSB0"), links + "/by-path/usb-0:2"));
    QVERIFY(fingerprint() != seen);
    seen = fingerprint();

    // A link under by-id alone changes it too, with by-path untouched.
    QVERIFY(makeLink(root.filePath("ttyUSB0"), links + "/by-id/usb-FTDI_A10K-if00-port0"));
    QVERIFY(fingerprint() != seen);
}

void ComPortsTest::surveyIsRepeatedOnlyWhenTheFingerprintChanges()
{
    QString fingerprint = "a";
    int surveys = 0;
    // The surveys counter is written into each result's device name, so each ports() call shows
    // which survey it got.
    CachedSurvey cache([&] { return fingerprint; },
                       [&] {
                           ++surveys;
                           return QList{uart(qPrintable(QStringLiteral("/dev/ttyS%1").arg(surveys)))};
                       });
    QCOMPARE(cache.ports().front().device, QStringLiteral("/dev/ttyS1"));
    QCOMPARE(cache.ports().front().device, QStringLiteral("/dev/ttyS1"));
    // A second call with the same fingerprint gives back the cached result without surveying
    // again.
    QCOMPARE(surveys, 1);
    fingerprint = "b";
    QCOMPARE(cache.ports().front().device, QStringLiteral("/dev/ttyS2"));
    QCOMPARE(cache.ports().front().device, QStringLiteral("/dev/ttyS2"));
    QCOMPARE(surveys, 2);
    fingerprint = "";
    cache.ports();
    // Going from "b" to "" counts as a change, so it starts a third survey.
    QCOMPARE(surveys, 3); // an empty fingerprint is a fingerprint too
}

void ComPortsTest::comNumbersHoldStill_data()
{
    // Steps, in order:
    //   uart NAME TYPE | plug NAME SOCKET (a USB-serial adapter in that USB socket) | pull NAME
    //   env N DEVICE | unset N   (ARDENZA_COM<N>)
    //   list NAME...  the list drops down: COM 1, COM 2, ... show these, every later one nothing
    //   open N NAME | open N DEVICE | open N -  (no device) | open N removed SOCKET|NAME
    QTest::addColumn<QStringList>("steps");
    // A list pins each number to the device it showed: after ttyUSB1 comes in socket 1, COM1 still
    // opens ttyUSB0 until the next list moves it to ttyUSB1.
    QTest::newRow("an adapter plugged in front of the pinned one")
        << QStringList{"plug ttyUSB0 3", "list ttyUSB0",         "plug ttyUSB1 1", "open 1 ttyUSB0",
                       "open 1 ttyUSB0", "list ttyUSB1 ttyUSB0", "open 1 ttyUSB1", "open 2 ttyUSB0"};
    // When the pinned adapter is pulled, COM1 reports its removal by socket instead of sliding on
    // to ttyUSB1; only the next list renumbers, and then COM2 names nothing.
    QTest::newRow("the pinned adapter pulled, the next one not taken") << QStringList{
        "plug ttyUSB0 1",   "plug ttyUSB1 2",   "list ttyUSB0 ttyUSB1", "open 1 ttyUSB0", "pull ttyUSB0",
        "open 1 removed 1", "open 1 removed 1", "open 2 ttyUSB1",       "list ttyUSB1",   "open 1 ttyUSB1",
        "open 2 -"};
    // A pin follows the socket: a new device node in socket 2 is taken, while the same node name
    // in socket 5 is not.
    QTest::newRow("pulled and put back in its socket as another device") << QStringList{
        "plug ttyUSB0 2", "list ttyUSB0", "pull ttyUSB0",   "open 1 removed 2", "plug ttyUSB4 2",
        "open 1 ttyUSB4", "pull ttyUSB4", "plug ttyUSB4 5", "open 1 removed 2"};
    // The same device name in another socket is another adapter, so COM1 reports its removal until
    // a list moves the pin.
    QTest::newRow("put back into another socket is another adapter")
        << QStringList{"plug ttyUSB0 2",   "list ttyUSB0", "pull ttyUSB0",  "plug ttyUSB0 3",
                       "open 1 removed 2", "list ttyUSB0", "open 1 ttyUSB0"};
    QTest::newRow("a UART holds its device when an adapter comes")
        << QStringList{"uart ttyS0 4", "list ttyS0",         "plug ttyUSB0 1", "open 1 ttyS0",
                       "open 2 ttyS0", "list ttyUSB0 ttyS0", "open 1 ttyUSB0"};
    // A number that named nothing at the list takes what the order gives at its first opening,
    // ttyUSB0, then holds it even when ttyUSB1 comes in front in socket 1.
    QTest::newRow("a number that named nothing takes what it names at its opening, then holds it")
        << QStringList{"list",           "open 1 -",       "plug ttyUSB0 3", "open 1 ttyUSB0",
                       "plug ttyUSB1 1", "open 1 ttyUSB0", "pull ttyUSB0",   "open 1 removed 3"};
    // The variable wins over the pin while it is set; once it is unset, the pin shows again, and
    // its adapter has been pulled meanwhile.
    QTest::newRow("a variable names its device directly, over a pin")
        << QStringList{"plug ttyUSB0 1", "list ttyUSB0",      "env 1 /dev/pts/9", "open 1 /dev/pts/9",
                       "pull ttyUSB0",   "open 1 /dev/pts/9", "unset 1",          "open 1 removed 1"};
    // A list that showed the variable's device leaves COM1 unpinned, so after the unset COM1
    // follows the order of that moment: socket 0's ttyUSB1 before socket 1's ttyUSB0.
    QTest::newRow("a number a variable names at the list is not pinned")
        << QStringList{"plug ttyUSB0 1", "env 1 /dev/pts/9", "list /dev/pts/9",
                       "unset 1",        "plug ttyUSB1 0",   "open 1 ttyUSB1"};
}

void ComPortsTest::comNumbersHoldStill()
{
    QFETCH(QStringList, steps);
    FakeSerialTree tree;
    QVERIFY(tree.isValid());
    Environment environment;
    // Both lambdas capture by reference, so every later step's change to the tree or the
    // environment is seen at the next list or opening.
    PinnedComPorts numbers([&] { return surveySerialPorts(tree.folders()); },
                           [&](const QString& name) { return environment.value(name); });
    // Turns a step's socket number into a by-path name, e.g. "3" gives
    // "pci-0000:00:14.0-usb-0:3:1.0-port0".
    const auto socket = [](const QString& number) {
        return QStringLiteral("pci-0000:00:14.0-usb-0:%1:1.0-port0").arg(number);
    };
    // Absolute paths, as env steps give, are kept as they are; anything else is a node name in the
    // tree.
    const auto device = [&](const QString& name) { return name.startsWith('/') ? name : tree.node(name); };
    for (const QString& step : steps) {
        const QStringList words = step.split(' ');
        const QString& verb = words[0];
        if (verb == "uart") {
            QVERIFY2(tree.addUart(words[1], words[2].toInt()), qPrintable(step));
        } else if (verb == "plug") {
            // Only the vendor and product ids are given, so ttys are told apart by device and
            // socket alone.
            QVERIFY2(tree.addAdapter(words[1], SerialPortKind::UsbSerial, socket(words[2]), {"0403", "6001"}),
                     qPrintable(step));
        } else if (verb == "pull") {
            QVERIFY2(tree.remove(words[1]), qPrintable(step));
        } else if (verb == "env") {
            environment.insert(registers::comEnvironmentName(words[1].toInt()), words[2]);
        } else if (verb == "unset") {
            environment.remove(registers::comEnvironmentName(words[1].toInt()));
        } else if (verb == "list") {
            // renumber(16) must give one target for each of the 16 numbers, including those that
            // name nothing.
            const QList<ComPortTarget> targets = numbers.renumber(16);
            QCOMPARE(targets.size(), 16);
            for (int number = 1; number <= 16; ++number) {
                // words[0] is the verb, so words[number] is COM number's device; a bare "list"
                // expects all 16 to be empty.
                const QString expected = number < words.size() ? device(words[number]) : QString();
                QVERIFY2(targets[number - 1].device == expected,
                         qPrintable(QStringLiteral("%1: COM %2 is '%3'")
                                        .arg(step)
                                        .arg(number)
                                        .arg(targets[number - 1].device)));
            }
        } else if (verb == "open") {
            const ComPortTarget target = numbers.target(words[1].toInt());
            const QString seen =
                QStringLiteral("%1: device '%2', removed '%3'")
                    .arg(step, target.device,
                         target.removed ? target.removed->byPathName + target.removed->device : QString());
            if (words[2] == "removed") {
                QVERIFY2(target.device.isEmpty() && target.removed, qPrintable(seen));
                // A word starting with a digit is a socket number, anything else a device name, so
                // a removal can be checked by either.
                const bool isSocket = words[3].front().isDigit();
                QVERIFY2(isSocket ? target.removed->byPathName == socket(words[3])
                                  : target.removed->device == device(words[3]),
                         qPrintable(seen));
            } else {
                // "-" means no device, and an opening that finds a device must not also report a
                // removal.
                QVERIFY2(target.device == (words[2] == "-" ? QString() : device(words[2])) && !target.removed,
                         qPrintable(seen));
            }
        } else {
            // A misspelt verb fails the row instead of passing unchecked.
            QFAIL(qPrintable("unknown step " + step));
        }
    }
}

void ComPortsTest::surveyReadsSysfsAndTheLinksAlone()
{
    FakeSerialTree tree;
    QVERIFY(addSampleTree(tree));

    QStringList surveyed;
    for (const SerialPortDescription& port : surveySerialPorts(tree.folders()))
        surveyed.append(described(port, tree.folders().devices));
    // Device-path text order; tty1 and ttyS1 are left out, and ttyUSB1's by-path and by-id fields
    // stay empty because it has no links.
    QCOMPARE(
        surveyed,
        (QStringList{
            "DEV/ttyACM0 | USB CDC-ACM device | pci-0000:00:14.0-usb-0:3:1.0 |  | Arduino Uno | "
            "Arduino (www.arduino.cc) | 2341 | 0043 | ",
            "DEV/ttyS0 | serial port of this machine |  |  |  |  | - | - | ",
            "DEV/ttyS2 | serial port of this machine |  |  |  |  | - | - | ",
            "DEV/ttyUSB0 | USB serial adapter | pci-0000:00:14.0-usb-0:2:1.0-port0 | "
            "usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0 | FT232R USB UART | FTDI | 0403 | 6001 | A10K1234",
            "DEV/ttyUSB1 | USB serial adapter |  |  | CP2102 USB to UART Bridge Controller | Silicon Labs | "
            "10c4 | ea60 | 0001",
        }));
}

// A node that the survey would leave out gives no description, compared here as the empty text.
void ComPortsTest::onePortIsDescribedAsTheSurveyDescribesIt_data()
{
    QTest::addColumn<QString>("node"); // below the tree's dev folder
    QTest::addColumn<QString>("expected");
    QTest::newRow("adapter with links")
        << "ttyUSB0"
        << "DEV/ttyUSB0 | USB serial adapter | pci-0000:00:14.0-usb-0:2:1.0-port0 | "
           "usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0 | FT232R USB UART | FTDI | "
           "0403 | 6001 | A10K1234";
    QTest::newRow("CDC-ACM device") << "ttyACM0"
                                    << "DEV/ttyACM0 | USB CDC-ACM device | pci-0000:00:14.0-usb-0:3:1.0 |  | "
                                       "Arduino Uno | Arduino (www.arduino.cc) | 2341 | 0043 | ";
    QTest::newRow("UART") << "ttyS2"
                          << "DEV/ttyS2 | serial port of this machine |  |  |  |  | - | - | ";
    QTest::newRow("UART node without hardware") << "ttyS1"
                                                << "";
    QTest::newRow("virtual console") << "tty1"
                                     << "";
    QTest::newRow("no such tty") << "ttyUSB9"
                                 << "";
    QTest::newRow("below a folder of dev") << "pts/0"
                                           << "";
}

void ComPortsTest::onePortIsDescribedAsTheSurveyDescribesIt()
{
    QFETCH(QString, node);
    QFETCH(QString, expected);
    FakeSerialTree tree;
    QVERIFY(addSampleTree(tree));
    // Only the node and the tree's folders are passed, never the whole list, so each node is
    // judged on its own.
    const std::optional<SerialPortDescription> port = surveySerialPort(tree.node(node), tree.folders());
    QCOMPARE(port ? described(*port, tree.folders().devices) : QString(), expected);
}

void ComPortsTest::surveyOfAnEmptyTree()
{
    const QTemporaryDir nothing;
    // Folders that do not exist give an empty list, not a failure.
    QVERIFY(surveySerialPorts({.ttyClass = nothing.filePath("tty"),
                               .devices = nothing.filePath("dev"),
                               .serialLinks = nothing.filePath("serial")})
                .isEmpty());
}

// Runs on the real machine's ports, whatever they are; only the two calls are compared, not a
// fixed list.
void ComPortsTest::presentPortsAreTheSurveyOfTheMachine()
{
    QStringList surveyed;
    for (const SerialPortDescription& port : surveySerialPorts())
        surveyed.append(described(port, "/dev"));
    QStringList present;
    for (const SerialPortDescription& port : presentSerialPorts())
        present.append(described(port, "/dev"));
    QCOMPARE(present, surveyed);
}

QTEST_GUILESS_MAIN(ComPortsTest)
#include "test_com_ports.moc"

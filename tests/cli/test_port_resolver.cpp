// What -p PORT names, against a fake sysfs tree and /dev: only a name that
// names one port exactly is taken; a text that can name no port, or names
// several, is bad usage; a prefix, a fragment or another letter case names
// nothing.
#include "cli/PortResolver.h"
#include "support/FakeSerialTree.h"

#include <QTest>

using namespace ardenza;
using namespace ardenza::testing;
using ardenza::cli::ExitCode;
using ardenza::cli::PortResolver;

namespace {

// By-path names of the two adapters in sockets 1 and 2; they differ only in the USB port number,
// so a prefix that stops before that number (the "prefix of a by-path name" row) matches both and
// must name neither.
const QString FirstSocket = QStringLiteral("pci-0000:00:14.0-usb-0:1:1.0-port0");
const QString SecondSocket = QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0-port0");
// The by-id link of ttyUSB90; the rows for a fragment and for a lower-case copy are cut from it,
// so they stay in step if it changes.
const QString FirstById = QStringLiteral("usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0");

} // namespace

// Every row of resolve_data runs against the one tree that initTestCase builds, and each call to
// resolver() builds a fresh PortResolver on it, so no row can leave state behind for the next.
class PortResolverTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void resolve_data();
    void resolve();
    void oneUnnameablePort_failsThemAll();

private:
    // The lookup answers an empty text for every name, so what a row resolves to rests on the tree
    // alone and not on anything the lookup could add.
    PortResolver resolver() const
    {
        return PortResolver(tree_.folders(), [](const QString&) { return QString(); });
    }

    FakeSerialTree tree_;
};

void PortResolverTest::initTestCase()
{
    // COM 1 and 2: the adapters in sockets 1 and 2; COM 3 to 5: the
    // adapters without a socket's name, by device; COM 6: the UART.
    QVERIFY(tree_.isValid());
    // A virtual console takes no COM number: the six numbers listed above go to the adapters and
    // the UART, and COM7 names nothing.
    QVERIFY(tree_.addVirtual("tty1"));
    QVERIFY(tree_.addUart("ttyS90", 4));
    QVERIFY(tree_.addAdapter("ttyUSB90", link::SerialPortKind::UsbSerial, FirstSocket,
                             {"0403", "6001", "A10K1234", "FTDI", "FT232R USB UART"}, FirstById));
    // Same vendor and product as ttyUSB90 but another serial number, so "usb:0403:6001" matches
    // both and needs the serial to tell them apart.
    QVERIFY(tree_.addAdapter("ttyUSB91", link::SerialPortKind::UsbSerial, SecondSocket,
                             {"0403", "6001", "A10K1299", "FTDI", "FT232R USB UART"},
                             "usb-FTDI_FT232R_USB_UART_A10K1299-if00-port0"));
    // Two clones that carry the same serial number.
    QVERIFY(tree_.addAdapter("ttyUSB92", link::SerialPortKind::UsbSerial, {},
                             {"1a86", "7523", "0001", "QinHeng", "CH340"}));
    // Even the full identity with its serial number matches both clones, so no usb: text can name
    // either one; only the device path, by-id, by-path or COM number can.
    QVERIFY(tree_.addAdapter("ttyUSB93", link::SerialPortKind::UsbSerial, {},
                             {"1a86", "7523", "0001", "QinHeng", "CH340"}));
    // An empty serial number and a vendor and product pair that no other adapter shares, so
    // "usb:2341:0043" names it alone; being first by device among the adapters without a socket's
    // name, it is COM3.
    QVERIFY(tree_.addAdapter("ttyACM90", link::SerialPortKind::CdcAcm, {},
                             {"2341", "0043", "", "Arduino", "Uno"}));
}

void PortResolverTest::resolve_data()
{
    // Success rows leave problem empty, and every text contains the empty text, so in those rows
    // only the exit code and device are checked.
    QTest::addColumn<QString>("given");  // @dev/ stands for the tree's /dev
    QTest::addColumn<QString>("device"); // the node in the tree's /dev; empty: none
    QTest::addColumn<ExitCode>("failure");
    QTest::addColumn<QString>("problem"); // a part of it

    const ExitCode ok = ExitCode::Success;
    const ExitCode usage = ExitCode::Usage;
    const ExitCode absent = ExitCode::Unavailable;
    // clang-format off
    QTest::newRow("device path") << "@dev/ttyUSB91" << "ttyUSB91" << ok << "";
    // A bare node name is looked up in the tree's /dev folder, not in the real one.
    QTest::newRow("device in /dev") << "ttyUSB90" << "ttyUSB90" << ok << "";
    QTest::newRow("by-id name") << FirstById << "ttyUSB90" << ok << "";
    QTest::newRow("by-path name") << SecondSocket << "ttyUSB91" << ok << "";
    QTest::newRow("COM number") << "COM1" << "ttyUSB90" << ok << "";
    // Letter case and a blank between COM and its number are forgiven here, unlike in device names
    // (the "device in upper case" row).
    QTest::newRow("COM number, blank and lower case") << "com 3" << "ttyACM90" << ok << "";
    QTest::newRow("COM of the machine's port") << "COM6" << "ttyS90" << ok << "";
    QTest::newRow("USB identity with its serial") << "usb:0403:6001:A10K1299" << "ttyUSB91" << ok << "";
    // Vendor and product alone are enough when only one present port carries that pair.
    QTest::newRow("USB identity of one adapter") << "usb:2341:0043" << "ttyACM90" << ok << "";

    // The problem quotes the text as given, so an empty text shows as "".
    QTest::newRow("empty") << "" << "" << usage << "port \"\" is blank";
    QTest::newRow("blanks") << "   " << "" << usage << "is blank";
    QTest::newRow("tab") << "\t" << "" << usage << "is blank";
    // Blanks around a name are refused as bad usage, not trimmed away, so a name with a stray
    // blank never reaches a device.
    QTest::newRow("blank before a name") << " ttyUSB90" << "" << usage << "has blanks around its name";
    QTest::newRow("line end after a name") << "ttyUSB90\n" << "" << usage << "has blanks around its name";
    QTest::newRow("escape in a name") << "tty\x1bUSB90" << "" << usage << "holds a control or format character";
    QTest::newRow("right-to-left override") << "ttyUSB90\u202E" << "" << usage << "holds a control or format character";
    // A COM without its number is bad usage, while COM0 and COM7 below are well formed numbers
    // that name no device, and so give Unavailable instead.
    QTest::newRow("COM without its number") << "COM" << "" << usage << "lacks its number";
    // An ambiguous identity is bad usage; the problem lists every match with its serial number,
    // then what the user can do about it.
    QTest::newRow("two adapters of one kind") << "usb:0403:6001" << "" << usage
                                              << "matches 2 ports, @dev/ttyUSB90 (serial A10K1234), @dev/ttyUSB91 (serial A10K1299): add the serial number";
    // When the matches share one serial number, adding it cannot help, so the hint changes.
    QTest::newRow("two adapters of one serial") << "usb:1a86:7523:0001" << "" << usage
                                                << "matches 2 ports, @dev/ttyUSB92 (serial 0001), @dev/ttyUSB93 (serial 0001): they share the serial number";

    // Neither a prefix nor a change of case matches: names are compared whole and exactly.
    QTest::newRow("prefix of a device") << "ttyUSB9" << "" << absent << "no port named ttyUSB9";
    QTest::newRow("device in upper case") << "TTYUSB90" << "" << absent << "no port named TTYUSB90";
    QTest::newRow("fragment of a by-id name") << "usb-FTDI_FT232R_USB_UART" << "" << absent << "no port named";
    QTest::newRow("by-id name in lower case") << FirstById.toLower() << "" << absent << "no port named";
    QTest::newRow("serial number alone") << "A10K1234" << "" << absent << "no port named";
    QTest::newRow("prefix of a by-path name") << "pci-0000:00:14.0-usb-0:1" << "" << absent << "no port named";
    // The serial number in a usb: text is matched whole and case-sensitively, so "A10K" and
    // "a10k1234" both find nothing.
    QTest::newRow("part of a serial number") << "usb:0403:6001:A10K" << "" << absent << "no serial port with this USB identity";
    QTest::newRow("serial number in lower case") << "usb:0403:6001:a10k1234" << "" << absent << "no serial port with this USB identity";
    QTest::newRow("COM beyond the ports") << "COM7" << "" << absent << "COM7 names no device";
    QTest::newRow("COM 0") << "COM0" << "" << absent << "COM0 names no device";
    // clang-format on
}

void PortResolverTest::resolve()
{
    QFETCH(QString, given);
    QFETCH(QString, device);
    QFETCH(ExitCode, failure);
    QFETCH(QString, problem);
    const QString devices = tree_.folders().devices;
    // @dev is swapped in both the input and the expected problem, because messages quote the
    // temporary /dev path.
    given.replace("@dev", devices);
    problem.replace("@dev", devices);

    const cli::ResolvedPort resolved = resolver().resolve(given);
    QCOMPARE(resolved.failure, failure);
    // An empty device column means that no device is resolved, so resolved.device must be a null
    // string; otherwise it is the tree's node for that name.
    QCOMPARE(resolved.device, device.isEmpty() ? QString() : tree_.node(device));
    QVERIFY2(resolved.problem.contains(problem), qPrintable(resolved.problem));
}

void PortResolverTest::oneUnnameablePort_failsThemAll()
{
    // One blank name among several fails the whole list with Usage, even though the other two name
    // ports.
    QCOMPARE(resolver().resolveAll({"ttyUSB90", "", "ttyUSB91"}, 2400).failure(), ExitCode::Usage);
    // ttyUSB90 and COM1 name the same adapter; naming it twice is bad usage.
    QCOMPARE(resolver().resolveAll({"ttyUSB90", "COM1"}, 2400).failure(), ExitCode::Usage); // one port twice
    // Two distinct ports resolve to a list of two.
    QCOMPARE(resolver().resolveAll({"ttyUSB90", "COM2"}, 2400)->size(), 2);
}

QTEST_GUILESS_MAIN(PortResolverTest)
#include "test_port_resolver.moc"

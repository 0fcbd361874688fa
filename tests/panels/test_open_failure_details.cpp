// The line under "Error opening COM port".
#include "panels/OpenFailureDetails.h"
#include "support/SerialPortSamples.h"

#include <QTest>

using namespace ardenza;
using namespace ardenza::panels;
using namespace ardenza::testing;

class OpenFailureDetailsTest : public QObject {
    Q_OBJECT
private slots:
    void openFailure_data();
    void openFailure();
    void removedPortText_data();
    void removedPortText();
};

void OpenFailureDetailsTest::openFailure_data()
{
    QTest::addColumn<ChosenPort>("port");
    QTest::addColumn<link::OpenFailure>("failure");
    QTest::addColumn<QString>("text");
    // Without a device path, NoDevice means the name matches no port, and the text reports
    // presentCount, the number of serial ports present.
    QTest::newRow("a number that names nothing, two ports present")
        << ChosenPort{.name = "COM 16", .presentCount = 2}
        << link::OpenFailure{.cause = link::OpenFailureCause::NoDevice}
        << "COM 16 names no device: 2 serial ports are present.";
    // With a device path, the same cause names that device instead of counting ports.
    QTest::newRow("a device that is gone")
        << ChosenPort{.name = "COM 1", .presentCount = 1}
        << link::OpenFailure{.device = "/dev/ttyUSB0", .cause = link::OpenFailureCause::NoDevice}
        << "COM 1 (/dev/ttyUSB0): no such device.";
    // When only systemText is set, the system's own wording follows the device path, ending with a
    // full stop.
    QTest::newRow("a reason of the system's own")
        << ChosenPort{.name = "COM 2"}
        << link::OpenFailure{.device = "/dev/tty", .systemText = "No such device or address"}
        << "COM 2 (/dev/tty): No such device or address.";
}

void OpenFailureDetailsTest::openFailure()
{
    QFETCH(ChosenPort, port);
    QFETCH(link::OpenFailure, failure);
    QTEST(openFailureText(port, failure), "text");
}

void OpenFailureDetailsTest::removedPortText_data()
{
    QTest::addColumn<link::SerialPortDescription>("port");
    QTest::addColumn<QString>("text");
    // The ftdi sample has a by-path name, which the text shows before the device path it used to
    // have.
    QTest::newRow("an adapter in a USB socket") << ftdi
                                                << "The adapter of COM 1 was removed (by-path: "
                                                   "pci-0000:00:14.0-usb-0:2:1.0-port0, was /dev/ttyUSB0). "
                                                   "Opening the COM port list numbers the ports present now.";
    // An empty by-path name drops that part, leaving only the old device path.
    QTest::newRow("an adapter without a by-path name")
        << adapter("/dev/ttyUSB3", "")
        << "The adapter of COM 1 was removed (was /dev/ttyUSB3). Opening the COM port list numbers the ports "
           "present now.";
    // A port of the machine is called "port" in the text, where an adapter is called "adapter".
    QTest::newRow("a port of the machine") << uart("/dev/ttyS4")
                                           << "The port of COM 1 was removed (was /dev/ttyS4). Opening the "
                                              "COM port list numbers the ports present "
                                              "now.";
}

void OpenFailureDetailsTest::removedPortText()
{
    QFETCH(link::SerialPortDescription, port);
    // Every row passes the name COM 1; the port description decides the rest of the sentence.
    QTEST(ardenza::panels::removedPortText("COM 1", port), "text");
}

QTEST_APPLESS_MAIN(OpenFailureDetailsTest)
#include "test_open_failure_details.moc"

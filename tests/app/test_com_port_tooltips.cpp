// The tooltips of the COM list's items: the device and what the system knows of it.
#include "app/ComPortToolTip.h"
#include "support/SerialPortSamples.h"

#include <QTest>

using namespace ardenza;
using namespace ardenza::app;
using namespace ardenza::testing;

class ComPortToolTipTest : public QObject {
    Q_OBJECT
private slots:
    void toolTips_data();
    void toolTips();
};

// Each row pairs a ComPortTarget with the exact tooltip. The lines are joined by newlines,
// starting with the device and then the kind. Description, maker, USB ids, serial number and link
// names follow, each only where the description has it.
void ComPortToolTipTest::toolTips_data()
{
    QTest::addColumn<link::ComPortTarget>("target");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("an adapter with all it tells")
        << link::ComPortTarget{.portNumber = 1, .device = ftdi.device, .port = ftdi, .presentCount = 2}
        << "/dev/ttyUSB0\nUSB serial adapter\nFT232R USB UART, FTDI\nVID:PID 0403:6001\n"
           "serial number A10K1234\nby-path: pci-0000:00:14.0-usb-0:2:1.0-port0\n"
           "by-id: usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0";
    // A maker equal to the description is shown once. A vendor id without a product id shows no id
    // line at all.
    QTest::newRow("a CDC-ACM device whose maker is its description")
        << link::ComPortTarget{.portNumber = 2,
                               .device = "/dev/ttyACM0",
                               .port = link::SerialPortDescription{.device = "/dev/ttyACM0",
                                                                   .kind = link::SerialPortKind::CdcAcm,
                                                                   .description = "Arduino",
                                                                   .manufacturer = "Arduino",
                                                                   .vendorId = 0x2341}}
        << "/dev/ttyACM0\nUSB CDC-ACM device\nArduino"; // no PID, so no VID:PID
    // A UART with no USB details gives only the device and its kind.
    QTest::newRow("a UART") << link::ComPortTarget{.portNumber = 3,
                                                   .device = "/dev/ttyS0",
                                                   .port = uart("/dev/ttyS0")}
                            << "/dev/ttyS0\nserial port of this machine";
    // A device taken from the environment is marked with its variable, ARDENZA_COM followed by the
    // port number. With no description, that line is the whole tooltip.
    QTest::newRow("a variable that names a pty")
        << link::ComPortTarget{.portNumber = 4, .device = "/dev/pts/3", .fromEnvironment = true}
        << "/dev/pts/3 (set by ARDENZA_COM4)";
    QTest::newRow("a variable that names a present port")
        << link::ComPortTarget{.portNumber = 5,
                               .device = "/dev/ttyS0",
                               .fromEnvironment = true,
                               .port = uart("/dev/ttyS0")}
        << "/dev/ttyS0 (set by ARDENZA_COM5)\nserial port of this machine";
    // Without a device, the tooltip says so and counts the present ports in presentPortsText's
    // words.
    QTest::newRow("nothing there, two present")
        << link::ComPortTarget{.portNumber = 3, .presentCount = 2} << "No device: 2 serial ports are present";
    QTest::newRow("nothing there, none present")
        << link::ComPortTarget{.portNumber = 1} << "No device: no serial port is present";
}

void ComPortToolTipTest::toolTips()
{
    QFETCH(link::ComPortTarget, target);
    // QTEST compares the result with the row's toolTip column.
    QTEST(comPortToolTip(target), "toolTip");
}

// No application object is created, so comPortToolTip must build its text without one.
QTEST_APPLESS_MAIN(ComPortToolTipTest)
#include "test_com_port_tooltips.moc"

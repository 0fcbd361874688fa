// The words for ports and failed openings that the window and ardenza-cli share.
#include "wording/PortWords.h"

#include <QTest>

using namespace ardenza;
using namespace ardenza::wording;

// Checks the wording of a port count and of each cause of a failed opening against fixed expected
// sentences.
class PortWordsTest : public QObject {
    Q_OBJECT
private slots:
    void presentPortsText_data();
    void presentPortsText();
    void openFailureReason_data();
    void openFailureReason();
};

// Zero, one and three cover the "no", singular and plural forms.
void PortWordsTest::presentPortsText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "no serial port is present";
    QTest::newRow("one") << 1 << "1 serial port is present";
    QTest::newRow("three") << 3 << "3 serial ports are present";
}

void PortWordsTest::presentPortsText()
{
    QFETCH(int, count);
    QTEST(ardenza::wording::presentPortsText(count), "text");
}

// Each named cause has fixed words. The Other row expects the system text given to
// openFailureReason to come back unchanged.
void PortWordsTest::openFailureReason_data()
{
    QTest::addColumn<link::OpenFailureCause>("cause");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no device") << link::OpenFailureCause::NoDevice << "no such device";
    QTest::newRow("permission denied") << link::OpenFailureCause::PermissionDenied
                                       << "permission denied (is the user in the dialout group?)";
    QTest::newRow("in use") << link::OpenFailureCause::InUse << "in use by another program";
    QTest::newRow("not a serial device") << link::OpenFailureCause::NotSerialDevice << "not a serial device";
    QTest::newRow("the system's own words") << link::OpenFailureCause::Other << "No such device or address";
}

// Every row hands the same systemText, so only the Other row shows whether that text is used.
void PortWordsTest::openFailureReason()
{
    QFETCH(link::OpenFailureCause, cause);
    QTEST(ardenza::wording::openFailureReason({.systemText = "No such device or address", .cause = cause}),
          "reason");
}

// Runs the test class without creating any application object.
QTEST_APPLESS_MAIN(PortWordsTest)
#include "test_port_words.moc"

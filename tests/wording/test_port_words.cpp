// The words for ports and failed openings that the window and ardenza-cli share.
#include "wording/PortWords.h"

#include <QTest>

using namespace ardenza;

class PortWordsTest : public QObject {
    Q_OBJECT
private slots:
    void presentPortsText_data();
    void presentPortsText();
    void openFailureReason_data();
    void openFailureReason();
};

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
    QTEST(ardenza::presentPortsText(count), "text");
}

void PortWordsTest::openFailureReason_data()
{
    QTest::addColumn<OpenFailureCause>("cause");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no device") << OpenFailureCause::NoDevice << "no such device";
    QTest::newRow("permission denied")
        << OpenFailureCause::PermissionDenied << "permission denied (is the user in the dialout group?)";
    QTest::newRow("in use") << OpenFailureCause::InUse << "in use by another program";
    QTest::newRow("not a serial device") << OpenFailureCause::NotSerialDevice << "not a serial device";
    QTest::newRow("the system's own words") << OpenFailureCause::Other << "No such device or address";
}

void PortWordsTest::openFailureReason()
{
    QFETCH(OpenFailureCause, cause);
    QTEST(ardenza::openFailureReason({.systemText = "No such device or address", .cause = cause}), "reason");
}

QTEST_APPLESS_MAIN(PortWordsTest)
#include "test_port_words.moc"

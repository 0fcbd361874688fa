/*
 * Tests for `fieldValue`, which reads the number at the start of a text into a double. It skips
 * spaces, tabs and newlines anywhere in the number and takes an optional sign, digits, a point and
 * an exponent. It stops at the first character that does not fit, gives 0 when there are no digits
 * and gives infinity on overflow. It must read '.' as the decimal separator whatever the C locale
 * is.
 */
#include "registers/FieldValue.h"

#include <QTest>

#include <clocale>
#include <cmath>
#include <limits>

using ardenza::registers::fieldValue;

class FieldValueTest : public QObject {
    Q_OBJECT
private slots:
    void readsTheLeadingNumber_data();
    void readsTheLeadingNumber();
    void hugeNumbersBecomeInfinite();
    void pointIsTheSeparatorUnderAGermanLocale();
};

void FieldValueTest::readsTheLeadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("digits") << "16" << 16.0;
    QTest::newRow("leading zeros") << "0009" << 9.0;
    QTest::newRow("minus seven") << "-7" << -7.0;
    QTest::newRow("plus sign") << "+3" << 3.0;
    QTest::newRow("twelve and a half") << "12.5" << 12.5;
    QTest::newRow("point first") << ".5" << 0.5;
    QTest::newRow("trailing point") << "3." << 3.0;
    QTest::newRow("comma ends it") << "2,5" << 2.0;
    QTest::newRow("a word") << "abc" << 0.0;
    QTest::newRow("trailing letters") << "42abc" << 42.0;
    // Spaces, tabs and line feeds are skipped even between digits, so " 1 2\t3\n4" reads as 1234.
    QTest::newRow("blanks inside") << " 1 2\t3\n4" << 1234.0;
    QTest::newRow("blank after sign") << "- 5" << -5.0;
    // A carriage return is not skipped, so reading stops at it and gives 1.
    QTest::newRow("carriage return is not skipped") << "1\r2" << 1.0;
    QTest::newRow("exponent") << "1E3" << 1000.0;
    QTest::newRow("lower-case exponent") << "2e2" << 200.0;
    QTest::newRow("negative exponent") << "25E-1" << 2.5;
    // An 'E' without digits after it, even with a sign, is ignored and the mantissa stands.
    QTest::newRow("exponent without digits") << "7E" << 7.0;
    QTest::newRow("exponent sign without digits") << "7E+x" << 7.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("point alone") << "." << 0.0;
    // '&' is not part of a number, so reading stops at once and gives 0.
    QTest::newRow("hex prefix is not a number") << "&H10" << 0.0;
    QTest::newRow("tiny underflows to zero") << "1E-400" << 0.0;
}

void FieldValueTest::readsTheLeadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(fieldValue(text), value);
}

void FieldValueTest::hugeNumbersBecomeInfinite()
{
    const QString hundredDigits(100, QLatin1Char('9'));
    // A hundred nines round to the double nearest 1e100, so the comparison is exact.
    QCOMPARE(fieldValue(hundredDigits), 1e100);
    const QString runOfDigits(400, QLatin1Char('9'));
    QCOMPARE(fieldValue(runOfDigits), std::numeric_limits<double>::infinity());
    QCOMPARE(fieldValue(QLatin1Char('-') + runOfDigits), -std::numeric_limits<double>::infinity());
}

void FieldValueTest::pointIsTheSeparatorUnderAGermanLocale()
{
    // setlocale fails when the German locale is not installed, and the test is then skipped
    // instead of failing.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        QSKIP("no German locale on this machine");
    const double value = fieldValue(u"2.5");
    // The "C" locale is restored before the comparison, since a failing QCOMPARE returns early and
    // would leave the German locale set.
    std::setlocale(LC_ALL, "C");
    QCOMPARE(value, 2.5);
}

// QTEST_APPLESS_MAIN runs the tests without creating any application object.
QTEST_APPLESS_MAIN(FieldValueTest)
#include "test_field_value.moc"

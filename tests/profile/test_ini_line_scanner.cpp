/*
 * Checks that the INI line scanner reports the same lines, with the same offsets, however its
 * input is split into pieces. Each row's input is fed whole, then one byte at a time, then in two
 * pieces at every possible split, and each feed must give the row's expected descriptions. The
 * scanner must therefore carry partial lines, names and values across feed calls without changing
 * any result. finish is called after the last piece, so a final line without a line end is still
 * reported. A second test checks that a handler returning false stops scanning: that feed call and
 * every later one return false, and no further lines are reported.
 */
#include "profile/IniLineScanner.h"

#include <QTest>

using ardenza::profile::IniLineScanner;

namespace {

// A line in the words of the expectations: "key k=5 4:6-7-8" is a key line
// from offset 4, its value from 6, its text ending at 7, the next line at 8;
// "…" marks a name or value cut at its limit.
QString described(const IniLineScanner::Line& line)
{
    // Escapes CR and tab so they can be written in the expected strings, and appends the ellipsis
    // when the scanner marks the text as cut; for example, the value of "k=1\r2" is shown as 1\r2.
    const auto shown = [](const QByteArray& text, bool cut) {
        QString escaped = QString::fromUtf8(text);
        escaped.replace(u'\r', QStringLiteral("\\r")).replace(u'\t', QStringLiteral("\\t"));
        return cut ? escaped + u'…' : escaped;
    };
    // Offsets are begin, end and next: for "[S]\r\n", the text ends at 3, before the CR, and the
    // next line starts at 5.
    const QString place = QStringLiteral("%1-%2-%3").arg(line.begin).arg(line.end).arg(line.next);
    switch (line.kind) {
    case IniLineScanner::Kind::Section:
        return QStringLiteral("section [%1] %2").arg(shown(line.name, line.nameCut), place);
    case IniLineScanner::Kind::Key:
        // Only key lines add valueBegin, which comes between begin and the end of the text.
        return QStringLiteral("key %1=%2 %3:%4-%5-%6")
            .arg(shown(line.name, line.nameCut), shown(line.value, line.valueCut))
            .arg(line.begin)
            .arg(line.valueBegin)
            .arg(line.end)
            .arg(line.next);
    // Other lines have no name or value, so they fall through to the shared tail, which shows only
    // their offsets.
    case IniLineScanner::Kind::Other:
        break;
    }
    return QStringLiteral("other ") + place;
}

} // namespace

class IniLineScannerTest : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void handlerStops_laterBytesUnread();
};

// clang-format off
void IniLineScannerTest::lines_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("nameLimit");
    QTest::addColumn<int>("valueLimit");
    QTest::addColumn<QStringList>("lines");

    // With CRLF line ends, the CR belongs to neither the text nor the value. The key line starts
    // at 5, its value starts at 7 after '=', its text ends at 8, and the next line starts at 10.
    QTest::newRow("crlf") << QByteArray("[S]\r\nk=5\r\n") << 8 << 8
        << QStringList{"section [S] 0-3-5", "key k=5 5:7-8-10"};
    // Blanks and tabs are trimmed around names and around the value, but "4 2" keeps its inner
    // blank. valueBegin is 15, just after '=' and not at the first digit. end is 23, the LF's
    // offset, so it includes the trailing blanks. Text after ']' is ignored.
    QTest::newRow("blanks and tabs around names and value")
        << QByteArray(" [ S\t] x\n \tk \t= \t 4 2 \t\n") << 8 << 8
        << QStringList{"section [S] 0-8-9", "key k=4 2 9:15-23-24"};
    // The trailing blank is trimmed from the value, but end and next both equal the input length
    // of 10.
    QTest::newRow("no final line end") << QByteArray("[S]\nk = 5 ") << 8 << 8
        << QStringList{"section [S] 0-3-4", "key k=5 4:7-10-10"};
    // A CR with no LF after it is ordinary text, so the value becomes "5\r" and the text ends at
    // 4.
    QTest::newRow("closing CR without a line feed is text") << QByteArray("k=5\r") << 8 << 8
        << QStringList{"key k=5\\r 0:2-4-4"};
    QTest::newRow("lone CR inside a value") << QByteArray("k=1\r2\n") << 8 << 8
        << QStringList{"key k=1\\r2 0:2-5-6"};
    // Lines starting with ';' or '#', even after leading blanks, are Other.
    QTest::newRow("comments") << QByteArray(";k=1\n  #[S]\n") << 8 << 8
        << QStringList{"other 0-4-5", "other 5-11-12"};
    // A '[' without a closing ']' is Other, and so is a line with no '='.
    QTest::newRow("unclosed bracket") << QByteArray("[S\nk\n") << 8 << 8
        << QStringList{"other 0-2-3", "other 3-4-5"};
    // An empty key name makes the line Other, whereas an empty section name still makes a section.
    QTest::newRow("empty key name") << QByteArray(" =1\n") << 8 << 8 << QStringList{"other 0-3-4"};
    // A CRLF-only line runs from 1 to 1 with next at 3, and a blank-and-tab line runs from 3 to 5.
    QTest::newRow("empty lines") << QByteArray("\n\r\n \t\n") << 8 << 8
        << QStringList{"other 0-0-1", "other 1-1-3", "other 3-5-6"};
    QTest::newRow("empty section name, text after the bracket") << QByteArray("[] x=1\n") << 8 << 8
        << QStringList{"section [] 0-6-7"};
    // With nameLimit 2, "ABC" and "abc" are cut and marked. "ab", which is exactly at the limit,
    // is not marked.
    QTest::newRow("names cut") << QByteArray("[ABC]\nabc=1\nab=2\n") << 2 << 8
        << QStringList{"section [AB…] 0-5-6", "key ab…=1 6:10-11-12", "key ab=2 12:15-16-17"};
    // Names over the limit on lines without ']' or '=' still give Other lines, with the CR before
    // the LF dropped from end.
    QTest::newRow("names cut, then a CR and the line end") << QByteArray("abcd\r\n[abcd\r\n") << 2 << 8
        << QStringList{"other 0-4-6", "other 6-11-13"};
    // With valueLimit 4, "12345" is cut. "1234  \t" is not marked, because its trailing blanks are
    // trimmed away; its text ends at the CR at 17, and the next line starts at 19.
    QTest::newRow("value cut") << QByteArray("k=12345\nk=1234  \t\r\n") << 8 << 4
        << QStringList{"key k=1234… 0:2-7-8", "key k=1234 8:10-17-19"};
    // Inner blanks count toward the value limit: "12 34" keeps "12 3". "1    5" keeps "1   " with
    // its blanks, because the value goes on past the limit.
    QTest::newRow("blanks inside a value cut") << QByteArray("k=12 34\nk=1    5\n") << 8 << 4
        << QStringList{"key k=12 3… 0:2-7-8", "key k=1   … 8:10-16-17"};
    // With valueLimit 0, any non-blank value gives an empty value marked as cut. An all-blank
    // value is simply empty.
    QTest::newRow("no value kept") << QByteArray("k= 5 \nj=  \n") << 8 << 0
        << QStringList{"key k=… 0:2-5-6", "key j= 6:8-10-11"};
    // Blanks between the name and '=' do not count against nameLimit 1. '=' sits at 1001, so
    // valueBegin is 1002.
    QTest::newRow("a thousand blanks before the equals sign") << QByteArray("k" + QByteArray(1000, ' ') + "=5\n")
        << 1 << 8 << QStringList{"key k=5 0:1002-1003-1004"};
}
// clang-format on

void IniLineScannerTest::lines()
{
    QFETCH(QByteArray, input);
    QFETCH(int, nameLimit);
    QFETCH(int, valueLimit);
    QFETCH(QStringList, lines);

    // Whole, a byte at a time, and in two pieces split at every place.
    QList<QList<QByteArrayView>> feeds{{input}, {}};
    for (qsizetype at = 0; at < input.size(); ++at)
        feeds[1].append(QByteArrayView(input).sliced(at, 1));
    for (qsizetype split = 1; split < input.size(); ++split)
        feeds.append({QByteArrayView(input).first(split), QByteArrayView(input).sliced(split)});
    for (const QList<QByteArrayView>& pieces : feeds) {
        QStringList seen;
        // The handler never stops the scan, so every feed call must return true.
        IniLineScanner scanner(nameLimit, valueLimit, [&seen](const IniLineScanner::Line& line) {
            seen.append(described(line));
            return true;
        });
        for (const QByteArrayView piece : pieces)
            QVERIFY(scanner.feed(piece));
        scanner.finish();
        QCOMPARE(seen, lines);
    }
}

// The handler returns false on the second line, once seen reaches 2.
void IniLineScannerTest::handlerStops_laterBytesUnread()
{
    QStringList seen;
    IniLineScanner scanner(8, 8, [&seen](const IniLineScanner::Line& line) {
        seen.append(described(line));
        return seen.size() < 2;
    });
    // The third line, "j=2", is in the same piece but must not be reported.
    QVERIFY(!scanner.feed("[S]\nk=1\nj=2\n"));
    // Once stopped, feed keeps returning false, and neither it nor finish reports "x=3".
    QVERIFY(!scanner.feed("x=3\n"));
    scanner.finish();
    QCOMPARE(seen, (QStringList{"section [S] 0-3-4", "key k=1 4:6-7-8"}));
}

QTEST_GUILESS_MAIN(IniLineScannerTest)
#include "test_ini_line_scanner.moc"

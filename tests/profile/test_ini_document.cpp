/*
 * Checks IniDocument, which holds the bytes of an INI file: value() looks up a key within a
 * section, setValue() edits the bytes, and bytes() returns them. The lookup rows fix the reading
 * rules: section and key names are trimmed and matched without regard to letter case, lines
 * starting with ";" or "#" are comments, and keys before any section belong to none. The setValue
 * rows show that only the affected line changes. They also show where a new key or section is
 * placed and which line-end style is used. Names or values that would break the line structure are
 * refused and leave the bytes unchanged.
 */
#include "profile/IniDocument.h"

#include <QTest>

using ardenza::profile::IniDocument;

class IniDocumentTest : public QObject {
    Q_OBJECT
private slots:
    void value_data();
    void value();
    void setValue_data();
    void setValue();
    void setValue_refusedNamesAndValues_data();
    void setValue_refusedNamesAndValues();
    void setValue_readsBackWhatWasWritten_data();
    void setValue_readsBackWhatWasWritten();
};

// clang-format off
void IniDocumentTest::value_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("crlf") << QByteArray("[VALUES]\r\npara_00=3\r\n") << QByteArray("VALUES")
        << QByteArray("para_00") << true << QByteArray("3");
    QTest::newRow("lf") << QByteArray("[VALUES]\npara_00=3\n") << QByteArray("VALUES")
        << QByteArray("para_00") << true << QByteArray("3");
    QTest::newRow("last line unended") << QByteArray("[S]\nk=3") << QByteArray("S") << QByteArray("k") << true
        << QByteArray("3");
    QTest::newRow("letter case of names") << QByteArray("[values]\r\nPARA_0a=1\r\n") << QByteArray("VALUES")
        << QByteArray("para_0A") << true << QByteArray("1");
    // Blanks and tabs are trimmed around the bracket contents, around the names and around the
    // value; the blank inside "4 2" stays.
    QTest::newRow("blanks around names and value") << QByteArray("  [ S\t]\n \tk \t= \t 4 2 \t\n")
        << QByteArray("S") << QByteArray("k") << true << QByteArray("4 2");
    // The requested names are trimmed before comparison too.
    QTest::newRow("requested names with blanks") << QByteArray("[S]\nk=1\n") << QByteArray(" S ")
        << QByteArray(" k ") << true << QByteArray("1");
    QTest::newRow("empty value") << QByteArray("[S]\nk=\n") << QByteArray("S") << QByteArray("k") << true
        << QByteArray();
    QTest::newRow("blanks only") << QByteArray("[S]\nk=  \t\n") << QByteArray("S") << QByteArray("k") << true
        << QByteArray();
    QTest::newRow("quotes are part of the value") << QByteArray("[S]\nk=\"5\"\n") << QByteArray("S")
        << QByteArray("k") << true << QByteArray("\"5\"");
    // Only the first "=" splits the line, and a ";" after the value is part of it, not a comment.
    QTest::newRow("first equals sign splits") << QByteArray("[S]\nk=a=b ;c\n") << QByteArray("S")
        << QByteArray("k") << true << QByteArray("a=b ;c");
    QTest::newRow("text after the section bracket") << QByteArray("[S] ; main\nk=1\n") << QByteArray("S")
        << QByteArray("k") << true << QByteArray("1");
    // Names match without regard to case, so "K" repeats "k" and the first one wins.
    QTest::newRow("first of two keys") << QByteArray("[S]\nk=1\nK=2\n") << QByteArray("S") << QByteArray("k")
        << true << QByteArray("1");
    // "[s]" matches "S"; the search goes on past a matching section that lacks the key, into later
    // sections with the same name.
    QTest::newRow("same section twice") << QByteArray("[S]\na=1\n[T]\nk=9\n[s]\nk=2\n") << QByteArray("S")
        << QByteArray("k") << true << QByteArray("2");
    QTest::newRow("key of another section") << QByteArray("[T]\nk=1\n[S]\nj=2\n") << QByteArray("S")
        << QByteArray("k") << false << QByteArray();
    QTest::newRow("missing section") << QByteArray("[T]\nk=1\n") << QByteArray("S") << QByteArray("k")
        << false << QByteArray();
    QTest::newRow("empty file") << QByteArray() << QByteArray("S") << QByteArray("k") << false
        << QByteArray();
    QTest::newRow("semicolon comment") << QByteArray("[S]\n;k=1\n") << QByteArray("S") << QByteArray("k")
        << false << QByteArray();
    QTest::newRow("hash comment") << QByteArray("[S]\n  #k=1\n") << QByteArray("S") << QByteArray("k")
        << false << QByteArray();
    QTest::newRow("commented section") << QByteArray(";[S]\nk=1\n") << QByteArray("S") << QByteArray("k")
        << false << QByteArray();
    // A key above the first section header belongs to no section.
    QTest::newRow("key before any section") << QByteArray("k=1\n[S]\n") << QByteArray("S") << QByteArray("k")
        << false << QByteArray();
    QTest::newRow("unclosed bracket is no section") << QByteArray("[S\nk=1\n") << QByteArray("S")
        << QByteArray("k") << false << QByteArray();
    QTest::newRow("line without equals sign") << QByteArray("[S]\nk\n") << QByteArray("S") << QByteArray("k")
        << false << QByteArray();
    QTest::newRow("empty key name") << QByteArray("[S]\n=1\n") << QByteArray("S") << QByteArray("") << false
        << QByteArray();
    // Only a line feed ends a line; a carriage return is dropped only directly before it, as in
    // the crlf row.
    QTest::newRow("lone carriage return stays in the value") << QByteArray("[S]\nk=1\r2\n") << QByteArray("S")
        << QByteArray("k") << true << QByteArray("1\r2");
}
// clang-format on

void IniDocumentTest::value()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(bool, found);
    QFETCH(QByteArray, value);

    const std::optional<QByteArray> result = IniDocument(file).value(section, key);
    QCOMPARE(result.has_value(), found);
    // The value is compared only when the key was found.
    if (found)
        QCOMPARE(*result, value);
}

// clang-format off
void IniDocumentTest::setValue_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");

    // An empty document has no line end to copy, so it uses CRLF.
    QTest::newRow("new file gets crlf") << QByteArray() << QByteArray("VALUES") << QByteArray("para_00")
        << QByteArray("3") << QByteArray("[VALUES]\r\npara_00=3\r\n");
    QTest::newRow("replace, crlf") << QByteArray("[S]\r\nk=old\r\nz=1\r\n") << QByteArray("S")
        << QByteArray("k") << QByteArray("7") << QByteArray("[S]\r\nk=7\r\nz=1\r\n");
    QTest::newRow("replace, lf") << QByteArray("[S]\nk=old\nz=1\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("7") << QByteArray("[S]\nk=7\nz=1\n");
    // The whole key line is rewritten as requested name, "=" and value, without blanks, while the
    // header keeps its own case.
    QTest::newRow("replace writes the whole key line anew") << QByteArray("[values]\n  PARA_00 = 1  \n")
        << QByteArray("VALUES") << QByteArray("para_00") << QByteArray("2") << QByteArray("[values]\npara_00=2\n");
    QTest::newRow("replace, blanks around the equals sign, crlf") << QByteArray("[DROPDOWN]\r\npara_03 = 5 \r\n")
        << QByteArray("DROPDOWN") << QByteArray("para_03") << QByteArray("1")
        << QByteArray("[DROPDOWN]\r\npara_03=1\r\n");
    QTest::newRow("replace, tabs around name and value") << QByteArray("[S]\n\tk\t=\t5\t\nz = 1\n")
        << QByteArray("S") << QByteArray("k") << QByteArray("1") << QByteArray("[S]\nk=1\nz = 1\n");
    QTest::newRow("replace, every other line as it was")
        << QByteArray("; notes \r\n[S]\r\n a = 1 \r\n\r\nk = 5 ; old\r\n# k = 6\r\n[T]\r\nk = 7\r\n")
        << QByteArray("S") << QByteArray("k") << QByteArray("1")
        << QByteArray("; notes \r\n[S]\r\n a = 1 \r\n\r\nk=1\r\n# k = 6\r\n[T]\r\nk = 7\r\n");
    // Each line keeps its own line end; only the key's text is changed.
    QTest::newRow("replace, mixed line ends kept") << QByteArray("[S]\nk = 5\r\nz=1\n") << QByteArray("S")
        << QByteArray("k") << QByteArray("1") << QByteArray("[S]\nk=1\r\nz=1\n");
    QTest::newRow("replace, empty value with blanks") << QByteArray("[S]\r\nk =  \r\n") << QByteArray("S")
        << QByteArray("k") << QByteArray("1") << QByteArray("[S]\r\nk=1\r\n");
    QTest::newRow("replace, no final line end, blanks") << QByteArray("[S]\r\nk = 5 ") << QByteArray("S")
        << QByteArray("k") << QByteArray("1") << QByteArray("[S]\r\nk=1");
    QTest::newRow("replace, no final line end, tab") << QByteArray("[S]\nk\t=5\t") << QByteArray("S")
        << QByteArray("k") << QByteArray("1") << QByteArray("[S]\nk=1");
    // A final CR with no line feed after it belongs to the old value, so it goes with that value.
    QTest::newRow("replace, no final line end, closing CR is the old value's")
        << QByteArray("[S]\nk = 5\r") << QByteArray("S") << QByteArray("k") << QByteArray("1")
        << QByteArray("[S]\nk=1");
    QTest::newRow("replace on an unended last line") << QByteArray("[S]\nk=1") << QByteArray("S")
        << QByteArray("k") << QByteArray("22") << QByteArray("[S]\nk=22");
    QTest::newRow("replace the first of two keys") << QByteArray("[S]\nk=1\nk=2\n") << QByteArray("S")
        << QByteArray("k") << QByteArray("3") << QByteArray("[S]\nk=3\nk=2\n");
    QTest::newRow("replace in the second of two same sections") << QByteArray("[S]\na=1\n[T]\n[S]\nk=old\n")
        << QByteArray("S") << QByteArray("k") << QByteArray("v") << QByteArray("[S]\na=1\n[T]\n[S]\nk=v\n");
    QTest::newRow("value written as given") << QByteArray("[S]\nk=1\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("  5  ") << QByteArray("[S]\nk=  5  \n");
    // A new key goes after the section's last key line, ahead of the blank line and of any
    // comments that follow it.
    QTest::newRow("add key after the section's last key") << QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n")
        << QByteArray("A") << QByteArray("k") << QByteArray("v")
        << QByteArray("[A]\r\nx=1\r\nk=v\r\n\r\n[B]\r\ny=2\r\n");
    QTest::newRow("add key before a trailing comment") << QByteArray("[A]\nx=1\n; about B\n[B]\n")
        << QByteArray("A") << QByteArray("k") << QByteArray("v")
        << QByteArray("[A]\nx=1\nk=v\n; about B\n[B]\n");
    QTest::newRow("add key to a section without keys") << QByteArray("[A]\n[B]\ny=2\n") << QByteArray("a")
        << QByteArray("k") << QByteArray("v") << QByteArray("[A]\nk=v\n[B]\ny=2\n");
    // The header had no line end; the document offers no style, so it gets CRLF, like the new key
    // line.
    QTest::newRow("add key after an unended header") << QByteArray("[A]") << QByteArray("A")
        << QByteArray("k") << QByteArray("v") << QByteArray("[A]\r\nk=v\r\n");
    QTest::newRow("add key to the first of two same sections") << QByteArray("[S]\na=1\n[T]\n[S]\nb=2\n")
        << QByteArray("S") << QByteArray("k") << QByteArray("v")
        << QByteArray("[S]\na=1\nk=v\n[T]\n[S]\nb=2\n");
    QTest::newRow("commented key is not replaced") << QByteArray("[S]\n;k=old\n") << QByteArray("S")
        << QByteArray("k") << QByteArray("v") << QByteArray("[S]\nk=v\n;k=old\n");
    QTest::newRow("add section at the end, lf") << QByteArray("[A]\nx=1\n") << QByteArray("S")
        << QByteArray("k") << QByteArray("v") << QByteArray("[A]\nx=1\n[S]\nk=v\n");
    QTest::newRow("add section after an unended line") << QByteArray("[A]\nx=1") << QByteArray("S")
        << QByteArray("k") << QByteArray("v") << QByteArray("[A]\nx=1\n[S]\nk=v\n");
    QTest::newRow("add section, key before any section stays") << QByteArray("k=old\r\n") << QByteArray("S")
        << QByteArray("k") << QByteArray("v") << QByteArray("k=old\r\n[S]\r\nk=v\r\n");
    // The first line end in the document, here a line feed, sets the style for everything added,
    // though a later line uses CRLF.
    QTest::newRow("the first line end sets the style") << QByteArray("[A]\nx=1\r\n") << QByteArray("S")
        << QByteArray("k") << QByteArray("v") << QByteArray("[A]\nx=1\r\n[S]\nk=v\n");
    // A bare line feed here would turn x's final CR into a CRLF line end and change x's value. A
    // CRLF is added instead, so that CR stays part of x's value.
    QTest::newRow("unended line closing with CR keeps its CR") << QByteArray("[A]\nx=1\r") << QByteArray("A")
        << QByteArray("k") << QByteArray("v") << QByteArray("[A]\nx=1\r\r\nk=v\n");
    // Names are trimmed before being written.
    QTest::newRow("names are written without blanks") << QByteArray() << QByteArray(" S ")
        << QByteArray("\tk ") << QByteArray("v") << QByteArray("[S]\r\nk=v\r\n");
}
// clang-format on

void IniDocumentTest::setValue()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);

    IniDocument document(file);
    QVERIFY(document.setValue(section, key, value));
    QCOMPARE(document.bytes(), expected);
}

// clang-format off
void IniDocumentTest::setValue_refusedNamesAndValues_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");

    // Each refused argument would split a line, make the key read as a comment, a section or a
    // different key, or leave the section without a name.
    QTest::newRow("line feed in the value") << QByteArray("S") << QByteArray("k") << QByteArray("1\n[X]");
    QTest::newRow("carriage return in the value") << QByteArray("S") << QByteArray("k")
        << QByteArray("1\rk2=2");
    QTest::newRow("line break in the key") << QByteArray("S") << QByteArray("k\nj") << QByteArray("1");
    QTest::newRow("line break in the section") << QByteArray("S\r\nT") << QByteArray("k") << QByteArray("1");
    QTest::newRow("equals sign in the key") << QByteArray("S") << QByteArray("k=j") << QByteArray("1");
    QTest::newRow("blank key") << QByteArray("S") << QByteArray("  ") << QByteArray("1");
    QTest::newRow("key like a comment") << QByteArray("S") << QByteArray(";k") << QByteArray("1");
    QTest::newRow("key like a hash comment") << QByteArray("S") << QByteArray("#k") << QByteArray("1");
    QTest::newRow("key like a section") << QByteArray("S") << QByteArray("[k]") << QByteArray("1");
    QTest::newRow("closing bracket in the section") << QByteArray("S]T") << QByteArray("k")
        << QByteArray("1");
    QTest::newRow("empty section") << QByteArray("") << QByteArray("k") << QByteArray("1");
}
// clang-format on

void IniDocumentTest::setValue_refusedNamesAndValues()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);

    const QByteArray file("[S]\r\nk=old\r\n");
    IniDocument document(file);
    QVERIFY(!document.setValue(section, key, value));
    // A refused call returns false and leaves every byte as it was.
    QCOMPARE(document.bytes(), file);
}

// clang-format off
void IniDocumentTest::setValue_readsBackWhatWasWritten_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("value");

    // The crowded document has a key before any section, a lowercase [s] with a padded K, a
    // section T, and a second [S]. The write replaces the K line in the first matching section,
    // and T's key is only read, to check it stays the same.
    const QByteArray crowded("; header\r\nk=top\r\n[s]\r\n  K = x  \r\n[T]\r\nk=t\r\n[S]\r\nk=second\r\n");
    QTest::newRow("digits") << crowded << QByteArray("42");
    QTest::newRow("blanks around") << crowded << QByteArray(" \t42 ");
    QTest::newRow("empty") << crowded << QByteArray();
    QTest::newRow("brackets and equals") << crowded << QByteArray("[a]=b;c");
    // Bytes outside ASCII, written into an empty document, must read back unchanged.
    QTest::newRow("utf-8") << QByteArray() << QByteArray("\xc3\xa4\xe2\x82\xac");
}
// clang-format on

void IniDocumentTest::setValue_readsBackWhatWasWritten()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, value);

    IniDocument document(file);
    const std::optional<QByteArray> otherBefore = document.value("T", "k");
    QVERIFY(document.setValue("S", "k", value));
    // value() trims what it reads, so " \t42 " comes back as "42", and an empty value still counts
    // as found.
    QCOMPARE(document.value("S", "k"), std::optional<QByteArray>(value.trimmed()));
    QCOMPARE(document.value("T", "k"), otherBefore);
}

QTEST_GUILESS_MAIN(IniDocumentTest)
#include "test_ini_document.moc"

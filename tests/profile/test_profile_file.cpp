/*
 * Tests the two file operations of ProfileFile. replace must refuse any path that is not a regular
 * file and leave it as it was; the rows come from addKindRows, and PlacedThing may skip a kind it
 * cannot create here. readPieces passes the file to a taker in pieces and returns a ReadStatus. A
 * large file must arrive whole, in more than one piece. A taker returning false must stop the
 * reading after its first piece, with the status still Read. A missing file, a folder, or a file
 * whose read fails must give their statuses without any piece.
 */
#include "profile/ProfileFile.h"
#include "support/NotAProfile.h"
#include "support/TestFolder.h"

#include <QTest>

using ardenza::profile::ProfileFile;
using ardenza::testing::NotAProfile;
using ardenza::testing::TestFolder;

class ProfileFileTest : public QObject {
    Q_OBJECT
private slots:
    void replace_notARegularFile_refusedAndLeftAlone_data();
    void replace_notARegularFile_refusedAndLeftAlone();
    void readPieces_wholeFileInPieces();
    void readPieces_takerStops_noFurtherPieces();
    void readPieces_missingAndRefused_data();
    void readPieces_missingAndRefused();
};

// The profile procedures read before they replace, and the read refuses these
// already; the replace must refuse them on its own all the same.
void ProfileFileTest::replace_notARegularFile_refusedAndLeftAlone_data()
{
    ardenza::testing::addKindRows({NotAProfile::Folder, NotAProfile::Fifo, NotAProfile::CharacterDevice,
                                   NotAProfile::Socket, NotAProfile::LinkToDevice});
}

void ProfileFileTest::replace_notARegularFile_refusedAndLeftAlone()
{
    QFETCH(NotAProfile, kind);

    const TestFolder folder;
    const ardenza::testing::PlacedThing thing(folder, kind);
    // A non-empty skipReason means this kind cannot be placed on this system, so the row is
    // skipped rather than failed.
    if (!thing.skipReason().isEmpty())
        QSKIP(qPrintable(thing.skipReason()));
    QVERIFY(!ProfileFile::replace(thing.path(), "[S]\r\nk=1\r\n"));
    QVERIFY(thing.leftAlone());
}

void ProfileFileTest::readPieces_wholeFileInPieces()
{
    const TestFolder folder;
    QByteArray bytes;
    // The file grows to at least 300 KiB of "kN=1\r\n" lines. Comparing the joined pieces with the
    // original bytes checks both order and completeness.
    for (int line = 0; bytes.size() < 300 * 1024; ++line)
        bytes += "k" + QByteArray::number(line) + "=1\r\n";
    QByteArray got;
    int pieces = 0;
    const auto status = ProfileFile::readPieces(folder.write("a.qcf", bytes), [&](QByteArrayView piece) {
        got += piece;
        ++pieces;
        return true;
    });
    QCOMPARE(status, ProfileFile::ReadStatus::Read);
    QCOMPARE(got, bytes);
    QVERIFY(pieces > 1);
}

void ProfileFileTest::readPieces_takerStops_noFurtherPieces()
{
    const TestFolder folder;
    int pieces = 0;
    const auto status =
        ProfileFile::readPieces(folder.write("a.qcf", QByteArray(1024 * 1024, 'x')), [&](QByteArrayView) {
            ++pieces;
            return false;
        });
    QCOMPARE(status, ProfileFile::ReadStatus::Read);
    QCOMPARE(pieces, 1);
}

// clang-format off
void ProfileFileTest::readPieces_missingAndRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<ProfileFile::ReadStatus>("status");
    QTest::newRow("nothing there") << "missing.qcf" << ProfileFile::ReadStatus::Missing;
    // Inside the test folder, "." names the folder itself.
    QTest::newRow("a folder") << "." << ProfileFile::ReadStatus::Refused;
    // A regular file whose first read fails (EIO): nothing is mapped at its offset 0.
    QTest::newRow("a file that fails while read") << "/proc/self/mem" << ProfileFile::ReadStatus::Refused;
}
// clang-format on

void ProfileFileTest::readPieces_missingAndRefused()
{
    QFETCH(QString, path);
    QFETCH(ProfileFile::ReadStatus, status);

    const TestFolder folder;
    int pieces = 0;
    // Absolute paths are used as they stand; other paths are placed inside the test folder. The
    // taker accepts every piece, so any piece delivered would show up in the count.
    QCOMPARE(ProfileFile::readPieces(path.startsWith('/') ? path : folder.path(path),
                                     [&](QByteArrayView) { return ++pieces > 0; }),
             status);
    QCOMPARE(pieces, 0);
}

QTEST_GUILESS_MAIN(ProfileFileTest)
#include "test_profile_file.moc"

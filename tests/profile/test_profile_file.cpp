#include "NotAProfile.h"
#include "ProfileFile.h"
#include "ProfileTestFolder.h"

#include <QTest>

using ardenza::testing::NotAProfile;
using ardenza::testing::ProfileTestFolder;

class TestProfileFile : public QObject {
    Q_OBJECT
private slots:
    void replace_notARegularFile_refusedAndLeftAlone_data();
    void replace_notARegularFile_refusedAndLeftAlone();
};

// The profile procedures read before they replace, and the read refuses these
// already; the replace must refuse them on its own all the same.
// clang-format off
void TestProfileFile::replace_notARegularFile_refusedAndLeftAlone_data()
{
    QTest::addColumn<NotAProfile>("kind");
    QTest::newRow("folder") << NotAProfile::Folder;
    QTest::newRow("FIFO") << NotAProfile::Fifo;
    QTest::newRow("device node") << NotAProfile::CharacterDevice;
    QTest::newRow("socket") << NotAProfile::Socket;
    QTest::newRow("link to a device node") << NotAProfile::LinkToDevice;
}
// clang-format on

void TestProfileFile::replace_notARegularFile_refusedAndLeftAlone()
{
    QFETCH(NotAProfile, kind);

    const ProfileTestFolder folder;
    const ardenza::testing::MadeThing thing = makeNotAProfile(folder, kind);
    if (!thing.skipReason.isEmpty())
        QSKIP(qPrintable(thing.skipReason));
    const QStringList entries = folder.entries();
    const ardenza::testing::ThingObserver observer(thing.path, kind);
    QVERIFY(!ardenza::ProfileFile::replace(thing.path, "[S]\r\nk=1\r\n"));
    QVERIFY(observer.leftAlone());
    QCOMPARE(folder.entries(), entries);
}

QTEST_GUILESS_MAIN(TestProfileFile)
#include "test_profile_file.moc"

#include "profile/ProfileFile.h"
#include "support/NotAProfile.h"
#include "support/ProfileTestFolder.h"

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
void TestProfileFile::replace_notARegularFile_refusedAndLeftAlone_data()
{
    ardenza::testing::addKindRows({NotAProfile::Folder, NotAProfile::Fifo, NotAProfile::CharacterDevice,
                                   NotAProfile::Socket, NotAProfile::LinkToDevice});
}

void TestProfileFile::replace_notARegularFile_refusedAndLeftAlone()
{
    QFETCH(NotAProfile, kind);

    const ProfileTestFolder folder;
    const ardenza::testing::PlacedThing thing(folder, kind);
    if (!thing.skipReason().isEmpty())
        QSKIP(qPrintable(thing.skipReason()));
    QVERIFY(!ardenza::ProfileFile::replace(thing.path(), "[S]\r\nk=1\r\n"));
    QVERIFY(thing.leftAlone());
}

QTEST_GUILESS_MAIN(TestProfileFile)
#include "test_profile_file.moc"

#include "profile/ProfileFile.h"
#include "support/NotAProfile.h"
#include "support/TestFolder.h"

#include <QTest>

using ardenza::testing::NotAProfile;
using ardenza::testing::TestFolder;

class ProfileFileTest : public QObject {
    Q_OBJECT
private slots:
    void replace_notARegularFile_refusedAndLeftAlone_data();
    void replace_notARegularFile_refusedAndLeftAlone();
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
    if (!thing.skipReason().isEmpty())
        QSKIP(qPrintable(thing.skipReason()));
    QVERIFY(!ardenza::ProfileFile::replace(thing.path(), "[S]\r\nk=1\r\n"));
    QVERIFY(thing.leftAlone());
}

QTEST_GUILESS_MAIN(ProfileFileTest)
#include "test_profile_file.moc"

/*
 * Tests reading and writing single values of sectioned profile files through ProfileValues, from a
 * fresh temporary folder each time. Reports wraps the read and write calls and turns every outcome
 * other than a plain found-or-stored value into one text, so each test only compares texts,
 * returned values and file bytes. init replaces the folder and the reports before every test
 * function. FileSizeLimit stands in for a full disk by lowering the process's file-size limit for
 * one scope. The cases cover value statuses, cutting to 99 characters, huge and sparse files,
 * things that are not profiles, and keeping line ends, permissions, owners and links on writes.
 */
#include "profile/ProfileFile.h"
#include "profile/ProfileValues.h"
#include "support/NotAProfile.h"
#include "support/TestFolder.h"

#include <QTest>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>

using ardenza::profile::ProfileEntry;
using ardenza::profile::ProfileValue;
using ardenza::profile::ProfileValues;
using ardenza::testing::NotAProfile;
using ardenza::testing::PlacedThing;
using ardenza::testing::TestFolder;
using ardenza::testing::WriteProtection;

namespace {

// What the reads and writes reported, one entry for each that did not
// deliver or store its value, in the words of the assertions below.
QString missingKey(const QString& key)
{
    return key + QStringLiteral(": missing");
}

QString emptyKey(const QString& key)
{
    return key + QStringLiteral(": empty");
}

QString takenForMissing(const QString& key)
{
    return key + QStringLiteral(": taken for missing");
}

// Carries no key, so refused writes are only counted: three refused entries give three equal
// texts.
const QString NotStored = QStringLiteral("not stored");

// Texts pile up in call order until init replaces the object, so a test making several calls
// compares one list covering them all.
class Reports {
public:
    QString read(const QString& path, const QString& section, const QString& key)
    {
        const ProfileValue found = ProfileValues::readProfileValue(path, section, key);
        // Found adds a text only when the value was cut, e.g. 120 sevens read as 99 and "k: cut";
        // each other status adds exactly one text, and the tests expect an empty value for those.
        switch (found.status) {
        case ProfileValue::Status::Found:
            if (found.cut)
                texts.append(key + QStringLiteral(": cut"));
            break;
        case ProfileValue::Status::Missing:
            texts.append(missingKey(key));
            break;
        case ProfileValue::Status::Empty:
            texts.append(emptyKey(key));
            break;
        case ProfileValue::Status::TakenForMissing:
            texts.append(takenForMissing(key));
            break;
        }
        return found.value;
    }
    void write(const QString& path, const QString& section, const QString& key, const QString& value)
    {
        // Goes through the batch call with one entry so single and batch writes report alike.
        writeAll(path, {{section, key, value}});
    }
    void writeAll(const QString& path, const QList<ProfileEntry>& entries)
    {
        // One bool comes back per entry, so the number of NotStored texts equals the number of
        // refused entries.
        for (const bool stored : ProfileValues::writeProfileValues(path, entries))
            if (!stored)
                texts.append(NotStored);
    }

    QStringList texts;
};

// Lowers the limit of file sizes this process may write, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Passing the limit raises SIGXFSZ, which by default ends the process; ignored, the write
        // fails with an error instead, which the code under test must meet.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit drops; the hard limit stays, so the destructor may raise the soft
        // limit back without privilege.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // Restoring both here confines the limit to the scope holding the object, as the block in
        // write_diskFull_fileAsItWas uses it.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    // The handler std::signal returned, put back on destruction.
    void (*previousHandler_)(int) = nullptr;
};

} // namespace

// Each slot ending in _data supplies the rows for the test of the same name without it.
class ProfileValuesTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void read_data();
    void read();
    void read_missingFile_warnsWithKeyAndCreatesNothing();
    void read_valueBeginningWithTheFilesPath_data();
    void read_valueBeginningWithTheFilesPath();
    void read_longPath_data();
    void read_longPath();
    void read_notAProfile_data();
    void read_notAProfile();
    void read_anySize_data();
    void read_anySize();
    void read_largeSparseFile_memoryStaysFlat_data();
    void read_largeSparseFile_memoryStaysFlat();

    void write_newFile_crlfBytes();
    void write_existingFile_changesOnlyItsLine();
    void write_readsBack_data();
    void write_readsBack();
    void write_lineBreakInValue_refusedFileUnchanged_data();
    void write_lineBreakInValue_refusedFileUnchanged();
    void write_cannotCreate_data();
    void write_cannotCreate();
    void write_writeProtected_data();
    void write_writeProtected();
    void write_diskFull_fileAsItWas();
    void write_keepsPermissions();
    void write_throughSymbolicLink();
    void write_throughDanglingSymbolicLink_createsTarget();
    void write_notAProfile_data();
    void write_notAProfile();
    void write_keepsOwnerAndGroup();
    void write_asOtherUser_groupNotTheirs_stillWritten();

    void writeValues_replacesTheFileOnce();
    void writeValues_lineBreakInOneValue_othersStored();
    void writeValues_cannotWrite_oneWarningPerValue();

private:
    // Replaced in init, so each test starts with an empty folder, which several tests check
    // through entries().
    std::unique_ptr<TestFolder> folder_;
    Reports reports_;
};

void ProfileValuesTest::init()
{
    folder_ = std::make_unique<TestFolder>();
    reports_ = Reports();
}

// clang-format off
void ProfileValuesTest::read_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("warnings");

    const QByteArray file(
        "[VALUES]\r\npara_00=3\r\npara_01=\r\npara_05=   \r\npara_06=  12  \r\n[OTHER]\r\nx=1\r\n");
    QTest::newRow("present") << file << "VALUES" << "para_00" << "3" << QStringList();
    // Section and key names match regardless of letter case.
    QTest::newRow("names in other letter case") << file << "values" << "PARA_00" << "3" << QStringList();
    QTest::newRow("blanks around the digits") << file << "VALUES" << "para_06" << "12" << QStringList();
    QTest::newRow("empty value") << file << "VALUES" << "para_01" << "" << QStringList{emptyKey("para_01")};
    // Blanks are trimmed before the empty check, so a blank-only value counts as Empty, not Found.
    QTest::newRow("blanks only") << file << "VALUES" << "para_05" << "" << QStringList{emptyKey("para_05")};
    QTest::newRow("missing key") << file << "VALUES" << "para_09" << "" << QStringList{missingKey("para_09")};
    // A key that exists only under another section is Missing, the same as an absent key or
    // section.
    QTest::newRow("key of another section") << file << "OTHER" << "para_00" << ""
        << QStringList{missingKey("para_00")};
    QTest::newRow("missing section") << file << "OPTIONS" << "para_08" << ""
        << QStringList{missingKey("para_08")};
    QTest::newRow("120 characters read as 99") << "[S]\nk=" + QByteArray(120, '7') + "\n" << "S" << "k"
        << QString(99, u'7') << QStringList{"k: cut"};
    // 97 sevens plus "  8" make 100 characters; cutting at 99 keeps 97 sevens and two blanks,
    // trimming drops the blanks, and the cut is still reported.
    QTest::newRow("cut after 99, then trimmed") << "[S]\nk=" + QByteArray(97, '7') + "  8\n" << "S" << "k"
        << QString(97, u'7') << QStringList{"k: cut"};
    QTest::newRow("utf-8") << QByteArray("[S]\nk=\xc3\xa4\xe2\x82\xac\n") << "S" << "k"
        << QString::fromUtf8("ä€") << QStringList();
}
// clang-format on

void ProfileValuesTest::read()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QStringList, warnings);

    const QString path = folder_->write("a.qcf", file);
    QCOMPARE(reports_.read(path, section, key), value);
    QCOMPARE(reports_.texts, warnings);
    // A read must leave the file's bytes exactly as written.
    QCOMPARE(TestFolder::bytes(path), file);
}

void ProfileValuesTest::read_missingFile_warnsWithKeyAndCreatesNothing()
{
    const QString path = folder_->path("missing.qcf");
    QCOMPARE(reports_.read(path, "VALUES", "para_00"), QString());
    QCOMPARE(reports_.texts, QStringList{missingKey("para_00")});
    // Reading a missing file creates nothing, not even an empty file.
    QVERIFY(folder_->entries().isEmpty());
}

// clang-format off
void ProfileValuesTest::read_valueBeginningWithTheFilesPath_data()
{
    QTest::addColumn<bool>("sameCase");
    QTest::newRow("the path itself, then more") << true;
    QTest::newRow("the path in other letter case") << false;
}
// clang-format on

void ProfileValuesTest::read_valueBeginningWithTheFilesPath()
{
    QFETCH(bool, sameCase);

    const QString path = folder_->path("a.qcf");
    const QString value = (sameCase ? path : path.toUpper()) + "/more";
    folder_->write("a.qcf", "[S]\nk=" + value.toUtf8() + "\n");
    // Only a value starting with the exact path is taken for missing and read as empty; the
    // upper-cased path is read as an ordinary value.
    QCOMPARE(reports_.read(path, "S", "k"), sameCase ? QString() : value);
    QCOMPARE(reports_.texts, sameCase ? QStringList{takenForMissing("k")} : QStringList());
}

// clang-format off
void ProfileValuesTest::read_longPath_data()
{
    QTest::addColumn<int>("pathLength");
    QTest::newRow("99") << 99;
    QTest::newRow("100") << 100;
    QTest::newRow("150") << 150;
}
// clang-format on

void ProfileValuesTest::read_longPath()
{
    QFETCH(int, pathLength);

    // The path of a one-character name, less that character, is the folder prefix with its
    // separator; the name then takes pathLength - prefix - 4 characters so that with ".qcf" the
    // path is exactly pathLength, e.g. prefix 40 and row 150 give a 106-character name.
    const qsizetype prefixLength = folder_->path("n").size() - 1;
    // Keeps the name positive for the 99 row: at most 99 - 89 - 4 = 6 characters.
    QVERIFY(prefixLength < 90);
    const QString path =
        folder_->write(QString(pathLength - prefixLength - 4, u'n') + ".qcf", "[S]\r\nk=5\r\n");
    QCOMPARE(path.size(), pathLength);

    QCOMPARE(reports_.read(path, "S", "k"), QStringLiteral("5"));
    QCOMPARE(reports_.read(path, "S", "missing"), QString());
    // An extra character names a file that does not exist, reported as the key missing, after the
    // "missing" key's text.
    QCOMPARE(reports_.read(path + "x", "S", "k"), QString());
    QCOMPARE(reports_.texts, (QStringList{missingKey("missing"), missingKey("k")}));
}

void ProfileValuesTest::read_notAProfile_data()
{
    ardenza::testing::addKindRows({NotAProfile::Folder, NotAProfile::Fifo, NotAProfile::CharacterDevice,
                                   NotAProfile::Socket, NotAProfile::LinkToDevice, NotAProfile::SystemZero});
}

void ProfileValuesTest::read_notAProfile()
{
    QFETCH(NotAProfile, kind);

    const PlacedThing thing(*folder_, kind);
    // PlacedThing gives a reason when its kind cannot be made here; the row is then skipped, not
    // failed.
    if (!thing.skipReason().isEmpty())
        QSKIP(qPrintable(thing.skipReason()));
    const QString value = reports_.read(thing.path(), "S", "k");
    // The read must neither grow memory nor change the thing, and ends as an ordinary missing key.
    QVERIFY(thing.memoryStayedFlat());
    QVERIFY(thing.leftAlone());
    QCOMPARE(value, QString());
    QCOMPARE(reports_.texts, QStringList{missingKey("k")});
}

// Lines of any length, and files of any size, cost a read no more than what
// a value can give.
// clang-format off
void ProfileValuesTest::read_anySize_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("warnings");

    const qsizetype large = 5 * 1024 * 1024;
    QByteArray comments;
    // Whole comment lines are appended until the size reaches 5 MiB, so the file ends slightly
    // above it.
    while (comments.size() < large)
        comments += "; a comment line of no importance at all\r\n";
    QTest::newRow("key after 5 MiB of comment lines") << "[S]\r\n" + comments + "k=1\r\n" << "1"
        << QStringList();
    QTest::newRow("key after a 5 MiB line") << "[S]\nnote=" + QByteArray(large, 'x') + "\nk=2\n" << "2"
        << QStringList();
    QTest::newRow("5 MiB value, read as 99") << "[S]\nk=" + QByteArray(large, '7') + "\n" << QString(99, u'7')
        << QStringList{"k: cut"};
    // Without a final line end the value is still cut at 99 characters.
    QTest::newRow("5 MiB value, no final line end") << "[S]\r\nk=" + QByteArray(large, '7') << QString(99, u'7')
        << QStringList{"k: cut"};
    QTest::newRow("5 MiB of blanks after the value") << "[S]\nk=5" + QByteArray(large, ' ') + "\t\r\n" << "5"
        << QStringList();
    // Blanks between the key and the equals sign do not stop the key matching.
    QTest::newRow("5 MiB of blanks before the equals sign") << "[S]\nk" + QByteArray(large, '\t') + "= 6\n"
        << "6" << QStringList();
    // The long section name is not S, so its k is skipped and the k of the later [S] gives 3.
    QTest::newRow("5 MiB section name") << "[" + QByteArray(large, 'S') + "]\nk=1\n[S]\nk=3\n" << "3"
        << QStringList();
    // The cut counts characters, not bytes: 150 two-byte characters are 300 bytes, read as 99
    // characters.
    QTest::newRow("two-byte characters, read as 99") << "[S]\nk=" + QString(150, u'\u00e4').toUtf8() + "\n"
        << QString(99, u'\u00e4') << QStringList{"k: cut"};
    QTest::newRow("three-byte characters, read as 99") << "[S]\nk=" + QString(120, u'\u20ac').toUtf8() + "\n"
        << QString(99, u'\u20ac') << QStringList{"k: cut"};
    // Exactly 99 characters followed by blanks lose nothing but blanks, so no cut is reported,
    // unlike the row where an 8 was dropped.
    QTest::newRow("99 three-byte characters, then blanks") << "[S]\nk=" + QString(99, u'\u20ac').toUtf8()
        + QByteArray(large, ' ') + "\n" << QString(99, u'\u20ac') << QStringList();
}
// clang-format on

void ProfileValuesTest::read_anySize()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, value);
    QFETCH(QStringList, warnings);

    const QString path = folder_->write("a.qcf", file);
    QCOMPARE(reports_.read(path, "S", "k"), value);
    QCOMPARE(reports_.texts, warnings);
}

// clang-format off
void ProfileValuesTest::read_largeSparseFile_memoryStaysFlat_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("key before the hole, the rest unread") << "k" << "1";
    QTest::newRow("key after the hole") << "j" << "2";
}
// clang-format on

// A quarter of a GiB, all of it one line of zero bytes but for a key at each end.
void ProfileValuesTest::read_largeSparseFile_memoryStaysFlat()
{
    QFETCH(QString, key);
    QFETCH(QString, value);

    QFile file(folder_->write("a.qcf", "[S]\nk=1\n"));
    // Resizing pads with zero bytes, so the line after k=1 becomes 256 MiB of zeros before the
    // appended line.
    QVERIFY(file.resize(qint64(256) << 20));
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.write("\nj=2\n") == 5);
    file.close();
    // Taken after the file is built, so only the read counts against memory.
    const ardenza::testing::MemoryWatch memory;
    QCOMPARE(reports_.read(file.fileName(), "S", key), value);
    QVERIFY(memory.stayedFlat());
    QVERIFY(reports_.texts.isEmpty());
}

void ProfileValuesTest::write_newFile_crlfBytes()
{
    const QString path = folder_->path("new.qcf");
    // Three separate writes to a new file give CRLF line ends, sections in the order first
    // written, and each new key at the end of its section.
    reports_.write(path, "VALUES", "para_00", "3");
    reports_.write(path, "VALUES", "para_01", "4");
    reports_.write(path, "OPTIONS", "para_08", "1");
    QCOMPARE(TestFolder::bytes(path),
             QByteArray("[VALUES]\r\npara_00=3\r\npara_01=4\r\n[OPTIONS]\r\npara_08=1\r\n"));
    QVERIFY(reports_.texts.isEmpty());
    // Only the profile remains in the folder; no temporary file is left behind.
    QCOMPARE(folder_->entries(), QStringList{"new.qcf"});
}

void ProfileValuesTest::write_existingFile_changesOnlyItsLine()
{
    const QString path =
        folder_->write("a.qcf", "; mine\n[values]\nPARA_00 = 1\nnote=keep\n\n[Other]\npara_00=9\n");
    reports_.write(path, "VALUES", "para_00", "2");
    // The matched line is rewritten as key=value with the key as given and its blanks gone, while
    // the comment, blank line, LF line ends and the other section keep their bytes.
    QCOMPARE(TestFolder::bytes(path),
             QByteArray("; mine\n[values]\npara_00=2\nnote=keep\n\n[Other]\npara_00=9\n"));
    QVERIFY(reports_.texts.isEmpty());
}

// clang-format off
void ProfileValuesTest::write_readsBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");
    QTest::addColumn<QStringList>("reported");
    QTest::newRow("digits") << "42" << "42" << QStringList();
    QTest::newRow("blanks around") << "  42 " << "42" << QStringList();
    QTest::newRow("quotes") << "\"42\"" << "\"42\"" << QStringList();
    QTest::newRow("semicolon and brackets") << "1;[x]=2" << "1;[x]=2" << QStringList();
    QTest::newRow("outside latin-1") << QString::fromUtf8("Ω€") << QString::fromUtf8("Ω€") << QStringList();
    // The write stores all 120 characters; the cut text comes from the read back, not the write.
    QTest::newRow("120 characters") << QString(120, u'x') << QString(99, u'x') << QStringList{"k: cut"};
}
// clang-format on

void ProfileValuesTest::write_readsBack()
{
    QFETCH(QString, value);
    QFETCH(QString, readBack);

    const QString path = folder_->path("a.qcf");
    reports_.write(path, "S", "k", value);
    QCOMPARE(reports_.read(path, "S", "k"), readBack);
    QTEST(reports_.texts, "reported");
}

// clang-format off
void ProfileValuesTest::write_lineBreakInValue_refusedFileUnchanged_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("value");
    // A line break would slip a new line, even a section, into the file, so the whole write is
    // refused.
    QTest::newRow("line feed, existing file") << true << "1\n[OPTIONS]\npara_08=0";
    QTest::newRow("carriage return, existing file") << true << "1\rpara_01=5";
    QTest::newRow("line feed, new file") << false << "1\n2";
}
// clang-format on

void ProfileValuesTest::write_lineBreakInValue_refusedFileUnchanged()
{
    QFETCH(bool, existing);
    QFETCH(QString, value);

    const QByteArray before("[VALUES]\r\npara_00=3\r\n");
    const QString path = existing ? folder_->write("a.qcf", before) : folder_->path("a.qcf");
    reports_.write(path, "VALUES", "para_00", value);
    QCOMPARE(reports_.texts, QStringList{NotStored});
    if (existing)
        QCOMPARE(TestFolder::bytes(path), before);
    // A refused write into a new file leaves no file at all.
    QCOMPARE(folder_->entries(), existing ? QStringList{"a.qcf"} : QStringList());
}

// Places no file can be created, whoever runs the test.
// clang-format off
void ProfileValuesTest::write_cannotCreate_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("folder that does not exist") << "missing/a.qcf";
    QTest::newRow("below a plain file") << "plain/a.qcf";
    QTest::newRow("a folder itself") << "folder";
    QTest::newRow("a file system that takes no files") << "/proc/ardenza-test.qcf";
}
// clang-format on

void ProfileValuesTest::write_cannotCreate()
{
    QFETCH(QString, name);

    folder_->write("plain", "[S]\nk=1\n");
    // A plain file and a folder are placed first, so the entries check proves nothing else
    // appeared.
    QDir(folder_->path("")).mkdir("folder");
    // The /proc row is absolute and used as it stands; the others lie in the test folder.
    const QString path = name.startsWith('/') ? name : folder_->path(name);
    reports_.write(path, "S", "k", "2");
    QCOMPARE(reports_.texts, QStringList{NotStored});
    QCOMPARE(folder_->entries(), (QStringList{"folder", "plain"}));
    QCOMPARE(TestFolder::bytes(folder_->path("plain")), QByteArray("[S]\nk=1\n"));
    QVERIFY(QDir(folder_->path("folder")).isEmpty());
    // The target must not exist afterwards, unless it is the folder that was there already.
    QVERIFY(!QFileInfo::exists(path) || QFileInfo(path).isDir());
}

// clang-format off
void ProfileValuesTest::write_writeProtected_data()
{
    QTest::addColumn<bool>("protectFolder");
    QTest::newRow("write-protected file") << false;
    QTest::newRow("write-protected folder") << true;
}
// clang-format on

void ProfileValuesTest::write_writeProtected()
{
    QFETCH(bool, protectFolder);

    QDir(folder_->path("")).mkdir("sub");
    const QByteArray before("[S]\r\nk=1\r\n");
    const QString path = folder_->write("sub/a.qcf", before);
    const WriteProtection protection(protectFolder ? folder_->path("sub") : path);
    // Skips where the protection has no effect for the running user.
    if (!protection.isActive())
        QSKIP("this file system cannot write-protect against this user");

    reports_.write(path, "S", "k", "2");
    QCOMPARE(reports_.texts, QStringList{NotStored});
    QCOMPARE(TestFolder::bytes(path), before);
    // Hidden files are listed too, so a leftover temporary file in sub would fail the check.
    QCOMPARE(QDir(folder_->path("sub")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.qcf"});
}

void ProfileValuesTest::write_diskFull_fileAsItWas()
{
    // 216 bytes, and the rewritten file is the same size, so any rewrite passes the 64-byte limit.
    const QByteArray before = "[S]\r\nk=1\r\npad=" + QByteArray(200, 'p') + "\r\n";
    const QString path = folder_->write("a.qcf", before);
    {
        const FileSizeLimit limit(64);
        reports_.write(path, "S", "k", "2");
    }
    QCOMPARE(reports_.texts, QStringList{NotStored});
    QCOMPARE(TestFolder::bytes(path), before);
    // A write failing halfway leaves the old bytes and no temporary file.
    QCOMPARE(folder_->entries(), QStringList{"a.qcf"});
}

void ProfileValuesTest::write_keepsPermissions()
{
    const QString path = folder_->write("a.qcf", "[S]\nk=1\n");
    QVERIFY(QFile::setPermissions(path,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    reports_.write(path, "S", "k", "2");
    QCOMPARE(TestFolder::bytes(path), QByteArray("[S]\nk=2\n"));
    // The mode of owner read-write and group read survives the rewrite.
    QCOMPARE(QFile::permissions(path), permissions);
}

void ProfileValuesTest::write_throughSymbolicLink()
{
    QDir(folder_->path("")).mkdir("real");
    const QString target = folder_->write("real/a.qcf", "[S]\nk=1\n");
    const QString link = folder_->path("link.qcf");
    // The link holds a relative target, resolved against the folder of the link.
    QVERIFY(QFile::link("real/a.qcf", link));

    reports_.write(link, "S", "k", "2");
    QVERIFY(reports_.texts.isEmpty());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(TestFolder::bytes(target), QByteArray("[S]\nk=2\n"));
    // The link stays a link, the target gets the new value, and nothing else appears beside the
    // target.
    QCOMPARE(QDir(folder_->path("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.qcf"});
}

void ProfileValuesTest::write_throughDanglingSymbolicLink_createsTarget()
{
    const QString link = folder_->path("link.qcf");
    // The target does not exist yet, so the write goes through a dangling link.
    QVERIFY(QFile::link("target.qcf", link));

    reports_.write(link, "S", "k", "2");
    QVERIFY(reports_.texts.isEmpty());
    QVERIFY(QFileInfo(link).isSymLink());
    // The created target gets CRLF line ends, like any new file.
    QCOMPARE(TestFolder::bytes(folder_->path("target.qcf")), QByteArray("[S]\r\nk=2\r\n"));
}

void ProfileValuesTest::write_notAProfile_data()
{
    // OversizedFile appears only here, among the writes, and must be refused without memory growth
    // or change.
    ardenza::testing::addKindRows({NotAProfile::Fifo, NotAProfile::CharacterDevice, NotAProfile::Socket,
                                   NotAProfile::LinkToDevice, NotAProfile::OversizedFile});
}

void ProfileValuesTest::write_notAProfile()
{
    QFETCH(NotAProfile, kind);

    const PlacedThing thing(*folder_, kind);
    if (!thing.skipReason().isEmpty())
        QSKIP(qPrintable(thing.skipReason()));
    reports_.write(thing.path(), "S", "k", "2");
    QVERIFY(thing.memoryStayedFlat());
    QVERIFY(thing.leftAlone());
    QCOMPARE(reports_.texts, QStringList{NotStored});
}

void ProfileValuesTest::write_keepsOwnerAndGroup()
{
    // Giving a file to other ids needs root, so the test skips for other users.
    if (geteuid() != 0)
        QSKIP("only root may give a file to someone else");
    const QString path = folder_->write("a.qcf", "[S]\nk=1\n");
    QCOMPARE(::chown(QFile::encodeName(path).constData(), 4242, 4343), 0);
    reports_.write(path, "S", "k", "2");
    QVERIFY(reports_.texts.isEmpty());
    QCOMPARE(TestFolder::bytes(path), QByteArray("[S]\nk=2\n"));
    QCOMPARE(ardenza::testing::stateOf(path).owner, uid_t(4242));
    // Owner and group must survive the replacement of the file.
    QCOMPARE(ardenza::testing::stateOf(path).group, gid_t(4343));
}

// A user who may not keep the file's group still saves; the file then takes
// the user's own group, as a file of their making would.
void ProfileValuesTest::write_asOtherUser_groupNotTheirs_stillWritten()
{
    if (geteuid() != 0)
        QSKIP("needs root to act as another user");
    const uid_t user = 4242;
    const gid_t group = 4343;
    QDir(folder_->path("")).mkdir("shared");
    // The test folder lets others only pass through, while shared lets others read, write and
    // enter, so the child reaches the file only by its path.
    QVERIFY(QFile::setPermissions(folder_->path(""), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner | QFileDevice::ExeOther));
    QVERIFY(QFile::setPermissions(folder_->path("shared"),
                                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    const QString path = folder_->write("shared/a.qcf", "[S]\nk=1\n");
    // The file belongs to the user, but its group is one the user is not in.
    QCOMPARE(::chown(QFile::encodeName(path).constData(), user, 0), 0);

    const pid_t child = ::fork();
    if (child == 0) {
        // Supplementary groups go first and the group id before the user id, since after setuid
        // the process may no longer change them; 100 marks a failed switch.
        if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
            ::_exit(100);
        const QList<bool> stored = ProfileValues::writeProfileValues(path, {{"S", "k", "2"}});
        ::_exit(int(stored.count(false)));
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0); // no warning
    QCOMPARE(TestFolder::bytes(path), QByteArray("[S]\nk=2\n"));
    QCOMPARE(ardenza::testing::stateOf(path).owner, user);
    // The replaced file belongs to the user and takes the user's own group.
    QCOMPARE(ardenza::testing::stateOf(path).group, group);
}

// Each replace renames a temporary file of its own name over the file: the
// moves away from those names keep the moves to the file's name apart.
void ProfileValuesTest::writeValues_replacesTheFileOnce()
{
    const QString path = folder_->write("a.qcf", "[S]\r\na=0\r\n");
    // Watches the folder for renames away from and into names within it.
    const ardenza::testing::EventWatch renames(folder_->path(""), IN_MOVED_FROM | IN_MOVED_TO);
    reports_.writeAll(path, {{"S", "a", "1"}, {"S", "b", "2"}, {"T", "c", "3"}});
    QVERIFY(reports_.texts.isEmpty());
    // Three values, including one in a new section, are stored with a single rename onto the file.
    QCOMPARE(renames.events(IN_MOVED_TO), 1);
    QCOMPARE(TestFolder::bytes(path), QByteArray("[S]\r\na=1\r\nb=2\r\n[T]\r\nc=3\r\n"));
    QCOMPARE(folder_->entries(), QStringList{"a.qcf"});
}

void ProfileValuesTest::writeValues_lineBreakInOneValue_othersStored()
{
    const QString path = folder_->path("a.qcf");
    reports_.writeAll(path, {{"S", "a", "1"}, {"S", "b", "2\n[T]"}, {"S", "c", "3"}});
    QCOMPARE(reports_.texts, QStringList{NotStored});
    // The value with a line break is refused alone; the other two are stored in a new file.
    QCOMPARE(TestFolder::bytes(path), QByteArray("[S]\r\na=1\r\nc=3\r\n"));
}

// A value refused on its own still counts once: one warning per value, not more.
void ProfileValuesTest::writeValues_cannotWrite_oneWarningPerValue()
{
    const QList<ProfileEntry> entries{{"S", "a", "1"}, {"S", "b", "2\n"}, {"S", "c", "3"}};
    reports_.writeAll(folder_->path("missing/a.qcf"), entries);
    // The folder does not exist, so all three fail; the value with a line break still gives one
    // text, not two.
    QCOMPARE(reports_.texts, QStringList(entries.size(), NotStored));
    QVERIFY(folder_->entries().isEmpty());
}

// Builds a main without a GUI; the moc include is needed because the Q_OBJECT class is declared in
// this source file.
QTEST_GUILESS_MAIN(ProfileValuesTest)
#include "test_profile_values.moc"

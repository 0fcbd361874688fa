/*
 * Checks that killing a saving process never leaves the profile file with keys from two different
 * saves. Each of ten rounds writes a file holding only an unrelated section. It then saves
 * generation 0 through ConfigFileCommands, with a scripted file dialog, and confirms the exact
 * bytes. Next it starts the PROFILE_SAVE_LOOP program on that path, kills it after a random 1 to
 * 49 milliseconds, and checks that the file still equals one whole save of a single generation.
 * savedFile builds the expected bytes for a generation, and isOneWholeSave reads the generation
 * back from para_00 and compares against savedFile.
 */
#include "panels/ConfigFileCommands.h"
#include "support/SaveGenerations.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFolder.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace ardenza;
using namespace ardenza::profile;
using ardenza::testing::TestFolder;

namespace {

// Every expected file starts with this section, so a save must keep these lines ahead of the
// profile's sections.
const QByteArray OtherLines("[Mine]\r\nnote=keep\r\n");

// The file as one whole Save of `generation` leaves it.
QByteArray savedFile(int generation)
{
    QByteArray bytes = OtherLines;
    QString section;
    // A section header is written each time the section changes, so the expected text assumes
    // profileKeys lists the keys of each section together.
    for (const registers::ProfileKey& key : registers::profileKeys()) {
        if (key.section != section) {
            section = key.section;
            bytes += '[' + section.toUtf8() + "]\r\n";
        }
        bytes += key.key.toUtf8() + '=' + testing::generationValue(key.registerIndex, generation).toUtf8() +
                 "\r\n";
    }
    return bytes;
}

// A Save applies all thirteen keys or none: the file must be one generation
// throughout, never keys of one Save beside keys of the next.
bool isOneWholeSave(const QByteArray& bytes)
{
    // The offset of 8 skips the "para_00=" prefix, and the value runs up to the CR. For
    // "para_00=3\r\n", generation is 3, and the whole file must then equal savedFile(3).
    const qsizetype valueAt = bytes.indexOf("para_00=") + 8;
    const int generation = bytes.mid(valueAt, bytes.indexOf('\r', valueAt) - valueAt).toInt();
    return bytes == savedFile(generation);
}

} // namespace

class KilledSaveTest : public QObject {
    Q_OBJECT
private slots:
    void killedDuringSave_fileHoldsOneWholeSave();
};

void KilledSaveTest::killedDuringSave_fileHoldsOneWholeSave()
{
    for (int round = 0; round < 10; ++round) {
        const TestFolder folder;
        const QString path = folder.write("a.qcf", OtherLines);
        testing::FakePanelEditors editors;
        testing::ScriptedDialogs dialogs;
        testing::showGeneration(editors, 0);
        dialogs.fileNames.enqueue(path);
        panels::ConfigFileCommands(editors, dialogs).saveToFile();
        QCOMPARE(TestFolder::bytes(path), savedFile(0));

        QProcess saver;
        QSignalSpy finished(&saver, &QProcess::finished);
        saver.start(QStringLiteral(PROFILE_SAVE_LOOP), {path});
        // The kill is timed from the saver's first output, so it comes after the saver has started
        // running.
        QVERIFY(saver.waitForReadyRead(30000));
        QTimer::singleShot(QRandomGenerator::global()->bounded(1, 50), &saver, &QProcess::kill);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        // CrashExit shows that the kill ended the saver, rather than the saver exiting on its own.
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);

        const QByteArray bytes = TestFolder::bytes(path);
        QVERIFY2(isOneWholeSave(bytes), bytes.constData());
    }
}

QTEST_GUILESS_MAIN(KilledSaveTest)
#include "test_killed_save.moc"

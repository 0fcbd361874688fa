#include "ConfigFileCommands.h"
#include "ProfileTestFolder.h"
#include "SaveGenerations.h"
#include "ScriptedDialogs.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace ardenza;
using ardenza::testing::ProfileTestFolder;

namespace {

const QByteArray OtherLines("[Mine]\r\nnote=keep\r\n");

// The file after the first `written` keys of `generation` replaced those of
// the generation before.
QByteArray fileBetween(int generation, int written)
{
    QByteArray bytes = OtherLines;
    QString section;
    for (int order = 0; order < PanelCount; ++order) {
        const ConfigFileKey& key = configFileKeys()[order];
        if (key.section != section) {
            section = key.section;
            bytes += '[' + section.toUtf8() + "]\r\n";
        }
        const int keyGeneration = order < written ? generation : generation - 1;
        bytes +=
            key.key.toUtf8() + '=' + testing::generationValue(key.panel, keyGeneration).toUtf8() + "\r\n";
    }
    return bytes;
}

bool isOldOrNewValueOfEveryKey(const QByteArray& bytes)
{
    const qsizetype valueAt = bytes.indexOf("para_00=") + 8;
    const int generation = bytes.mid(valueAt, bytes.indexOf('\r', valueAt) - valueAt).toInt();
    for (int written = 1; written <= PanelCount; ++written) {
        if (bytes == fileBetween(generation, written))
            return true;
    }
    return false;
}

} // namespace

class TestKilledSave : public QObject {
    Q_OBJECT
private slots:
    void killedDuringSave_fileHoldsOldOrNewValues();
};

void TestKilledSave::killedDuringSave_fileHoldsOldOrNewValues()
{
    for (int round = 0; round < 10; ++round) {
        const ProfileTestFolder folder;
        const QString path = folder.write("a.qcf", OtherLines);
        testing::FakePanelEditors editors;
        testing::ScriptedDialogs dialogs;
        testing::showGeneration(editors, 0);
        dialogs.fileNames.enqueue(path);
        ConfigFileCommands(editors, dialogs).saveToFile();
        QCOMPARE(ProfileTestFolder::bytes(path), fileBetween(0, PanelCount));

        QProcess saver;
        QSignalSpy finished(&saver, &QProcess::finished);
        saver.start(QStringLiteral(PROFILE_SAVE_LOOP), {path});
        QVERIFY(saver.waitForReadyRead(30000));
        QTimer::singleShot(QRandomGenerator::global()->bounded(1, 50), &saver, &QProcess::kill);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);

        const QByteArray bytes = ProfileTestFolder::bytes(path);
        QVERIFY2(isOldOrNewValueOfEveryKey(bytes), bytes.constData());
    }
}

QTEST_GUILESS_MAIN(TestKilledSave)
#include "test_killed_save.moc"

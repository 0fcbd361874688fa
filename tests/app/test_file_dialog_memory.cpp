// The window's file dialogs through Qt's own dialog, driven by its public
// calls: where the second dialog of a run starts after the first ended so.
#include "app/QtUserDialogs.h"
#include "support/TestFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include <functional>

using ardenza::app::QtUserDialogs;
using ardenza::panels::FileDialogMode;
using ardenza::testing::TestFolder;

namespace {

const QString Filter = QStringLiteral("Quenmark Config File (*.qcf)");

// Shows a dialog and hands it to `answer` once it is up; what the dialog yielded.
std::optional<QString> chooseWith(QtUserDialogs& dialogs, FileDialogMode mode,
                                  const std::function<void(QFileDialog&)>& answer)
{
    QTimer::singleShot(0, [&answer] {
        auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!open)
            qFatal("no file dialog came up");
        answer(*open);
    });
    return dialogs.chooseFile({.mode = mode, .filter = Filter});
}

} // namespace

class FileDialogMemoryTest : public QObject {
    Q_OBJECT
private slots:
    void secondDialogStartsWhereTheFirstEnded_data();
    void secondDialogStartsWhereTheFirstEnded();
};

// clang-format off
void FileDialogMemoryTest::secondDialogStartsWhereTheFirstEnded_data()
{
    QTest::addColumn<FileDialogMode>("firstMode");
    QTest::addColumn<QString>("firstFolder"); // where the user goes, in the test's folder
    QTest::addColumn<QString>("firstName");   // the name then typed, if any
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<FileDialogMode>("secondMode");
    QTest::addColumn<QString>("shownFolder");
    QTest::addColumn<QString>("shownSelection"); // the name shown, or the folder without one

    QTest::newRow("saved in another folder, then Save") << FileDialogMode::Save << "sub" << "a.qcf" << true
        << FileDialogMode::Save << "sub" << "sub/a.qcf";
    QTest::newRow("saved in another folder, then Load") << FileDialogMode::Save << "sub" << "a.qcf" << true
        << FileDialogMode::Open << "sub" << "sub/a.qcf";
    QTest::newRow("loaded, then Save") << FileDialogMode::Open << "sub" << "b.qcf" << true
        << FileDialogMode::Save << "sub" << "sub/b.qcf";
    QTest::newRow("saved under another suffix, shown as typed") << FileDialogMode::Save << "sub" << "a.bak"
        << true << FileDialogMode::Save << "sub" << "sub/a.bak";
    QTest::newRow("cancelled with a name typed") << FileDialogMode::Save << "sub" << "typed.qcf" << false
        << FileDialogMode::Open << "sub" << "sub/typed.qcf";
    QTest::newRow("cancelled in another folder, no name") << FileDialogMode::Open << "sub" << "" << false
        << FileDialogMode::Save << "sub" << "sub";
}
// clang-format on

void FileDialogMemoryTest::secondDialogStartsWhereTheFirstEnded()
{
    QFETCH(FileDialogMode, firstMode);
    QFETCH(QString, firstFolder);
    QFETCH(QString, firstName);
    QFETCH(bool, accepted);
    QFETCH(FileDialogMode, secondMode);
    QFETCH(QString, shownFolder);
    QFETCH(QString, shownSelection);

    const TestFolder folder;
    QVERIFY(QDir(folder.path("")).mkdir(firstFolder));
    const QString base = QFileInfo(folder.path("")).canonicalFilePath() + u'/';
    QWidget window;
    QtUserDialogs dialogs;
    dialogs.setParentWindow(&window);

    const std::optional<QString> first = chooseWith(dialogs, firstMode, [&](QFileDialog& dialog) {
        dialog.setDirectory(base + firstFolder);
        if (!firstName.isEmpty())
            dialog.selectFile(base + firstFolder + u'/' + firstName);
        // As the dialog's own button would: QFileDialog's accept() checks the name first.
        QDialog& asDialog = dialog;
        accepted ? asDialog.accept() : asDialog.reject();
    });
    QCOMPARE(first, accepted ? std::optional(base + firstFolder + u'/' + firstName) : std::nullopt);

    QString folderShown;
    QStringList selectionShown;
    chooseWith(dialogs, secondMode, [&](QFileDialog& dialog) {
        folderShown = dialog.directory().canonicalPath();
        selectionShown = dialog.selectedFiles();
        dialog.reject();
    });
    QCOMPARE(folderShown, base + shownFolder);
    QCOMPARE(selectionShown, QStringList{base + shownSelection});
}

QTEST_MAIN(FileDialogMemoryTest)
#include "test_file_dialog_memory.moc"

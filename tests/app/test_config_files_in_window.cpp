/*
 * Saves every editor of the window to a config file, then loads the file into a fresh window. File
 * names come from the queue in ScriptedDialogs, and any message the window would show lands in its
 * messages, so an empty list means no error was reported. The test checks the exact bytes written,
 * and checks that the fresh window differs from the saved state before loading and matches it
 * after. Afterwards each register panel's read label must still say Unknown and every button must
 * be enabled.
 */
#include "app/ArdenzaApp.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFolder.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using ardenza::app::ArdenzaApp;
using ardenza::registers::RegisterCount;
using ardenza::testing::ScriptedDialogs;
using ardenza::testing::TestFolder;

namespace {

// Stops the whole run through qFatal instead of returning null, so a renamed control fails at once
// rather than being dereferenced.
template <typename T> T* control(ArdenzaApp& app, const QString& name)
{
    auto* found = app.window().findChild<T*>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

struct WindowEditors {
    QStringList fields; // Text_0..Text_4
    QList<int> options; // checked button of Option1..Option5
    QList<int> lists;   // CMB_POWER, CMB_MODE, CMB_MBAUD

    bool operator==(const WindowEditors&) const = default;
};

const QStringList optionSets{"Option1", "Option2", "Option3", "Option4", "Option5"};
const QStringList listNames{"CMB_POWER", "CMB_MODE", "CMB_MBAUD"};

WindowEditors editorsOf(ArdenzaApp& app)
{
    WindowEditors editors;
    for (int field = 0; field < 5; ++field)
        editors.fields.append(control<QLineEdit>(app, QStringLiteral("Text_%1").arg(field))->text());
    for (const QString& set : optionSets) {
        // Looks only at buttons _0 to _2 of each set and skips any that is missing. The value
        // stays -1 when none of them is checked.
        int checked = -1;
        for (int option = 0; option < 3; ++option) {
            auto* button =
                app.window().findChild<QRadioButton*>(QStringLiteral("%1_%2").arg(set).arg(option));
            if (button && button->isChecked())
                checked = option;
        }
        editors.options.append(checked);
    }
    for (const QString& name : listNames)
        editors.lists.append(control<QComboBox>(app, name)->currentIndex());
    return editors;
}

void show(ArdenzaApp& app)
{
    app.window().show();
    // A failing QVERIFY returns only from this helper, though the failure is still recorded
    // against the test.
    QVERIFY(QTest::qWaitForWindowActive(&app.window()));
}

} // namespace

class ConfigFilesInWindowTest : public QObject {
    Q_OBJECT
private slots:
    void saveThenLoad_bringsEveryEditorBack();
};

void ConfigFilesInWindowTest::saveThenLoad_bringsEveryEditorBack()
{
    const TestFolder folder;
    const QString path = folder.path("window.qcf");

    ScriptedDialogs dialogs;
    ArdenzaApp saving(dialogs);
    show(saving);
    const QStringList texts{"3", "4", "200", "32", "7"};
    for (int field = 0; field < 5; ++field)
        control<QLineEdit>(saving, QStringLiteral("Text_%1").arg(field))->setText(texts[field]);
    // The sets end as Option1 at 2, Option3 at 1 and the rest at 0.
    control<QRadioButton>(saving, "Option1_2")->setChecked(true);
    for (const QString& set : optionSets.mid(1))
        control<QRadioButton>(saving, set + "_0")->setChecked(true);
    control<QRadioButton>(saving, "Option3_1")->setChecked(true);
    control<QComboBox>(saving, "CMB_POWER")->setCurrentIndex(6);
    control<QComboBox>(saving, "CMB_MODE")->setCurrentIndex(1);
    control<QComboBox>(saving, "CMB_MBAUD")->setCurrentIndex(7);
    const WindowEditors saved = editorsOf(saving);

    dialogs.fileNames.enqueue(path);
    QTest::mouseClick(control<QPushButton>(saving, "Command3"), Qt::LeftButton);
    QVERIFY(dialogs.messages.isEmpty());
    // The file uses CRLF line ends and three sections, and keys follow their parameter numbers,
    // not the editors' order. For example, Text_4's 7 is written as para_06, ahead of Text_3's 32
    // as para_09.
    QCOMPARE(TestFolder::bytes(path),
             QByteArray("[VALUES]\r\npara_00=3\r\npara_01=4\r\npara_05=200\r\npara_06=7\r\npara_09=32\r\n"
                        "[OPTIONS]\r\npara_08=1\r\npara_0A=0\r\npara_0B=0\r\npara_0D=2\r\npara_0E=0\r\n"
                        "[DROPDOWN]\r\npara_02=6\r\npara_03=7\r\npara_04=1\r\n"));

    ArdenzaApp loading(dialogs);
    show(loading);
    // A fresh window must start different from the saved state, or matching after the load would
    // prove nothing.
    QVERIFY(editorsOf(loading) != saved);
    dialogs.fileNames.enqueue(path);
    QTest::mouseClick(control<QPushButton>(loading, "Command4"), Qt::LeftButton);
    QVERIFY(dialogs.messages.isEmpty());
    // Each part is compared on its own, so a failure shows which kind of editor differs.
    QCOMPARE(editorsOf(loading).fields, saved.fields);
    QCOMPARE(editorsOf(loading).options, saved.options);
    QCOMPARE(editorsOf(loading).lists, saved.lists);

    // Loading sets editors only and reads no register, so every panel's read label keeps Unknown.
    for (int panel = 0; panel < RegisterCount; ++panel)
        QCOMPARE(control<QLabel>(loading, QStringLiteral("Label_Read_%1").arg(panel))->text(),
                 QStringLiteral("Unknown"));
    // On failure the message names the disabled button.
    for (QPushButton* button : loading.window().findChildren<QPushButton*>())
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
}

QTEST_MAIN(ConfigFilesInWindowTest)
#include "test_config_files_in_window.moc"

/*
 * Checks that ConfigFileCommands saves the thirteen editor values of FakePanelEditors to a .qcf
 * file and loads them back, with ScriptedDialogs standing in for every dialog. Before each save or
 * load, a file name is queued in the dialogs. Questions are answered from a second queue, and
 * every message box is recorded so tests can compare texts, titles, icons and buttons. init gives
 * each test a fresh temporary folder, fresh dialogs and fresh editors. The save() and load()
 * helpers build a new ConfigFileCommands for every call, so no state is carried between calls
 * except what is in the files.
 */
#include "panels/ConfigFileCommands.h"
#include "registers/ProfileKeys.h"
#include "support/FakePanelEditors.h"
#include "support/NotAProfile.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFolder.h"

#include <QTest>

using namespace ardenza;
using namespace ardenza::panels;
using ardenza::testing::FakePanelEditors;
using ardenza::testing::NotAProfile;
using ardenza::testing::PlacedThing;
using ardenza::testing::ScriptedDialogs;
using ardenza::testing::TestFolder;

// Registering std::optional<int> lets load_singleValue_data carry it through addColumn and QFETCH.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

const QString ReadFailed = QStringLiteral("Fehler beim Lesen der INI-Datei");
const QString WriteFailed = QStringLiteral("Fehler beim Schreiben der INI-Datei");

// Every editor away from its start-up state, each numeric field different.
FakePanelEditors editedEditors()
{
    FakePanelEditors editors;
    // Only the fields of numeric panels 0 to 4 and the selections of panels 5 to 12 are saved. For
    // example, field 3 holds "40" and is written as para_09=40, because the key table maps para_09
    // to panel 3.
    editors.fields = {"1", "2", "30", "40", "5", "", "", "", "", "", "", "", ""};
    editors.selections = {0, 0, 0, 0, 0, 2, 0, 1, 0, 1, 7, 1, 5};
    return editors;
}

// What Save writes for editedEditors().
const QByteArray
    editedValues("[VALUES]\r\npara_00=1\r\npara_01=2\r\npara_05=30\r\npara_06=5\r\npara_09=40\r\n"
                 "[OPTIONS]\r\npara_08=1\r\npara_0A=0\r\npara_0B=1\r\npara_0D=2\r\npara_0E=0\r\n"
                 "[DROPDOWN]\r\npara_02=7\r\npara_03=5\r\npara_04=1\r\n");

QString missingKey(const QString& key)
{
    // For example, missingKey("para_08") gives ReadFailed followed by " >para_08<".
    return ReadFailed + QStringLiteral(" >") + key + u'<';
}

} // namespace

class ConfigFileCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void keyTable_data();
    void keyTable();

    void save_newFile_exactBytes();
    void save_savedValueForms_data();
    void save_savedValueForms();
    void save_nameWithoutExtension_usedAsTyped();
    void save_existingFile_answeredYes_keepsOtherLines();
    void save_existingFile_answeredNo_fileUntouched();
    void save_unwritableFolder_thirteenWarnings_data();
    void save_unwritableFolder_thirteenWarnings();
    void save_notAProfile_thirteenWarnings_data();
    void save_notAProfile_thirteenWarnings();
    void save_emptyGroupId_loadsBackEmptyWithWarning();

    void load_roundTrip_restoresEveryEditor();
    void load_missingFile_errorBox_data();
    void load_missingFile_errorBox();
    void load_fiveMebibyteField_roundTrip_readAs99WithoutWarning();
    void load_largeSparseFile_readsItsKeys();
    void load_withoutOptionsSection_fiveWarningsInOrder();
    void load_singleValue_data();
    void load_singleValue();

    void cancelledOrEmptyDialog_doesNothing_data();
    void cancelledOrEmptyDialog_doesNothing();
    void fileDialog_modeAndFilter();

private:
    void save(const QString& path);
    void load(const QString& path);

    std::unique_ptr<TestFolder> folder_;
    ScriptedDialogs dialogs_;
    FakePanelEditors editors_;
};

void ConfigFileCommandsTest::init()
{
    folder_ = std::make_unique<TestFolder>();
    dialogs_ = ScriptedDialogs();
    editors_ = FakePanelEditors();
}

void ConfigFileCommandsTest::save(const QString& path)
{
    dialogs_.fileNames.enqueue(path);
    ConfigFileCommands(editors_, dialogs_).saveToFile();
}

void ConfigFileCommandsTest::load(const QString& path)
{
    dialogs_.fileNames.enqueue(path);
    ConfigFileCommands(editors_, dialogs_).loadFromFile();
}

// Files written by earlier versions rely on these names in this order.
// clang-format off
void ConfigFileCommandsTest::keyTable_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("panel");

    // Row order here must equal the order of profileKeys(), and panel is the registerIndex each
    // key is tied to.
    const struct {
        const char* section;
        const char* key;
        int panel;
    } expected[] = {
        {"VALUES", "para_00", 0},    {"VALUES", "para_01", 1},    {"VALUES", "para_05", 2},
        {"VALUES", "para_06", 4},    {"VALUES", "para_09", 3},    {"OPTIONS", "para_08", 7},
        {"OPTIONS", "para_0A", 6},   {"OPTIONS", "para_0B", 9},   {"OPTIONS", "para_0D", 5},
        {"OPTIONS", "para_0E", 8},   {"DROPDOWN", "para_02", 10}, {"DROPDOWN", "para_03", 12},
        {"DROPDOWN", "para_04", 11},
    };
    int order = 0;
    for (const auto& row : expected) {
        // Row names count from 1 ("1 para_00"), while the order column is the 0-based index into
        // profileKeys().
        QTest::addRow("%d %s", order + 1, row.key) << order << row.section << row.key << row.panel;
        ++order;
    }
}
// clang-format on

void ConfigFileCommandsTest::keyTable()
{
    QFETCH(int, order);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(int, panel);

    const registers::ProfileKey& entry = registers::profileKeys().at(std::size_t(order));
    QCOMPARE(entry.section, section);
    QCOMPARE(entry.key, key);
    QCOMPARE(entry.registerIndex, panel);
}

void ConfigFileCommandsTest::save_newFile_exactBytes()
{
    editors_ = editedEditors();
    const QString path = folder_->path("new.qcf");
    save(path);
    QCOMPARE(TestFolder::bytes(path), editedValues);
    QVERIFY(dialogs_.messages.isEmpty());
    // Saving must leave every editor exactly as it was.
    QVERIFY(editors_ == editedEditors());
}

// clang-format off
void ConfigFileCommandsTest::save_savedValueForms_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("selection");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // Numeric fields are written verbatim, blanks and letters included. An option group with no
    // button checked writes 0. A list writes its position, and writes -1 when no item is chosen.
    QTest::newRow("field text as it stands") << 2 << 0 << " 0300x" << "para_05" << " 0300x";
    QTest::newRow("empty field") << 4 << 0 << "" << "para_06" << "";
    QTest::newRow("option button 1") << 6 << 1 << "" << "para_0A" << "1";
    QTest::newRow("no option button") << 7 << -1 << "" << "para_08" << "0";
    QTest::newRow("sleep mode button 2") << 5 << 2 << "" << "para_0D" << "2";
    QTest::newRow("list position, not the register value") << 11 << 0 << "" << "para_04" << "0";
    QTest::newRow("no list item") << 10 << -1 << "" << "para_02" << "-1";
}
// clang-format on

void ConfigFileCommandsTest::save_savedValueForms()
{
    QFETCH(int, panel);
    QFETCH(int, selection);
    QFETCH(QString, field);
    QFETCH(QString, key);
    QFETCH(QString, value);

    // Each panel has only one kind of editor, so a row sets either its field or its selection,
    // never both.
    if (registers::registerEntry(panel).kind == registers::EditorKind::Numeric)
        editors_.fields[panel] = field;
    else
        editors_.selections[panel] = selection;
    const QString path = folder_->path("a.qcf");
    save(path);
    // The leading line feed ties the match to the start of a line, so the key cannot match inside
    // another line.
    const QByteArray line = '\n' + key.toUtf8() + '=' + value.toUtf8() + "\r\n";
    QVERIFY2(TestFolder::bytes(path).contains(line), TestFolder::bytes(path).constData());
}

void ConfigFileCommandsTest::save_nameWithoutExtension_usedAsTyped()
{
    save(folder_->path("settings"));
    // No extension is added: the folder holds exactly the name that was typed.
    QCOMPARE(folder_->entries(), QStringList{"settings"});
}

void ConfigFileCommandsTest::save_existingFile_answeredYes_keepsOtherLines()
{
    editors_ = editedEditors();
    // This file already has a comment, a key of its own and an [Extra] section with a key named
    // like one of [VALUES]. After the save, para_00 is replaced in place and the missing [VALUES]
    // keys follow the section's last key, before the blank line. [Extra] stays untouched, and
    // [OPTIONS] and [DROPDOWN] are appended at the end.
    const QString path = folder_->write("a.qcf", "; my notes\r\n[VALUES]\r\npara_00=9\r\nmine=1\r\n\r\n"
                                                 "[Extra]\r\npara_01=keep\r\n");
    dialogs_.answers.enqueue(MessageAnswer::Yes);
    save(path);

    QCOMPARE(dialogs_.messages.size(), 1);
    const MessageRequest& question = dialogs_.messages.first();
    QCOMPARE(question.text, QStringLiteral("File exist, overwrite?"));
    QCOMPARE(question.title, QStringLiteral("File exist!"));
    QCOMPARE(question.icon, MessageIcon::Information);
    QCOMPARE(question.buttons, MessageButtons::YesNo);
    QCOMPARE(question.defaultAnswer, MessageAnswer::Yes);
    QCOMPARE(
        TestFolder::bytes(path),
        QByteArray("; my notes\r\n[VALUES]\r\npara_00=1\r\nmine=1\r\npara_01=2\r\npara_05=30\r\npara_06=5\r\n"
                   "para_09=40\r\n\r\n[Extra]\r\npara_01=keep\r\n"
                   "[OPTIONS]\r\npara_08=1\r\npara_0A=0\r\npara_0B=1\r\npara_0D=2\r\npara_0E=0\r\n"
                   "[DROPDOWN]\r\npara_02=7\r\npara_03=5\r\npara_04=1\r\n"));
}

void ConfigFileCommandsTest::save_existingFile_answeredNo_fileUntouched()
{
    editors_ = editedEditors();
    const QByteArray before("[VALUES]\npara_00=9\n");
    const QString path = folder_->write("a.qcf", before);
    // Answering No writes nothing and creates no other file in the folder.
    dialogs_.answers.enqueue(MessageAnswer::No);
    save(path);
    QCOMPARE(dialogs_.messageTexts(), QStringList{"File exist, overwrite?"});
    QCOMPARE(TestFolder::bytes(path), before);
    QCOMPARE(folder_->entries(), QStringList{"a.qcf"});
}

// Root passes every permission check, so these are places nobody can write.
// clang-format off
void ConfigFileCommandsTest::save_unwritableFolder_thirteenWarnings_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("folder that does not exist") << "missing/a.qcf";
    QTest::newRow("below a plain file") << "plain/a.qcf";
    QTest::newRow("a file system that takes no files") << "/proc/ardenza-test.qcf";
}
// clang-format on

void ConfigFileCommandsTest::save_unwritableFolder_thirteenWarnings()
{
    QFETCH(QString, name);

    // Every row creates "plain", so the "below a plain file" row has a file to sit under, and the
    // entries check proves nothing else appeared.
    folder_->write("plain", "x");
    const QString path = name.startsWith('/') ? name : folder_->path(name);
    save(path);
    // A failed save gives one warning per key, RegisterCount in all, each with the same title,
    // icon and button.
    QCOMPARE(dialogs_.messageTexts(), QStringList(registers::RegisterCount, WriteFailed));
    for (const ardenza::panels::MessageRequest& warning : std::as_const(dialogs_.messages)) {
        QCOMPARE(warning.title, QStringLiteral("Achtung"));
        QCOMPARE(warning.icon, MessageIcon::Warning);
        QCOMPARE(warning.buttons, ardenza::panels::MessageButtons::Ok);
    }
    QCOMPARE(folder_->entries(), QStringList{"plain"});
    QVERIFY(!QFileInfo::exists(path));
}

// Only a regular file is asked about, here answered Yes: anything else is no
// file to overwrite, and the write refuses it like any place that cannot be
// written.
void ConfigFileCommandsTest::save_notAProfile_thirteenWarnings_data()
{
    ardenza::testing::addKindRows({NotAProfile::Folder, NotAProfile::Fifo, NotAProfile::CharacterDevice,
                                   NotAProfile::Socket, NotAProfile::LinkToDevice,
                                   NotAProfile::OversizedFile});
}

void ConfigFileCommandsTest::save_notAProfile_thirteenWarnings()
{
    QFETCH(NotAProfile, kind);

    const PlacedThing thing(*folder_, kind);
    // A kind that cannot be placed in this environment gives a non-empty skip reason, and the row
    // is skipped.
    if (!thing.skipReason().isEmpty())
        QSKIP(qPrintable(thing.skipReason()));
    editors_ = editedEditors();
    save(thing.path());
    QVERIFY(thing.memoryStayedFlat());
    QVERIFY(thing.leftAlone());
    const QStringList question =
        kind == NotAProfile::OversizedFile ? QStringList{"File exist, overwrite?"} : QStringList();
    QCOMPARE(dialogs_.messageTexts(), question + QStringList(registers::RegisterCount, WriteFailed));
}

void ConfigFileCommandsTest::save_emptyGroupId_loadsBackEmptyWithWarning()
{
    editors_ = editedEditors();
    // Panel 4 is saved as para_06; clearing it writes an empty value, which loads back empty but
    // with one plain ReadFailed warning, without a key name.
    editors_.fields[4].clear();
    const FakePanelEditors saved = editors_;
    const QString path = folder_->path("a.qcf");
    save(path);
    QVERIFY(TestFolder::bytes(path).contains("\r\npara_06=\r\n"));

    editors_ = FakePanelEditors();
    load(path);
    QCOMPARE(dialogs_.messageTexts(), QStringList{ReadFailed});
    QVERIFY(editors_ == saved);
}

void ConfigFileCommandsTest::load_roundTrip_restoresEveryEditor()
{
    editors_ = editedEditors();
    const QString path = folder_->path("a.qcf");
    save(path);
    editors_ = FakePanelEditors();
    load(path);
    QVERIFY(dialogs_.messages.isEmpty());
    QVERIFY(editors_ == editedEditors());
}

void ConfigFileCommandsTest::load_missingFile_errorBox_data()
{
    ardenza::testing::addKindRows({NotAProfile::Nothing, NotAProfile::Folder, NotAProfile::Fifo,
                                   NotAProfile::CharacterDevice, NotAProfile::Socket,
                                   NotAProfile::LinkToDevice, NotAProfile::SystemZero});
}

void ConfigFileCommandsTest::load_missingFile_errorBox()
{
    QFETCH(NotAProfile, kind);

    const PlacedThing thing(*folder_, kind);
    if (!thing.skipReason().isEmpty())
        QSKIP(qPrintable(thing.skipReason()));
    load(thing.path());
    QVERIFY(thing.memoryStayedFlat());
    QVERIFY(thing.leftAlone());
    QCOMPARE(dialogs_.messages.size(), 1);
    const MessageRequest& box = dialogs_.messages.first();
    QCOMPARE(box.text, QStringLiteral("File does not exist!"));
    QCOMPARE(box.title, QStringLiteral("Error!"));
    QCOMPARE(box.icon, MessageIcon::Error);
    QCOMPARE(box.buttons, MessageButtons::Ok);
    QVERIFY(editors_ == FakePanelEditors());
}

// Save writes a field of any length; Load takes what a value can give of it.
void ConfigFileCommandsTest::load_fiveMebibyteField_roundTrip_readAs99WithoutWarning()
{
    editors_ = editedEditors();
    // Save writes the 5 MiB field whole. Load keeps only the first 99 characters and gives no
    // warning.
    editors_.fields[2] = QString(5 * 1024 * 1024, u'8');
    const QString path = folder_->path("a.qcf");
    save(path);
    QVERIFY(dialogs_.messages.isEmpty());
    QVERIFY(QFileInfo(path).size() > 5 * 1024 * 1024);

    editors_ = FakePanelEditors();
    load(path);
    QVERIFY(dialogs_.messages.isEmpty());
    FakePanelEditors expected = editedEditors();
    expected.fields[2] = QString(99, u'8');
    QVERIFY(editors_ == expected);
}

// The thirteen keys before a hole of 1 GiB: each read stops at its key.
void ConfigFileCommandsTest::load_largeSparseFile_readsItsKeys()
{
    const QString path = folder_->write("a.qcf", editedValues);
    // The file keeps its thirteen keys at the start and is then extended to 1 GiB. The memory
    // watch shows that Load stops reading at each key instead of taking in the whole file.
    QVERIFY(QFile::resize(path, qint64(1) << 30));
    const ardenza::testing::MemoryWatch memory;
    load(path);
    QVERIFY(memory.stayedFlat());
    QVERIFY(dialogs_.messages.isEmpty());
    QVERIFY(editors_ == editedEditors());
}

void ConfigFileCommandsTest::load_withoutOptionsSection_fiveWarningsInOrder()
{
    QByteArray file = editedValues;
    // Cuts everything from the [OPTIONS] header up to the [DROPDOWN] header, so all five option
    // keys are gone.
    file.remove(file.indexOf("[OPTIONS]"), file.indexOf("[DROPDOWN]") - file.indexOf("[OPTIONS]"));
    const QString path = folder_->write("a.qcf", file);
    load(path);

    // One warning per missing key, in key-table order, each naming its key.
    QCOMPARE(dialogs_.messageTexts(),
             (QStringList{missingKey("para_08"), missingKey("para_0A"), missingKey("para_0B"),
                          missingKey("para_0D"), missingKey("para_0E")}));
    FakePanelEditors expected = editedEditors();
    // Panels 5 to 9 are the five [OPTIONS] panels; they keep their start-up selections.
    for (int panel = 5; panel <= 9; ++panel)
        expected.selections[panel] = FakePanelEditors().selections[panel];
    QVERIFY(editors_ == expected);
}

// One key's text changed in an otherwise full file: only its editor tells.
// clang-format off
void ConfigFileCommandsTest::load_singleValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("field"); // numeric panels
    QTest::addColumn<std::optional<int>>("selection"); // other panels; nothing: the editor keeps its state

    // An empty optional means the loaded text is refused silently and the editor keeps its
    // start-up selection.
    const std::optional<int> kept;
    // Fields take any text. Lists take decimal digits, including leading zeros as in "007", and
    // also take -1. Position 7 is accepted in the para_02 list but 8 is not, and signs, fractions,
    // hex and over-long numbers are all refused without a warning.
    QTest::newRow("300 in a field") << "para_05" << "300" << 2 << "300" << std::optional<int>(0);
    QTest::newRow("letters in a field") << "para_00" << "abc" << 0 << "abc" << std::optional<int>(0);
    QTest::newRow("-1 in a list") << "para_02" << "-1" << 10 << "" << std::optional<int>(-1);
    QTest::newRow("leading zeros") << "para_02" << "007" << 10 << "" << std::optional<int>(7);
    QTest::newRow("sleep mode 2") << "para_0D" << "2" << 5 << "" << std::optional<int>(2);
    QTest::newRow("option 5") << "para_0D" << "5" << 5 << "" << kept;
    QTest::newRow("option -1") << "para_0A" << "-1" << 6 << "" << kept;
    QTest::newRow("option 2 of two") << "para_08" << "2" << 7 << "" << kept;
    QTest::newRow("list, not a number") << "para_02" << "abc" << 10 << "" << kept;
    QTest::newRow("list past its end") << "para_02" << "8" << 10 << "" << kept;
    QTest::newRow("list of two past its end") << "para_04" << "2" << 11 << "" << kept;
    QTest::newRow("list below -1") << "para_03" << "-2" << 12 << "" << kept;
    QTest::newRow("plus sign") << "para_03" << "+3" << 12 << "" << kept;
    QTest::newRow("fraction") << "para_03" << "3.0" << 12 << "" << kept;
    QTest::newRow("hexadecimal") << "para_03" << "0x3" << 12 << "" << kept;
    QTest::newRow("minus sign alone") << "para_03" << "-" << 12 << "" << kept;
    QTest::newRow("too large for any number") << "para_03" << "99999999999999999999" << 12 << "" << kept;
    QTest::newRow("digits then text") << "para_0B" << "1x" << 9 << "" << kept;
}
// clang-format on

void ConfigFileCommandsTest::load_singleValue()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, panel);
    QFETCH(QString, field);
    QFETCH(std::optional<int>, selection);

    QByteArray file = editedValues;
    const QByteArray line = key.toUtf8() + '=';
    // Only the value between "key=" and the following CR is replaced; the '=' in the search keeps
    // one key from matching as the prefix of another.
    const qsizetype valueAt = file.indexOf(line) + line.size();
    file.replace(valueAt, file.indexOf('\r', valueAt) - valueAt, value.toUtf8());
    const QString path = folder_->write("a.qcf", file);
    load(path);

    QVERIFY(dialogs_.messages.isEmpty());
    FakePanelEditors expected = editedEditors();
    if (registers::registerEntry(panel).kind == registers::EditorKind::Numeric)
        expected.fields[panel] = field;
    else
        expected.selections[panel] = selection.value_or(FakePanelEditors().selections[panel]);
    // Fields and selections are compared separately, so a failure shows which list differs.
    QCOMPARE(editors_.fields, expected.fields);
    QCOMPARE(editors_.selections, expected.selections);
}

// clang-format off
void ConfigFileCommandsTest::cancelledOrEmptyDialog_doesNothing_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("save, cancelled") << true << true;
    QTest::newRow("save, empty name") << true << false;
    QTest::newRow("load, cancelled") << false << true;
    QTest::newRow("load, empty name") << false << false;
}
// clang-format on

void ConfigFileCommandsTest::cancelledOrEmptyDialog_doesNothing()
{
    QFETCH(bool, saving);
    QFETCH(bool, cancelled);

    editors_ = editedEditors();
    const QString path = folder_->path("a.qcf");
    save(path); // an earlier choice of file must not be reused
    load(path);
    const QByteArray saved = TestFolder::bytes(path);
    editors_ = FakePanelEditors();

    // nullopt stands for a cancelled dialog and an empty string for an empty name; in both cases
    // the call must show nothing, load nothing and write nothing.
    dialogs_.fileNames.enqueue(cancelled ? std::nullopt : std::optional<QString>(QString()));
    ConfigFileCommands commands(editors_, dialogs_);
    saving ? commands.saveToFile() : commands.loadFromFile();
    QVERIFY(dialogs_.messages.isEmpty());
    QVERIFY(editors_ == FakePanelEditors());
    QCOMPARE(TestFolder::bytes(path), saved);
    QCOMPARE(folder_->entries(), QStringList{"a.qcf"});
}

void ConfigFileCommandsTest::fileDialog_modeAndFilter()
{
    ConfigFileCommands commands(editors_, dialogs_);
    commands.saveToFile();
    commands.loadFromFile();
    // One request per command, in call order: save mode first, then open mode, both with the same
    // filter.
    QCOMPARE(dialogs_.fileRequests.size(), 2);
    QCOMPARE(dialogs_.fileRequests[0].mode, FileDialogMode::Save);
    QCOMPARE(dialogs_.fileRequests[1].mode, FileDialogMode::Open);
    for (const FileDialogRequest& request : std::as_const(dialogs_.fileRequests))
        QCOMPARE(request.filter, QStringLiteral("Quenmark Config File (*.qcf)"));
}

QTEST_GUILESS_MAIN(ConfigFileCommandsTest)
#include "test_config_file_commands.moc"

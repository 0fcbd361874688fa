/*
 * Drives the main window's numeric fields Text_0 to Text_4 and their SpinArrows with real key,
 * input-method, clipboard, mouse and focus events. Typed keys and input-method commits are let in
 * only as ASCII digits or editing keys. Pasted or program-set text gets in as it is and is judged
 * when focus leaves the field. Then a number outside the field's range is pulled to the nearer
 * bound. The spin arrows step from whatever the field shows, and locking the command buttons must
 * not move focus through any field.
 */
#include "app/MainWindow.h"
#include "app/SpinArrows.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using ardenza::app::MainWindow;
using ardenza::app::SpinArrows;

namespace {

// Counts focus-in and focus-out events on the objects it filters, without stopping them, so a test
// can show that focus never passed through a field.
class FocusCount : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            ++count;
        // Returning false lets every event go on to its target.
        return false;
    }
};

} // namespace

class NumericFieldsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keyFilterPassesOnlyDigitsAndBackspace_data();
    void keyFilterPassesOnlyDigitsAndBackspace();
    void oneKeyWithSeveralCharacters_data();
    void oneKeyWithSeveralCharacters();
    void editingKeysAndChordsStillWork();
    void inputMethodCommitsEnterOnlyAsDigits_data();
    void inputMethodCommitsEnterOnlyAsDigits();
    void droppedCommitReplacesNothing();
    void focusLossPullsIntoRange_data();
    void focusLossPullsIntoRange();
    void pastedTextMeetsTheRuleAtFocusLoss_data();
    void pastedTextMeetsTheRuleAtFocusLoss();
    void clickingAButtonRunsTheRuleBeforeTheClick();
    void textSetByTheProgramWaitsForTheNextFocusLoss();
    void spinArrowsStopAtTheirBounds_data();
    void spinArrowsStopAtTheirBounds();
    void spinStepsFromWhatTheFieldShows_data();
    void spinStepsFromWhatTheFieldShows();
    void spinWritesOnlyWhenItsValueChanges();
    void lockingTheCommandsMovesNoFieldFocus_data();
    void lockingTheCommandsMovesNoFieldFocus();
    void focusPutIntoAFieldDuringTheLockStaysThere();

private:
    QLineEdit* field(int i) { return window_->findChild<QLineEdit*>(QStringLiteral("Text_%1").arg(i)); }
    SpinArrows* spin(int i) { return window_->findChild<SpinArrows*>(QStringLiteral("UpDown1_%1").arg(i)); }
    // Moves focus to the port list with a tab reason, which is what triggers the field's
    // focus-loss rule. The first check makes a field that never had focus fail the test.
    void leave(QLineEdit* edit)
    {
        QVERIFY(edit->hasFocus());
        window_->findChild<QWidget*>("CMB_COM")->setFocus(Qt::TabFocusReason);
        QVERIFY(!edit->hasFocus());
    }
    void enter(QLineEdit* edit)
    {
        edit->setFocus(Qt::TabFocusReason);
        QVERIFY(edit->hasFocus());
    }
    MainWindow* window_ = nullptr;
};

// Each test function gets a new window, so text and focus from one test do not carry into the
// next.
void NumericFieldsTest::init()
{
    window_ = new MainWindow;
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_));
}

void NumericFieldsTest::cleanup()
{
    delete window_;
}

void NumericFieldsTest::keyFilterPassesOnlyDigitsAndBackspace_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digits") << "0123456789"
                            << "0123456789";
    QTest::newRow("letters") << "aZ"
                             << "";
    QTest::newRow("minus") << "-"
                           << "";
    QTest::newRow("plus") << "+"
                          << "";
    QTest::newRow("point") << "."
                           << "";
    QTest::newRow("comma") << ","
                           << "";
    QTest::newRow("blank") << " "
                           << "";
    // These two characters sit just outside '0' to '9' in ASCII, so they check both ends of the
    // accepted range.
    QTest::newRow("slash, just below the digits") << "/"
                                                  << "";
    QTest::newRow("colon, just above the digits") << ":"
                                                  << "";
    // Non-ASCII letters and symbols are refused as well.
    QTest::newRow("sharp s") << QString(QChar(0xDF)) << "";
    QTest::newRow("euro sign") << QString(QChar(0x20AC)) << "";
    QTest::newRow("tab and carriage return") << "\t\r"
                                             << "";
    // The characters for Ctrl+C, Ctrl+V and Ctrl+X, arriving as plain text with no modifier, are
    // dropped.
    QTest::newRow("chord characters typed alone") << "\x03\x16\x18"
                                                  << "";
    QTest::newRow("Delete's text under X11, alone") << "\x7f"
                                                    << "";
    // Each character is its own key event, so the digits pass one at a time and the rest drop:
    // "1a-2.3 " shows "123".
    QTest::newRow("digits among others") << "1a-2.3 "
                                         << "123";
}

void NumericFieldsTest::keyFilterPassesOnlyDigitsAndBackspace()
{
    QFETCH(QString, typed);
    QLineEdit* edit = field(2);
    enter(edit);
    edit->clear();
    // Key_unknown with text makes the filter judge the key by its text alone.
    for (QChar c : typed)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTEST(edit->text(), "shown");
}

void NumericFieldsTest::oneKeyWithSeveralCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // A key whose text holds several characters is taken whole or not at all; a single non-digit
    // drops the digits with it.
    QTest::newRow("digits") << "12"
                            << "12";
    QTest::newRow("a digit, then a letter") << "1a"
                                            << "";
    QTest::newRow("a letter, then a digit") << "a1"
                                            << "";
    QTest::newRow("a digit and Delete's text") << "1\x7f"
                                               << "";
    // Even Backspace's own character inside a multi-character text edits nothing.
    QTest::newRow("control characters only") << "\b\x7f"
                                             << "";
}

void NumericFieldsTest::oneKeyWithSeveralCharacters()
{
    QFETCH(QString, text);
    QLineEdit* edit = field(2);
    enter(edit);
    edit->clear();
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text, Qt::NoModifier);
    QTEST(edit->text(), "shown");
}

// The filter must leave Backspace, Home, Delete, Enter, Escape and Ctrl shortcuts to QLineEdit.
void NumericFieldsTest::editingKeysAndChordsStillWork()
{
    QLineEdit* edit = field(2);
    enter(edit);
    edit->setText(QStringLiteral("1234"));
    edit->setCursorPosition(4);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("123"));
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->text(), QStringLiteral("23"));
    // Under X11 Delete brings a character: it still only edits.
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Delete, QStringLiteral("\x7f"), Qt::NoModifier);
    QCOMPARE(edit->text(), QStringLiteral("3"));
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_2, QStringLiteral("2"), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_3, QStringLiteral("3"), Qt::NoModifier);
    // After Delete the cursor sits before "3"; typing 2 and 3 gives "233" with the cursor after
    // the new 3, and Backspace removes that 3, leaving "23".
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Backspace, QStringLiteral("\b"), Qt::NoModifier);
    QCOMPARE(edit->text(), QStringLiteral("23"));
    QTest::keyClick(edit, Qt::Key_Return); // Enter and Escape are dropped characters
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(edit->text(), QStringLiteral("23"));

    // Select all, copy, cut, then paste twice: the clipboard's "23" comes back doubled, so the
    // shortcuts pass the filter.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("23"));
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(edit->text(), QString());
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), QStringLiteral("2323"));
}

void NumericFieldsTest::inputMethodCommitsEnterOnlyAsDigits_data()
{
    // Field 0 starts at "1" with the cursor after it, so an accepted commit appears appended.
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a digit") << "7"
                             << "17";
    QTest::newRow("digits") << "123"
                            << "1123";
    // As with keys, a commit containing any non-digit is dropped whole.
    QTest::newRow("a composed letter") << "\u00e9"
                                       << "1";
    QTest::newRow("a digit, then a composed letter") << "2\u00e2"
                                                     << "1";
    QTest::newRow("a composed letter, then a digit") << "\u00e22"
                                                     << "1";
    // Only ASCII 0 to 9 count; the Arabic-Indic and fullwidth digits are refused although Unicode
    // classes them as digits.
    QTest::newRow("a digit of another script") << "\u0663"
                                               << "1";
    QTest::newRow("a fullwidth digit") << "\uff13"
                                       << "1";
    QTest::newRow("Backspace's character") << "\b"
                                           << "1";
    QTest::newRow("a blank") << " "
                             << "1";
}

void NumericFieldsTest::inputMethodCommitsEnterOnlyAsDigits()
{
    QFETCH(QString, commit);
    QLineEdit* edit = field(0);
    enter(edit);
    edit->setText(QStringLiteral("1"));
    // The event carries a commit string and no preedit, as an input method sends when it finishes
    // composing.
    QInputMethodEvent event;
    event.setCommitString(commit);
    QApplication::sendEvent(edit, &event);
    QTEST(edit->text(), "shown");
}

void NumericFieldsTest::droppedCommitReplacesNothing()
{
    QLineEdit* edit = field(0);
    enter(edit);
    edit->setText(QStringLiteral("12"));
    edit->setCursorPosition(1);
    // A preedit of an acute accent starts a composition at the cursor, between 1 and 2.
    QInputMethodEvent composing(QStringLiteral("\u00b4"), {});
    QApplication::sendEvent(edit, &composing);
    // A commit that also replaces the character before the cursor: neither happens.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u00e9"), -1, 1);
    QApplication::sendEvent(edit, &composed);
    QCOMPARE(edit->text(), QStringLiteral("12"));
    // The next digit still lands at the cursor, so the dropped commit left the cursor where it
    // was: "1|2" becomes "152".
    QInputMethodEvent digit;
    digit.setCommitString(QStringLiteral("5"));
    QApplication::sendEvent(edit, &digit);
    QCOMPARE(edit->text(), QStringLiteral("152"));
}

void NumericFieldsTest::focusLossPullsIntoRange_data()
{
    // Fields 0 and 1 run from 0 to 5, field 2 to 255, field 3 to 144 and field 4 to 127. Text in
    // range is kept as typed, leading zeros included, and text above the top becomes the top.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");
    QTest::newRow("0: 9 above 5") << 0 << "9"
                                  << "5";
    QTest::newRow("0: 5 at the maximum") << 0 << "5"
                                         << "5";
    QTest::newRow("0: 6") << 0 << "6"
                          << "5";
    QTest::newRow("1: 003 in range keeps its zeros") << 1 << "003"
                                                     << "003";
    QTest::newRow("1: 0009") << 1 << "0009"
                             << "5";
    QTest::newRow("2: 256") << 2 << "256"
                            << "255";
    QTest::newRow("2: 255") << 2 << "255"
                            << "255";
    // An emptied field becomes 0 in fields 2 and 3, while field 4 leaves it empty.
    QTest::newRow("2: emptied") << 2 << ""
                                << "0";
    QTest::newRow("3: 145") << 3 << "145"
                            << "144";
    QTest::newRow("3: 144") << 3 << "144"
                            << "144";
    QTest::newRow("3: 0 is admitted") << 3 << "0"
                                      << "0";
    // Three hundred sevens are far beyond any integer type, yet still clamp to the top.
    QTest::newRow("3: hundreds of digits") << 3 << QString(300, QLatin1Char('7')) << "144";
    QTest::newRow("3: emptied") << 3 << ""
                                << "0";
    QTest::newRow("4: 128") << 4 << "128"
                            << "127";
    QTest::newRow("4: 127") << 4 << "127"
                            << "127";
    QTest::newRow("4: emptied stays empty") << 4 << ""
                                            << "";
}

void NumericFieldsTest::focusLossPullsIntoRange()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QLineEdit* edit = field(index);
    enter(edit);
    edit->clear();
    // The text goes through the key filter and is checked unchanged before focus loss applies the
    // rule.
    QTest::keyClicks(edit, text);
    QCOMPARE(edit->text(), text);
    leave(edit);
    QTEST(edit->text(), "after");
}

void NumericFieldsTest::pastedTextMeetsTheRuleAtFocusLoss_data()
{
    // Pasting skips the key filter, so any text gets in. At focus loss a number below 0 becomes 0
    // and one above the top becomes the top. A number in range, such as 2.5, and text like "word"
    // or " 4 " stay as pasted.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    QTest::newRow("0: minus seven") << 0 << "-7"
                                    << "0";
    QTest::newRow("0: twelve and a half") << 0 << "12.5"
                                          << "5";
    QTest::newRow("0: two and a half") << 0 << "2.5"
                                       << "2.5";
    QTest::newRow("0: a word") << 0 << "word"
                               << "word";
    QTest::newRow("4: minus one") << 4 << "-1"
                                  << "0";
    QTest::newRow("3: a hundred nines") << 3 << QString(100, QLatin1Char('9')) << "144";
    // A value too small for a double still counts as below 0.
    QTest::newRow("2: too small to hold") << 2 << "-1E400"
                                          << "0";
    QTest::newRow("1: blanks around") << 1 << " 4 "
                                      << " 4 ";
    // Forty thousand characters exceed QLineEdit's default maxLength of 32767, so the paste can
    // only arrive whole if the fields lift that limit.
    QTest::newRow("3: longer than Qt's default limit") << 3 << QString(40000, QLatin1Char('7')) << "144";
    // Zeros in front of an in-range digit leave the text as it is, however long it gets.
    QTest::newRow("0: zeros past that limit")
        << 0 << QString(40000, QLatin1Char('0')) + "3" << QString(40000, QLatin1Char('0')) + "3";
}

void NumericFieldsTest::pastedTextMeetsTheRuleAtFocusLoss()
{
    QFETCH(int, index);
    QFETCH(QString, pasted);
    QLineEdit* edit = field(index);
    enter(edit);
    edit->clear();
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), pasted);
    leave(edit);
    QTEST(edit->text(), "after");
}

// The click takes focus from the field first, so by the time writeClicked fires, the 9 has already
// become 5.
void NumericFieldsTest::clickingAButtonRunsTheRuleBeforeTheClick()
{
    QLineEdit* edit = field(0);
    enter(edit);
    edit->setText(QStringLiteral("9"));
    QString seenAtClick;
    // fieldText is read inside the signal handler, at the moment the click acts.
    connect(window_, &MainWindow::writeClicked, this,
            [&](int panel) { seenAtClick = window_->fieldText(panel); });
    QTest::mouseClick(window_->findChild<QWidget*>("CMD_WRITE_0"), Qt::LeftButton);
    QCOMPARE(seenAtClick, QStringLiteral("5"));
}

void NumericFieldsTest::textSetByTheProgramWaitsForTheNextFocusLoss()
{
    // setFieldText bypasses the rule: 300 stays when focus comes in, and becomes 255 only when
    // focus leaves.
    window_->setFieldText(2, QStringLiteral("300"));
    QCOMPARE(field(2)->text(), QStringLiteral("300"));
    enter(field(2));
    QCOMPARE(field(2)->text(), QStringLiteral("300"));
    leave(field(2));
    QCOMPARE(field(2)->text(), QStringLiteral("255"));
}

void NumericFieldsTest::spinArrowsStopAtTheirBounds_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::newRow("0") << 0 << 0 << 5;
    QTest::newRow("1") << 1 << 0 << 5;
    QTest::newRow("2") << 2 << 0 << 255;
    QTest::newRow("3") << 3 << 0 << 144;
    QTest::newRow("4") << 4 << 0 << 127;
}

void NumericFieldsTest::spinArrowsStopAtTheirBounds()
{
    QFETCH(int, index);
    QFETCH(int, lower);
    QFETCH(int, upper);
    SpinArrows* arrows = spin(index);
    QLineEdit* edit = field(index);
    QVERIFY(arrows);
    int highest = -1;
    // More clicks than reaching the top from 0 needs; the highest value seen must equal upper, so
    // the arrows never overshoot, and the field must end there.
    for (int click = 0; click < upper + 3; ++click) {
        QTest::mouseClick(arrows->upButton(), Qt::LeftButton);
        highest = std::max(highest, edit->text().toInt());
    }
    QCOMPARE(highest, upper);
    QCOMPARE(edit->text(), QString::number(upper));
    // lowest starts above any value the arrows can give, so the first click sets it.
    int lowest = upper + 1;
    for (int click = 0; click < upper + 3; ++click) {
        QTest::mouseClick(arrows->downButton(), Qt::LeftButton);
        lowest = std::min(lowest, edit->text().toInt());
    }
    QCOMPARE(lowest, lower);
    QCOMPARE(edit->text(), QString::number(lower));
}

void NumericFieldsTest::spinStepsFromWhatTheFieldShows_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("after");
    // The step starts from the field's text read as a number. Leading zeros drop and 2.5 rounds to
    // 2 before the step. A word or empty text counts as 0, and a value above the range steps down
    // from the top.
    QTest::newRow("start text 16, up") << 2 << "16" << true << "17";
    QTest::newRow("start text 64, down") << 3 << "64" << false << "63";
    QTest::newRow("leading zeros") << 2 << "007" << true << "8";
    QTest::newRow("half rounds to even first") << 2 << "2.5" << true << "3";
    QTest::newRow("word counts as 0") << 4 << "abc" << true << "1";
    QTest::newRow("empty counts as 0") << 4 << "" << true << "1";
    QTest::newRow("above the range steps down from the top") << 0 << "9" << false << "4";
}

void NumericFieldsTest::spinStepsFromWhatTheFieldShows()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(bool, up);
    // The text is set without focus, so no focus-loss rule runs before the click.
    field(index)->setText(text);
    QTest::mouseClick(up ? spin(index)->upButton() : spin(index)->downButton(), Qt::LeftButton);
    QTEST(field(index)->text(), "after");
}

void NumericFieldsTest::spinWritesOnlyWhenItsValueChanges()
{
    // An up click at the top leaves the value at 5, and so does one while 9 shows above the range.
    // Neither writes the field, so only the setText is counted and 9 remains.
    QLineEdit* edit = field(0);
    edit->setText(QStringLiteral("5"));
    QSignalSpy changes(edit, &QLineEdit::textChanged);
    QTest::mouseClick(spin(0)->upButton(), Qt::LeftButton);
    edit->setText(QStringLiteral("9"));
    QTest::mouseClick(spin(0)->upButton(), Qt::LeftButton);
    QCOMPARE(changes.count(), 1); // only the setText above
    QCOMPARE(edit->text(), QStringLiteral("9"));
    // The arrows take no focus, so clicking them leaves focus where it was.
    QCOMPARE(spin(0)->upButton()->focusPolicy(), Qt::NoFocus);
}

void NumericFieldsTest::lockingTheCommandsMovesNoFieldFocus_data()
{
    // Each row's button has a different neighbour in the tab chain: a field, its own panel's Read,
    // the port list, or the start of the chain.
    QTest::addColumn<QString>("button");
    QTest::newRow("Read of panel 0, a field next in the chain") << "CMD_READ_0";
    QTest::newRow("Write of panel 1, before its Read") << "CMD_WRITE_1";
    QTest::newRow("Read of panel 12, the port list next") << "CMD_READ_12";
    QTest::newRow("Load from File, the chain starts over") << "Command4";
}

void NumericFieldsTest::lockingTheCommandsMovesNoFieldFocus()
{
    QFETCH(QString, button);
    auto* command = window_->findChild<QPushButton*>(button);
    command->setFocus(Qt::MouseFocusReason);
    QVERIFY(command->hasFocus());
    FocusCount focusChanges;
    // A filter on every line edit sees any focus that passes through a field.
    for (QLineEdit* edit : window_->findChildren<QLineEdit*>())
        edit->installEventFilter(&focusChanges);

    window_->setCommandButtonsEnabled(false);
    QVERIFY(!command->isEnabled());
    QCOMPARE(QApplication::focusWidget(), window_); // holds it for the button meanwhile
    window_->setCommandButtonsEnabled(true);
    QCOMPARE(QApplication::focusWidget(), command);
    // No field saw focus come or go during the lock and unlock, so none ran its focus-loss rule.
    QCOMPARE(focusChanges.count, 0);
}

void NumericFieldsTest::focusPutIntoAFieldDuringTheLockStaysThere()
{
    auto* command = window_->findChild<QPushButton*>("CMD_READ_0");
    command->setFocus(Qt::MouseFocusReason);
    window_->setCommandButtonsEnabled(false);
    enter(field(3)); // the fields stay usable while a command waits
    window_->setCommandButtonsEnabled(true);
    // Unlocking does not pull focus back to the button once it has been put into a field.
    QVERIFY(field(3)->hasFocus());

    // A lock that finds the focus in a field leaves it there.
    window_->setCommandButtonsEnabled(false);
    QVERIFY(field(3)->hasFocus());
    window_->setCommandButtonsEnabled(true);
    QVERIFY(field(3)->hasFocus());
}

QTEST_MAIN(NumericFieldsTest)
#include "test_numeric_fields.moc"

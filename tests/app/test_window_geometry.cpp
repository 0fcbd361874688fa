/*
 * Builds one MainWindow for the whole test object and checks its layout by measurement rather than
 * by picture. It compares fixed places, given in twips, to pixel geometry. It measures each text
 * with its control's font metrics against the area the style gives that text. It checks that no
 * two siblings overlap and that each one lies inside its container, where containers are the
 * window and its group boxes. Each check gathers every failure and reports them all in one
 * message.
 */
#include "app/MainWindow.h"
#include "registers/Catalogue.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTest>

using namespace ardenza;
using namespace ardenza::app;

// The window's layout as properties that matter to a user: every text fits
// its control in the font actually in use, nothing overlaps, everything lies
// inside its frame; and a few places pinned in twips (15 twips a pixel).
class WindowGeometryTest : public QObject {
    Q_OBJECT
private slots:
    void windowIsFixedAt720By424();
    void pinnedPlaces_data();
    void pinnedPlaces();
    void everyTextFitsItsControl();
    void everyReadBackTextFitsItsLabel();
    void noTwoSiblingsOverlap();
    void everyChildLiesInsideItsContainer();
    void versionLabelIsDrawnAboveTheLogo();

private:
    // Recursive search, so controls inside group boxes count too, not only the window's direct
    // children.
    template <typename Widget> QList<Widget*> all() const { return window_.findChildren<Widget*>(); }
    // Gives an empty string when the text fits and a message otherwise. For example, a text 70 px
    // wide with a 17 px line in a 65x17 room gives "needs 70x17, has 65x17".
    static QString misfit(const QWidget* control, const QString& text, const QRect& room);

    MainWindow window_;
};

namespace {

// Places that are the window's own: the lower bound of what a text may take.
QList<QWidget*> containers(const MainWindow& window)
{
    // The window itself is the first container. The const_cast is needed only because the list
    // holds non-const pointers.
    QList<QWidget*> result{const_cast<MainWindow*>(&window)};
    for (QGroupBox* frame : window.findChildren<QGroupBox*>())
        result << frame;
    return result;
}

QList<QWidget*> placedChildren(const QWidget* container)
{
    QList<QWidget*> result;
    // Direct children only, so each widget is judged against its own parent. Top-level children
    // are skipped because they are not placed in the container.
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            result << child;
    return result;
}

} // namespace

QString WindowGeometryTest::misfit(const QWidget* control, const QString& text, const QRect& room)
{
    const QFontMetrics metrics = control->fontMetrics();
    const int width = metrics.horizontalAdvance(text);
    // Only one line is measured: horizontalAdvance takes the whole text on one line, and the
    // height must hold one line of the font.
    if (width <= room.width() && metrics.height() <= room.height())
        return {};
    return QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
        .arg(control->objectName(), text)
        .arg(width)
        .arg(metrics.height())
        .arg(room.width())
        .arg(room.height());
}

void WindowGeometryTest::windowIsFixedAt720By424()
{
    // Size, minimum and maximum all equal is what fixes the window at 720 by 424.
    QCOMPARE(window_.size(), QSize(720, 424));
    QCOMPARE(window_.minimumSize(), QSize(720, 424));
    QCOMPARE(window_.maximumSize(), QSize(720, 424));
    const Qt::WindowFlags flags = window_.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
}

void WindowGeometryTest::pinnedPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("twips");
    // Frame_0's twips (120, 120, 2415, 1455) divide by 15 to the pixel rectangle (8, 8, 161, 97).
    QTest::newRow("first frame") << "Frame_0"
                                 << "Form1" << QRect(120, 120, 2415, 1455);
    QTest::newRow("a wide list frame") << "Frame_12"
                                       << "Form1" << QRect(7680, 3240, 3015, 1455);
    QTest::newRow("Settings frame") << "Frame1"
                                    << "Form1" << QRect(2640, 4800, 8055, 1455);
    QTest::newRow("a field") << "Text_3"
                             << "Frame_3" << QRect(120, 480, 600, 285);
    QTest::newRow("its spin arrows") << "UpDown1_3"
                                     << "Frame_3" << QRect(720, 480, 255, 285);
    QTest::newRow("third of three options") << "Option1_2"
                                            << "Frame_5" << QRect(120, 840, 975, 255);
    QTest::newRow("second of two options") << "Option4_1"
                                           << "Frame_8" << QRect(120, 720, 975, 255);
    QTest::newRow("list panel's Read") << "CMD_READ_11"
                                       << "Frame_11" << QRect(1800, 720, 1095, 375);
    QTest::newRow("wide Load from File") << "Command4"
                                         << "Frame1" << QRect(6600, 960, 1335, 375);
}

void WindowGeometryTest::pinnedPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, twips);
    auto* control = window_.findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    // The parent is checked as well as the place, because geometry is relative to the parent.
    QCOMPARE(control->parentWidget()->objectName(), container);
    // Integer division truncates. For example, Option1_2's (120, 840, 975, 255) becomes (8, 56,
    // 65, 17).
    const QRect pixels(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
    QCOMPARE(control->geometry(), pixels);
}

void WindowGeometryTest::everyTextFitsItsControl()
{
    QStringList misfits;
    auto check = [&](const QWidget* control, const QString& text, const QRect& room) {
        if (const QString problem = misfit(control, text, room); !problem.isEmpty())
            misfits << problem;
    };
    for (const QLabel* label : all<QLabel>())
        if (!label->text().isEmpty())
            check(label, label->text(), label->contentsRect());
    for (QPushButton* button : all<QPushButton>()) {
        QStyleOptionButton option;
        // The text is put into the option so the style can size the contents rectangle as it does
        // when it paints the button.
        option.initFrom(button);
        option.text = button->text();
        check(button, button->text(),
              button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button));
    }
    for (QRadioButton* radio : all<QRadioButton>()) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        check(radio, radio->text(),
              radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio));
    }
    for (QGroupBox* frame : all<QGroupBox>()) {
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        // The label sub-control has to be named for subControlRect to place the title. The result
        // is cut to the frame's own rect so that room outside the box is not counted.
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect title =
            frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
        check(frame, frame->title(), title.intersected(frame->rect()));
    }
    for (QComboBox* list : all<QComboBox>()) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        // The edit field is where the current item is drawn. Each item is checked against it
        // because any of them may be the one selected.
        const QRect field =
            list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        for (int item = 0; item < list->count(); ++item)
            check(list, list->itemText(item), field);
    }
    QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join('\n')));
}

void WindowGeometryTest::everyReadBackTextFitsItsLabel()
{
    QStringList misfits;
    // Every panel is tried with every value from 0 to 255. A value for which readBackText gives no
    // text is skipped.
    for (int panel = 0; panel < registers::RegisterCount; ++panel) {
        auto* label = window_.findChild<QLabel*>(QStringLiteral("Label_Read_%1").arg(panel));
        QVERIFY(label);
        for (int value = 0; value <= 255; ++value)
            if (const auto text = registers::readBackText(registers::registerEntry(panel), qint16(value)))
                if (const QString problem = misfit(label, *text, label->contentsRect()); !problem.isEmpty())
                    misfits << problem;
    }
    QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join('\n')));
}

void WindowGeometryTest::noTwoSiblingsOverlap()
{
    QStringList overlaps;
    for (const QWidget* container : containers(window_)) {
        const QList<QWidget*> children = placedChildren(container);
        // Each unordered pair is visited once, since j starts after i.
        for (qsizetype i = 0; i < children.size(); ++i)
            for (qsizetype j = i + 1; j < children.size(); ++j) {
                const QString a = children[i]->objectName(), b = children[j]->objectName();
                // The version label is laid over the logo on purpose.
                if (QSet<QString>{a, b} == QSet<QString>{"Image1", "Label2"})
                    continue;
                // Neighbours laid out in twips may share their edge pixel.
                const QRect common = children[i]->geometry().intersected(children[j]->geometry());
                // An intersection one pixel wide or high is allowed, because twips rounded down to
                // pixels can leave neighbours sharing an edge column or row.
                if (common.width() > 1 && common.height() > 1)
                    overlaps << QStringLiteral("%1 and %2 in %3").arg(a, b, container->objectName());
            }
    }
    QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join('\n')));
}

void WindowGeometryTest::everyChildLiesInsideItsContainer()
{
    QStringList outside;
    for (const QWidget* container : containers(window_)) {
        for (const QWidget* child : placedChildren(container))
            if (!container->rect().contains(child->geometry()))
                outside << QStringLiteral("%1 in %2").arg(child->objectName(), container->objectName());
    }
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join('\n')));
}

void WindowGeometryTest::versionLabelIsDrawnAboveTheLogo()
{
    auto* logo = window_.findChild<QWidget*>("Image1");
    auto* version = window_.findChild<QWidget*>("Label2");
    const QObjectList siblings = logo->parent()->children();
    QVERIFY(siblings.indexOf(version) > siblings.indexOf(logo)); // later siblings paint on top
    // The centre of the version label must fall on the logo, so the label is drawn over it and not
    // merely beside it.
    QVERIFY(logo->geometry().contains(version->geometry().center()));
}

QTEST_MAIN(WindowGeometryTest)
#include "test_window_geometry.moc"

#include "MainWindow.h"

#include <QApplication>
#include <QTest>

using ardenza::MainWindow;

// Places in twips, as the layout tables give them; 15 twips are one pixel.
class WindowGeometryTest : public QObject {
    Q_OBJECT
private slots:
    void windowIsFixedAt720By424();
    void everyControlSitsAtItsPlace_data();
    void everyControlSitsAtItsPlace();
    void versionLabelIsDrawnAboveTheLogo();

private:
    MainWindow window_;
};

void WindowGeometryTest::windowIsFixedAt720By424()
{
    QCOMPARE(window_.size(), QSize(720, 424));
    QCOMPARE(window_.minimumSize(), QSize(720, 424));
    QCOMPARE(window_.maximumSize(), QSize(720, 424));
    const Qt::WindowFlags flags = window_.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
}

void WindowGeometryTest::everyControlSitsAtItsPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("twips");
    auto row = [](const QString& name, const QString& container, int l, int t, int w, int h) {
        QTest::newRow(qPrintable(name)) << name << container << QRect(l, t, w, h);
    };

    struct Cell { int panel, left, top, width; };
    const Cell frames[] = {{0, 120, 120, 2415},   {1, 2640, 120, 2415},  {5, 5160, 120, 2415},
                           {10, 7680, 120, 3015}, {2, 120, 1680, 2415},  {3, 2640, 1680, 2415},
                           {4, 5160, 1680, 2415}, {11, 7680, 1680, 3015}, {6, 120, 3240, 2415},
                           {7, 2640, 3240, 2415}, {9, 5160, 3240, 2415}, {12, 7680, 3240, 3015},
                           {8, 120, 4800, 2415}};
    for (const Cell& c : frames)
        row(QStringLiteral("Frame_%1").arg(c.panel), "Form1", c.left, c.top, c.width, 1455);
    row("Frame1", "Form1", 2640, 4800, 8055, 1455);

    for (int i = 0; i <= 4; ++i) {
        const QString frame = QStringLiteral("Frame_%1").arg(i);
        row(QStringLiteral("Label_%1").arg(i), frame, 120, 240, 975, 255);
        row(QStringLiteral("Text_%1").arg(i), frame, 120, 480, 600, 285);
        row(QStringLiteral("UpDown1_%1").arg(i), frame, 720, 480, 255, 285);
        row(QStringLiteral("CMD_WRITE_%1").arg(i), frame, 1200, 360, 1095, 375);
        row(QStringLiteral("CMD_READ_%1").arg(i), frame, 1200, 720, 1095, 375);
        row(QStringLiteral("Label_Read_%1").arg(i), frame, 120, 840, 855, 255);
    }
    row("Option1_0", "Frame_5", 120, 360, 975, 255);
    row("Option1_1", "Frame_5", 120, 600, 975, 255);
    row("Option1_2", "Frame_5", 120, 840, 975, 255);
    for (int i = 5; i <= 9; ++i) {
        const QString frame = QStringLiteral("Frame_%1").arg(i);
        if (i > 5) {
            row(QStringLiteral("Option%1_0").arg(i - 4), frame, 120, 360, 975, 255);
            row(QStringLiteral("Option%1_1").arg(i - 4), frame, 120, 720, 975, 255);
        }
        row(QStringLiteral("CMD_WRITE_%1").arg(i), frame, 1200, 360, 1095, 375);
        row(QStringLiteral("CMD_READ_%1").arg(i), frame, 1200, 720, 1095, 375);
        row(QStringLiteral("Label_Read_%1").arg(i), frame, 120, 1080, 855, 255);
    }
    const char* lists[] = {"CMB_POWER", "CMB_MODE", "CMB_MBAUD"};
    for (int i = 10; i <= 12; ++i) {
        const QString frame = QStringLiteral("Frame_%1").arg(i);
        row(QLatin1String(lists[i - 10]), frame, 120, 360, 1575, 315);
        row(QStringLiteral("CMD_WRITE_%1").arg(i), frame, 1800, 360, 1095, 375);
        row(QStringLiteral("CMD_READ_%1").arg(i), frame, 1800, 720, 1095, 375);
        row(QStringLiteral("Label_Read_%1").arg(i), frame, 120, 840, 1575, 255);
    }
    row("Image1", "Frame1", 120, 240, 3060, 1125);
    row("Label2", "Frame1", 2000, 640, 975, 255);
    row("Label_5", "Frame1", 3360, 240, 975, 255);
    row("CMB_COM", "Frame1", 3360, 480, 1935, 315);
    row("Label_6", "Frame1", 5640, 240, 975, 255);
    row("CMB_BAUD", "Frame1", 5640, 480, 1935, 315);
    row("Command1", "Frame1", 3360, 960, 1095, 375);
    row("Command2", "Frame1", 4440, 960, 1095, 375);
    row("Command3", "Frame1", 5520, 960, 1095, 375);
    row("Command4", "Frame1", 6600, 960, 1335, 375);
}

void WindowGeometryTest::everyControlSitsAtItsPlace()
{
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, twips);
    auto* control = window_.findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->parentWidget()->objectName(), container);
    const QRect pixels(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
    QCOMPARE(control->geometry(), pixels);
}

void WindowGeometryTest::versionLabelIsDrawnAboveTheLogo()
{
    auto* logo = window_.findChild<QWidget*>("Image1");
    auto* version = window_.findChild<QWidget*>("Label2");
    const QObjectList siblings = logo->parent()->children();
    QVERIFY(siblings.indexOf(version) > siblings.indexOf(logo)); // later siblings paint on top
    QVERIFY(logo->geometry().contains(version->geometry().center()));
}

QTEST_MAIN(WindowGeometryTest)
#include "test_window_geometry.moc"

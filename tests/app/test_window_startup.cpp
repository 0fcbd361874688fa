/*
 * Checks, with Qt Test, what the main window shows and how it behaves right after it starts: its
 * title and icon, captions, start texts, option and list choices, tooltips, spoken names, tab
 * order and closing. Qt Test calls init before each test function and each data row, and cleanup
 * after them, so every check runs on a fresh, active window and no earlier clicks or typing carry
 * over. Each _data function fills a table whose columns the matching test reads back by name.
 * Controls are found by their object names, so renaming a widget breaks these checks.
 */
#include "app/Artwork.h"
#include "app/MainWindow.h"
#include "link/SerialPortSurvey.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <limits>

using ardenza::app::MainWindow;

class WindowStartupTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void titleHasTheSharpS();
    void framesAndCaptions_data();
    void framesAndCaptions();
    void fieldsShowTheirStartTexts();
    void optionPanelsStartWithTheirOption_data();
    void optionPanelsStartWithTheirOption();
    void listsHoldTheirItemsAndStartPosition_data();
    void listsHoldTheirItemsAndStartPosition();
    void comItemsShowTheirDeviceAsTooltip();
    void readBackLabelsShowUnknownInABox();
    void versionLabelIsPurpleOnTransparent();
    void commandButtonsStartEnabled();
    void spinArrowsSayWhatTheyDoForWhichPanel_data();
    void spinArrowsSayWhatTheyDoForWhichPanel();
    void focusStartsInTheFirstFieldAndTabFollowsThePanelOrder();
    void typingIntoAListKeepsASelection();
    void optionGroupsAreExclusivePerPanel();
    void closingEndsTheProgramWithoutAQuestion();

private:
    // Looks a control up by object name and type. A missing control calls qFatal, which ends the
    // whole run instead of failing one check.
    template <typename T> T* control(const char* name)
    {
        auto* found = window_->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    // Created and shown in init, deleted in cleanup.
    MainWindow* window_ = nullptr;
};

void WindowStartupTest::init()
{
    window_ = new MainWindow;
    window_->show();
    // Waits until the window is active, because the focus and key tests need it to receive input.
    QVERIFY(QTest::qWaitForWindowActive(window_));
}

void WindowStartupTest::cleanup()
{
    delete window_;
    window_ = nullptr;
}

void WindowStartupTest::titleHasTheSharpS()
{
    QCOMPARE(window_->windowTitle(),
             QString::fromUtf8("Quenmark Ardenza (Non-Volatile only) - no CTS necessary (V0.10\xC3\x9F)"));
    QVERIFY(!window_->windowIcon().isNull());
    // value(0) gives an empty QSize when the icon has no sizes, so that case fails the comparison.
    QCOMPARE(window_->windowIcon().availableSizes().value(0), QSize(32, 32));
    const QImage icon = ardenza::app::drawIcon();
    QCOMPARE(icon.size(), QSize(32, 32));
    QVERIFY(icon.colorCount() <= 16);
}

void WindowStartupTest::framesAndCaptions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    const char* rows[][2] = {
        {"Frame_0", "Transmit Channel Register"},
        {"Frame_4", "Network Group Register"},
        {"Frame_8", "ACK on Wake Register"},
        {"Frame_12", "Data Rate Register"},
        {"Frame1", "Settings"},
        {"Label_0", "Channel"},
        {"Label_1", "Channel"},
        {"Label_2", "1ms Ticks"},
        {"Label_3", "Bytes"},
        {"Label_4", "Group ID"},
        {"Label_5", "PC COM Port"},
        {"Label_6", "Baud Rate"},
        {"Label2", "- Version"},
        {"CMD_WRITE_7", "Write"},
        {"CMD_READ_7", "Read"},
        {"Command1", "Write All"},
        {"Command2", "Read All"},
        {"Command3", "Save to File"},
        {"Command4", "Load from File"},
        {"Option1_0", "Wake"},
        {"Option1_1", "Sleep"},
        {"Option1_2", "Standby"},
        {"Option5_0", "Disabled"},
        {"Option5_1", "Enabled"},
    };
    // Each row is named after its object, so a failure names the control that has the wrong text.
    for (const auto& r : rows)
        QTest::newRow(r[0]) << r[0] << r[1];
}

void WindowStartupTest::framesAndCaptions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QObject* found = window_->findChild<QObject*>(name);
    QVERIFY2(found, qPrintable(name));
    QString text;
    // Group boxes are tested first, then labels, then any button. An object of another type leaves
    // text empty, and the comparison then fails.
    if (auto* frame = qobject_cast<QGroupBox*>(found))
        text = frame->title();
    else if (auto* label = qobject_cast<QLabel*>(found))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(found))
        text = button->text();
    QCOMPARE(text, caption);
}

void WindowStartupTest::fieldsShowTheirStartTexts()
{
    const QStringList starts{"0", "0", "16", "64", "0"};
    for (int i = 0; i < starts.size(); ++i) {
        auto* field = window_->findChild<QLineEdit*>(QStringLiteral("Text_%1").arg(i));
        QCOMPARE(field->text(), starts[i]);
        // Only the horizontal part is compared, so any vertical alignment flag is ignored.
        QCOMPARE(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        QCOMPARE(field->maxLength(), std::numeric_limits<int>::max()); // Qt's default would be 32767
    }
}

void WindowStartupTest::optionPanelsStartWithTheirOption_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected");
    QTest::newRow("sleep mode") << "Option1" << 3 << 0;
    QTest::newRow("version output") << "Option2" << 2 << 1;
    QTest::newRow("crc check") << "Option3" << 2 << 1;
    QTest::newRow("ack on wake") << "Option4" << 2 << 1;
    QTest::newRow("csma") << "Option5" << 2 << 1;
}

void WindowStartupTest::optionPanelsStartWithTheirOption()
{
    QFETCH(QString, set);
    QFETCH(int, count);
    QFETCH(int, selected);
    for (int option = 0; option < count; ++option) {
        // The name is the set plus the index, for example "Option1" and 2 giving "Option1_2".
        auto* button = window_->findChild<QRadioButton*>(QStringLiteral("%1_%2").arg(set).arg(option));
        QVERIFY(button);
        QCOMPARE(button->isChecked(), option == selected);
    }
    // There must be no button one past the last, so a sleep mode panel with three buttons has no
    // Option1_3.
    QVERIFY(!window_->findChild<QRadioButton*>(QStringLiteral("%1_%2").arg(set).arg(count)));
}

void WindowStartupTest::listsHoldTheirItemsAndStartPosition_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("position");
    QStringList ports;
    // Builds the names from COM 1 to COM 16, which gives 16 items.
    for (int n = 1; n <= 16; ++n)
        ports << QStringLiteral("COM %1").arg(n);
    QTest::newRow("CMB_COM") << "CMB_COM" << ports << 0;
    QTest::newRow("CMB_BAUD") << "CMB_BAUD"
                              << QStringList{"2.400", "9.600", "19.200", "38.400", "57.600", "115.200"} << 0;
    // The start position is 3, so the list opens on "+13dBm Wide".
    QTest::newRow("CMB_POWER") << "CMB_POWER"
                               << QStringList{"-2dBm Narrow", "+2dBm Wide",   "+7dBm Wide",   "+13dBm Wide",
                                              "-2dBm Wide",   "+2dBm Narrow", "+7dBm Narrow", "+13dBm Narrow"}
                               << 3;
    QTest::newRow("CMB_MODE") << "CMB_MODE" << QStringList{"Normal", "Slave"} << 0;
    QTest::newRow("CMB_MBAUD") << "CMB_MBAUD" << QStringList{"2.400",  "9.600",   "19.200", "38.400",
                                                             "57.600", "115.200", "10.400", "31.250"}
                               << 0;
}

void WindowStartupTest::listsHoldTheirItemsAndStartPosition()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    QFETCH(int, position);
    auto* list = window_->findChild<QComboBox*>(name);
    QVERIFY(list);
    QVERIFY(!list->isEditable());
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->itemText(i);
    QCOMPARE(shown, items);
    QCOMPARE(list->currentIndex(), position);
    // The position also indexes the expected items, so the shown text must be that item, for
    // example "+13dBm Wide" for CMB_POWER.
    QCOMPARE(list->currentText(), items[position]);
}

void WindowStartupTest::comItemsShowTheirDeviceAsTooltip()
{
    const auto toolTip = [](QComboBox* list, int position) {
        return list->itemData(position, Qt::ToolTipRole).toString();
    };
    const QList<ardenza::link::SerialPortDescription> present{
        {.device = "/dev/ttyUSB0",
         .kind = ardenza::link::SerialPortKind::UsbSerial,
         .byPathName = "pci-0000:00:14.0-usb-0:2:1.0-port0",
         .description = "FT232R USB UART",
         .manufacturer = "FTDI",
         .vendorId = 0x0403,
         .productId = 0x6001,
         .serialNumber = "A10K1234"},
        {.device = "/dev/ttyS0", .kind = ardenza::link::SerialPortKind::Uart},
    };
    // The variable is set before the window is built because the list is filled while the window
    // is built. ARDENZA_COM3 sets the device of the third item, "COM 3".
    qputenv("ARDENZA_COM3", "/dev/pts/42");
    // This window gets the fixed device list from the lambda instead of the one used by init.
    MainWindow window([&present] { return present; }); // the devices are read when the list is filled
    auto* list = window.findChild<QComboBox*>("CMB_COM");
    // The first two tooltips describe the two present devices in order, and the third shows the
    // device set by the variable.
    QStringList expected{"/dev/ttyUSB0\nUSB serial adapter\nFT232R USB UART, FTDI\nVID:PID 0403:6001\n"
                         "serial number A10K1234\nby-path: pci-0000:00:14.0-usb-0:2:1.0-port0",
                         "/dev/ttyS0\nserial port of this machine", "/dev/pts/42 (set by ARDENZA_COM3)"};
    // Every remaining item says how many ports are present. With 16 items that makes 13 such
    // tooltips.
    while (expected.size() < list->count())
        expected.append("No device: 2 serial ports are present");
    for (int position = 0; position < list->count(); ++position)
        QCOMPARE(toolTip(list, position), expected.at(position));

    // Read again whenever the list drops down.
    qputenv("ARDENZA_COM3", "/dev/pts/99");
    qputenv("ARDENZA_COM16", "/dev/ttyACM0");
    window.show();
    list->showPopup();
    list->hidePopup();
    // The variables are cleared only after the popup has closed, so the tooltips keep the values
    // read at drop-down time and later tests do not see them.
    qunsetenv("ARDENZA_COM3");
    qunsetenv("ARDENZA_COM16");
    QCOMPARE(toolTip(list, 2), QStringLiteral("/dev/pts/99 (set by ARDENZA_COM3)"));
    QCOMPARE(toolTip(list, 15), QStringLiteral("/dev/ttyACM0 (set by ARDENZA_COM16)"));
    // Only the tooltip shows the device. The item text stays "COM 3".
    QCOMPARE(list->itemText(2), QStringLiteral("COM 3"));
}

void WindowStartupTest::readBackLabelsShowUnknownInABox()
{
    // There is one read-back label per register, from Label_Read_0 up to RegisterCount minus one.
    for (int i = 0; i < ardenza::registers::RegisterCount; ++i) {
        auto* label = window_->findChild<QLabel*>(QStringLiteral("Label_Read_%1").arg(i));
        QCOMPARE(label->text(), QStringLiteral("Unknown"));
        QCOMPARE(label->frameShape(), QFrame::Box);
        QCOMPARE(label->frameShadow(), QFrame::Plain);
        QCOMPARE(label->lineWidth(), 1);
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        // The window's readBackText must give the same text as the label.
        QCOMPARE(window_->readBackText(i), QStringLiteral("Unknown"));
    }
}

void WindowStartupTest::versionLabelIsPurpleOnTransparent()
{
    auto* version = control<QLabel>("Label2");
    QCOMPARE(version->palette().color(QPalette::WindowText), QColor(128, 0, 128));
    // With no auto-filled background, the parent shows through the label.
    QVERIFY(!version->autoFillBackground());
    QCOMPARE(control<QLabel>("Image1")->pixmap().size(), QSize(204, 75));
}

void WindowStartupTest::commandButtonsStartEnabled()
{
    const QList<QPushButton*> buttons = window_->findChildren<QPushButton*>();
    // Counts every push button in the window, so adding or removing one changes the expected 30.
    QCOMPARE(buttons.size(), 30);
    for (QPushButton* button : buttons)
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
}

void WindowStartupTest::spinArrowsSayWhatTheyDoForWhichPanel_data()
{
    QTest::addColumn<QString>("spin");
    QTest::addColumn<QString>("up");
    QTest::addColumn<QString>("down");
    // One row of the table per line.
    // clang-format off
    QTest::newRow("0") << "UpDown1_0" << "Transmit Channel Register: up" << "Transmit Channel Register: down";
    QTest::newRow("1") << "UpDown1_1" << "Receive Channel Register: up" << "Receive Channel Register: down";
    QTest::newRow("2") << "UpDown1_2" << "UART TX Timeout Register: up" << "UART TX Timeout Register: down";
    QTest::newRow("3") << "UpDown1_3" << "UART Buffer MTU Register: up" << "UART Buffer MTU Register: down";
    QTest::newRow("4") << "UpDown1_4" << "Network Group Register: up" << "Network Group Register: down";
    // clang-format on
}

void WindowStartupTest::spinArrowsSayWhatTheyDoForWhichPanel()
{
    QFETCH(QString, spin);
    // Finds the tool button named "up" or "down" inside the spin widget. With no accessible
    // interface it returns an empty string, and the check fails.
    const auto spokenName = [&](const char* arrow) {
        auto* button = control<QWidget>(qPrintable(spin))->findChild<QToolButton*>(QLatin1String(arrow));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    // QTEST compares with the data column of the same name.
    QTEST(spokenName("up"), "up");
    QTEST(spokenName("down"), "down");
}

void WindowStartupTest::focusStartsInTheFirstFieldAndTabFollowsThePanelOrder()
{
    QCOMPARE(QApplication::focusWidget(), control<QWidget>("Text_0"));
    // The first control reached in each panel, then the Settings frame's.
    const QStringList expected{"Text_0",    "Text_1",    "Text_3",    "Text_4",    "Option1_0",
                               "Text_2",    "Option2_0", "Option3_0", "Option4_0", "Option5_0",
                               "CMB_POWER", "CMB_MODE",  "CMB_MBAUD", "CMB_COM",   "CMB_BAUD",
                               "Command1",  "Command2",  "Command3",  "Command4"};
    QStringList firstReached;
    QString previousFrame;
    // The 80-step cap ends the loop if tabbing never reaches every expected control. The loop
    // stops as soon as enough names are collected.
    for (int step = 0; step < 80 && firstReached.size() < expected.size(); ++step) {
        QWidget* focus = QApplication::focusWidget();
        // The focus widget's parent is its frame. Inside Frame1 every control reached is recorded.
        // Elsewhere a control is recorded only when its parent differs from the previous one.
        const QString frame = focus->parentWidget()->objectName();
        if (frame == QLatin1String("Frame1"))
            firstReached << focus->objectName();
        else if (frame != previousFrame)
            firstReached << focus->objectName();
        previousFrame = frame;
        // The key goes to the focused widget, and focus moves on before the next step.
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(firstReached, expected);
}

void WindowStartupTest::typingIntoAListKeepsASelection()
{
    for (const char* name : {"CMB_COM", "CMB_BAUD", "CMB_POWER", "CMB_MODE", "CMB_MBAUD"}) {
        auto* list = control<QComboBox>(name);
        list->setFocus();
        // The typed text matches no item, and Backspace and Delete follow. The list must still
        // have an item selected, because index -1 would mean none.
        QTest::keyClicks(list, "zq9x");
        QTest::keyClick(list, Qt::Key_Backspace);
        QTest::keyClick(list, Qt::Key_Delete);
        QVERIFY2(list->currentIndex() >= 0, name);
    }
}

void WindowStartupTest::optionGroupsAreExclusivePerPanel()
{
    // Clicking a button in one panel must uncheck the other buttons of that panel only.
    QTest::mouseClick(control<QRadioButton>("Option1_2"), Qt::LeftButton);
    QVERIFY(control<QRadioButton>("Option1_2")->isChecked());
    QVERIFY(!control<QRadioButton>("Option1_0")->isChecked());
    QTest::mouseClick(control<QRadioButton>("Option3_0"), Qt::LeftButton);
    QVERIFY(control<QRadioButton>("Option3_0")->isChecked());
    QVERIFY(!control<QRadioButton>("Option3_1")->isChecked());
    // The start choices of the other panels, and the button clicked in panel 1, stay checked after
    // the click in panel 3.
    for (const char* untouched : {"Option2_1", "Option4_1", "Option5_1", "Option1_2"})
        QVERIFY2(control<QRadioButton>(untouched)->isChecked(), untouched);
}

void WindowStartupTest::closingEndsTheProgramWithoutAQuestion()
{
    QVERIFY(QApplication::quitOnLastWindowClosed());
    // The close is queued so it runs once exec has started the event loop.
    QTimer::singleShot(0, window_, &QWidget::close);
    // The fallback timer exits with 99, so the result is 0 only if closing the window ended the
    // loop by itself.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); }); // a question would hang here
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!window_->isVisible());
}

// QTEST_MAIN builds the QApplication and runs the test functions. The moc include is needed
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(WindowStartupTest)
#include "test_window_startup.moc"

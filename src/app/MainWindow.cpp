/*
 * Builds the main window from the register catalogue and the layout places, then serves as the
 * PanelView through which the commands read and change its editors. The constructor runs in a
 * fixed order: every panel's frame, editor and Write/Read/read-back controls, then the Settings
 * frame, then the start-up filling of lists and selections, then the tab chain. Each click becomes
 * a signal, and panel buttons carry their panel index. Locking the commands parks a focused
 * command button's focus on the window and hands it back on unlocking. The COM list's tooltips are
 * refreshed from the pinned port survey each time it drops down.
 */
#include "app/MainWindow.h"

#include "ardenza/Version.h"

#include "app/Artwork.h"
#include "app/ComPortToolTip.h"
#include "app/DropDownList.h"
#include "app/EditorNames.h"
#include "app/NumericField.h"
#include "app/NumericFieldRules.h"
#include "app/SpinArrows.h"
#include "app/WindowLayout.h"
#include "link/SerialPortSurvey.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace ardenza::app {
namespace {

// Joins a set name and an index with an underscore: ("Label", 5) gives "Label_5".
QString indexedName(const char* set, int index)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(set)).arg(index);
}

// Names the widget and gives it the pixel rectangle of its twips place. Returning the widget lets
// creation, naming and placing fit in one expression.
template <typename Widget> Widget* place(Widget* widget, const QString& name, const layout::Twips& where)
{
    widget->setObjectName(name);
    widget->setGeometry(where.pixels());
    return widget;
}

QLabel* captionLabel(const QString& text, int index, const layout::Twips& where, QWidget* parent)
{
    return place(new QLabel(text, parent), indexedName("Label", index), where);
}

QPushButton* commandButton(const QString& caption, const QString& name, const layout::Twips& where,
                           QWidget* parent)
{
    return place(new QPushButton(caption, parent), name, where);
}

// Named "Label_Read_<panel>", so panel 3 gives "Label_Read_3". It shows "Unknown" until a read
// sets its text.
QLabel* readBackLabel(int panel, const layout::Twips& where, QWidget* parent)
{
    auto* label =
        place(new QLabel(QStringLiteral("Unknown"), parent), indexedName("Label_Read", panel), where);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Defaults to a plain QComboBox. The COM list passes DropDownList so that its aboutToDropDown
// signal can be connected. Turning off editing keeps the choice to the listed items.
template <typename List = QComboBox>
List* pickOnlyList(const QString& name, const layout::Twips& where, QWidget* parent)
{
    auto* list = place(new List(parent), name, where);
    list->setEditable(false);
    return list;
}

} // namespace

// CustomizeWindowHint turns off the default decorations, so only the title, system menu and close
// button listed here are shown. The size is fixed below.
MainWindow::MainWindow(link::PresentPorts present, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      comPorts_(std::move(present))
{
    setObjectName(QStringLiteral("Form1"));
    // The version is the project's own, from CMake.
    setWindowTitle(QStringLiteral("Quenmark Ardenza (Non-Volatile only) - no CTS necessary (V%1\u00DF)")
                       .arg(QLatin1String(ARDENZA_VERSION)));
    // The icon is painted at run time from drawIcon's image rather than loaded from a file.
    setWindowIcon(QIcon(QPixmap::fromImage(drawIcon())));
    setFixedSize(layout::clientArea.pixels().size());
    // The places are made for a narrow 8-point dialog font; Qt's 9-point
    // default would cut captions such as "Disabled" and "PC COM Port", and
    // even the condensed face cuts "+13dBm Narrow" without a slightly
    // tighter spacing.
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    dialogFont.setStretch(QFont::SemiCondensed);
    dialogFont.setLetterSpacing(QFont::PercentageSpacing, 96);
    setFont(dialogFont);

    // Every panel must exist before runStartUpSequence fills its lists and options and before
    // setFocusOrder reads its widgets. The final setFocus uses panel 0's field, which only a
    // numeric panel has.
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        buildPanel(panel);
    buildSettingsFrame();
    runStartUpSequence();
    setFocusOrder();
    panels_[0].field->setFocus();
}

// The frame is titled from the catalogue and named "Frame_<panel>", and the editor is chosen by
// the entry's kind. Each kind ends in addCommandsAndReadBack, so write and read exist before they
// are connected. The captured panel lets one signal serve all panels.
void MainWindow::buildPanel(int panel)
{
    const registers::CatalogueEntry& entry = registers::registerEntry(panel);
    PanelControls& controls = panels_[static_cast<std::size_t>(panel)];
    controls.frame = place(new QGroupBox(QString::fromUtf8(entry.title), this), indexedName("Frame", panel),
                           layout::panelFrame(panel));
    switch (entry.kind) {
    case registers::EditorKind::Numeric:
        buildNumericEditor(panel, controls);
        break;
    case registers::EditorKind::Option:
        buildOptionEditor(panel, controls);
        break;
    case registers::EditorKind::List:
        buildListEditor(panel, controls);
        break;
    }
    connect(controls.write, &QPushButton::clicked, this, [this, panel] { emit writeClicked(panel); });
    connect(controls.read, &QPushButton::clicked, this, [this, panel] { emit readClicked(panel); });
}

// Places may be any layout type with write, read and readBack members. Panel 2 gives buttons
// "CMD_WRITE_2" and "CMD_READ_2" and a "Label_Read_2" read-back label.
template <typename Places>
void MainWindow::addCommandsAndReadBack(int panel, PanelControls& controls, const Places& places)
{
    QWidget* frame = controls.frame;
    controls.write =
        commandButton(QStringLiteral("Write"), indexedName("CMD_WRITE", panel), places.write, frame);
    controls.read = commandButton(QStringLiteral("Read"), indexedName("CMD_READ", panel), places.read, frame);
    controls.readBack = readBackLabel(panel, places.readBack, frame);
}

// The field is named from editorNames, "Text_<panel>" for a "Text" entry, and starts with the
// catalogue's start text. The SpinArrows step between 0 and range.maximum and are owned by the
// frame, not kept in PanelControls. The caption label takes the panel's index, so panel 1's
// caption is "Label_1".
void MainWindow::buildNumericEditor(int panel, PanelControls& controls)
{
    const registers::CatalogueEntry& entry = registers::registerEntry(panel);
    const registers::FieldRange& range = entry.fieldRange;
    const layout::NumericPanel& places = layout::numericPanel;
    QWidget* frame = controls.frame;

    captionLabel(QString::fromUtf8(entry.fieldCaption), panel, places.caption, frame);
    controls.field =
        place(new NumericField(range, frame), indexedName(editorName(panel), panel), places.field);
    controls.field->setText(QString::fromUtf8(entry.startText));
    place(new SpinArrows(*controls.field, range.maximum, QString::fromUtf8(entry.title), frame),
          indexedName("UpDown1", panel), places.spin);
    addCommandsAndReadBack(panel, controls, places);
}

// Each button is named "<set>_<option>": a panel whose editor name is "Option1" gives "Option1_0",
// "Option1_1" and so on. layout::optionButton places each button by its index among count buttons.
void MainWindow::buildOptionEditor(int panel, PanelControls& controls)
{
    const registers::CatalogueEntry& entry = registers::registerEntry(panel);
    QWidget* frame = controls.frame;
    const int count = static_cast<int>(entry.optionCaptions.size());

    // Radio buttons are exclusive among their siblings, so each frame is its own group.
    for (int option = 0; option < count; ++option)
        controls.options.append(
            place(new QRadioButton(QString::fromUtf8(entry.optionCaptions[std::size_t(option)]), frame),
                  indexedName(editorName(panel), option), layout::optionButton(option, count)));
    addCommandsAndReadBack(panel, controls, layout::optionPanel);
}

// The list is named by its editor name alone, such as "CMB_POWER". Its items come later, in
// runStartUpSequence.
void MainWindow::buildListEditor(int panel, PanelControls& controls)
{
    controls.list =
        pickOnlyList(QString::fromUtf8(editorName(panel)), layout::listPanel.list, controls.frame);
    addCommandsAndReadBack(panel, controls, layout::listPanel);
}

// Lays out the logo, the version label, the COM and baud lists and the four whole-set command
// buttons inside the "Frame1" group box.
void MainWindow::buildSettingsFrame()
{
    const layout::SettingsFrame& places = layout::settingsFrame;
    auto* frame =
        place(new QGroupBox(QStringLiteral("Settings"), this), QStringLiteral("Frame1"), places.frame);

    auto* logo = place(new QLabel(frame), QStringLiteral("Image1"), places.logo);
    logo->setPixmap(drawLogo());
    logo->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Created after the logo so that it is drawn above it.
    auto* version =
        place(new QLabel(QStringLiteral("- Version"), frame), QStringLiteral("Label2"), places.version);
    // With no background of its own, the label lets the logo beneath show through around its text.
    version->setAttribute(Qt::WA_TranslucentBackground);
    version->setAutoFillBackground(false);
    QPalette purple = version->palette();
    purple.setColor(QPalette::WindowText, QColor(128, 0, 128));
    version->setPalette(purple);

    // The indices make these captions "Label_5" and "Label_6".
    captionLabel(QStringLiteral("PC COM Port"), 5, places.comCaption, frame);
    comList_ = pickOnlyList<DropDownList>(QStringLiteral("CMB_COM"), places.comList, frame);
    // Adapters come and go while the program runs; the numbers hold still
    // until the user looks at them again.
    connect(comList_, &DropDownList::aboutToDropDown, this, &MainWindow::showComPortTargets);
    captionLabel(QStringLiteral("Baud Rate"), 6, places.baudCaption, frame);
    baudList_ = pickOnlyList(QStringLiteral("CMB_BAUD"), places.baudList, frame);

    // The captions line up by index with wholeSetCommands_ and with the names Command1 to
    // Command4, taken from i + 1. The four connects below rely on that order.
    const std::array<const char*, 4> captions{"Write All", "Read All", "Save to File", "Load from File"};
    for (std::size_t i = 0; i < wholeSetCommands_.size(); ++i)
        wholeSetCommands_[i] =
            commandButton(QString::fromLatin1(captions[i]), QStringLiteral("Command%1").arg(i + 1),
                          places.commands[i], frame);
    connect(wholeSetCommands_[0], &QPushButton::clicked, this, &MainWindow::writeAllClicked);
    connect(wholeSetCommands_[1], &QPushButton::clicked, this, &MainWindow::readAllClicked);
    connect(wholeSetCommands_[2], &QPushButton::clicked, this, &MainWindow::saveClicked);
    connect(wholeSetCommands_[3], &QPushButton::clicked, this, &MainWindow::loadClicked);
}

// Each list is cleared before it is filled, so a repeat run adds no duplicate items. COM items
// carry their port number, 1 to ComPortCount, as item data, which chosenPort reads back. The
// tooltips are set only once those items exist, since setItemData addresses them by index. Baud
// items carry their speed as data.
void MainWindow::runStartUpSequence()
{
    comList_->clear();
    for (int port = 1; port <= registers::ComPortCount; ++port)
        comList_->addItem(registers::comPortCaption(port), port);
    comList_->setCurrentIndex(0);
    showComPortTargets();

    baudList_->clear();
    for (const registers::LineSpeed& speed : registers::lineSpeeds)
        baudList_->addItem(QString::fromLatin1(speed.caption), speed.speed);
    baudList_->setCurrentIndex(0);

    for (int panel = 0; panel < registers::RegisterCount; ++panel) {
        const registers::CatalogueEntry& entry = registers::registerEntry(panel);
        if (entry.kind != registers::EditorKind::List)
            continue;
        QComboBox* list = panels_[static_cast<std::size_t>(panel)].list;
        list->clear();
        for (const registers::ListItem& item : entry.listItems)
            list->addItem(QString::fromUtf8(item.caption));
        list->setCurrentIndex(entry.startSelection);
    }
    // Checking one radio button unchecks its siblings, because each frame holds a single set.
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        if (registers::registerEntry(panel).kind == registers::EditorKind::Option)
            setSelectedIndex(panel, registers::registerEntry(panel).startSelection);
}

// The tab order visits panels 0, 1, 3, 4 and 5, then 2, then 6 to 12. Within a panel it runs
// through the editor widgets, then Write, then Read. The COM list, the baud list and the whole-set
// commands follow. Null fields and lists are skipped, and empty option lists add nothing.
void MainWindow::setFocusOrder()
{
    constexpr std::array<int, registers::RegisterCount> panelOrder{0, 1, 3, 4, 5, 2, 6, 7, 8, 9, 10, 11, 12};
    QList<QWidget*> chain;
    for (int panel : panelOrder) {
        const PanelControls& controls = panels_[static_cast<std::size_t>(panel)];
        if (controls.field)
            chain.append(controls.field);
        for (QRadioButton* option : controls.options)
            chain.append(option);
        if (controls.list)
            chain.append(controls.list);
        chain.append(controls.write);
        chain.append(controls.read);
    }
    chain.append(comList_);
    chain.append(baudList_);
    for (QPushButton* command : wholeSetCommands_)
        chain.append(command);
    // Links each widget to the one after it, so n widgets take n - 1 setTabOrder calls.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// renumber gives one target per COM number. Item i is COM i + 1, because runStartUpSequence added
// the items in order from port 1. The tooltip shows that port's device when the user hovers over
// the item.
void MainWindow::showComPortTargets()
{
    const QList<link::ComPortTarget> targets = comPorts_.renumber(registers::ComPortCount);
    for (int item = 0; item < registers::ComPortCount; ++item)
        comList_->setItemData(item, comPortToolTip(targets[item]), Qt::ToolTipRole);
}

// Returns the COM caption, the device with the line speed, the removed flag and the present count.
// lineSpeed_ starts at InitialLineSpeed and is updated only from a valid baud item.
panels::ChosenPort MainWindow::chosenPort()
{
    // No COM item stands for port 0, which names no device; no speed item
    // keeps the speed of the previous opening.
    const int portNumber = comList_->currentData().toInt();
    if (const QVariant speed = baudList_->currentData(); speed.isValid())
        lineSpeed_ = speed.toInt();
    const link::ComPortTarget target = comPorts_.target(portNumber);
    return {registers::comPortCaption(portNumber),
            {target.device, lineSpeed_},
            target.removed,
            target.presentCount};
}

QString MainWindow::fieldText(int panel) const
{
    return panels_.at(static_cast<std::size_t>(panel)).field->text();
}

void MainWindow::setFieldText(int panel, const QString& text)
{
    panels_.at(static_cast<std::size_t>(panel)).field->setText(text);
}

// List panels give their current index, which is -1 when nothing is selected. Option panels give
// the index of the checked button. Numeric panels, and option panels with nothing checked, give
// -1.
int MainWindow::selectedIndex(int panel) const
{
    const PanelControls& controls = panels_.at(static_cast<std::size_t>(panel));
    if (controls.list)
        return controls.list->currentIndex();
    for (qsizetype option = 0; option < controls.options.size(); ++option)
        if (controls.options[option]->isChecked())
            return static_cast<int>(option);
    return -1;
}

// On an option panel, the index picks the button in creation order.
void MainWindow::setSelectedIndex(int panel, int index)
{
    const PanelControls& controls = panels_.at(static_cast<std::size_t>(panel));
    if (controls.list) {
        controls.list->setCurrentIndex(index);
        return;
    }
    controls.options.at(index)->setChecked(true);
}

QString MainWindow::readBackText(int panel) const
{
    return panels_.at(static_cast<std::size_t>(panel)).readBack->text();
}

void MainWindow::setReadBackText(int panel, const QString& text)
{
    panels_.at(static_cast<std::size_t>(panel)).readBack->setText(text);
}

// Two buttons per panel plus the four whole-set commands, so thirteen panels give 30 buttons.
QList<QPushButton*> MainWindow::commandButtons() const
{
    QList<QPushButton*> buttons;
    for (const PanelControls& controls : panels_)
        buttons << controls.write << controls.read;
    for (QPushButton* command : wholeSetCommands_)
        buttons << command;
    return buttons;
}

// Focus is parked before disabling, because Qt moves the focus off a widget as it is disabled. It
// is handed back only after enabling, since a disabled button cannot take the focus.
void MainWindow::setCommandButtonsEnabled(bool enabled)
{
    if (!enabled)
        parkCommandFocus();
    for (QPushButton* button : commandButtons())
        button->setEnabled(enabled);
    if (enabled)
        returnCommandFocus();
}

// Acts only when a command button holds the focus; any other focused widget keeps it.
void MainWindow::parkCommandFocus()
{
    // Qt hands the focus of a widget being disabled on along the chain, and
    // a field that gains and loses it is clamped; the window holds it instead.
    QWidget* focused = focusWidget();
    if (!commandButtons().contains(focused))
        return;
    parkedFocus_ = focused;
    setFocus(Qt::OtherFocusReason);
}

// The window still holding the focus means the user has not moved it. parkedFocus_ is always
// cleared, so a later unlock cannot restore an old button.
void MainWindow::returnCommandFocus()
{
    // Unless the user has put it somewhere else meanwhile.
    if (parkedFocus_ && focusWidget() == this)
        parkedFocus_->setFocus(Qt::OtherFocusReason);
    parkedFocus_ = nullptr;
}

// Listeners hear closing before the base handler accepts the close.
void MainWindow::closeEvent(QCloseEvent* event)
{
    emit closing();
    QWidget::closeEvent(event);
}

} // namespace ardenza::app

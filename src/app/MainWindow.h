#pragma once

#include "link/ComPortNames.h"
#include "panels/PanelView.h"
#include "registers/Catalogue.h"

#include <QWidget>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace ardenza::app {

class DropDownList;
class NumericField;

// The program's one window: thirteen register panels built from the register
// catalogue and the Settings frame. It holds no behaviour of the commands; it
// reports clicks and lets the commands see and change its editors.
class MainWindow : public QWidget, public panels::PanelView {
    Q_OBJECT
public:
    // present: where the COM numbers find the ports; tests give a survey of their own.
    explicit MainWindow(link::PresentPorts present = link::presentSerialPorts, QWidget* parent = nullptr);

    panels::ChosenPort chosenPort() override;

    QString fieldText(int panel) const override;
    void setFieldText(int panel, const QString& text) override;
    int selectedIndex(int panel) const override;
    void setSelectedIndex(int panel, int index) override;
    QString readBackText(int panel) const override;
    void setReadBackText(int panel, const QString& text) override;
    void setCommandButtonsEnabled(bool enabled) override;

signals:
    void writeClicked(int panel);
    void readClicked(int panel);
    void writeAllClicked();
    void readAllClicked();
    void saveClicked();
    void loadClicked();
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct PanelControls {
        QGroupBox* frame = nullptr;
        NumericField* field = nullptr;
        QList<QRadioButton*> options;
        QComboBox* list = nullptr;
        QPushButton* write = nullptr;
        QPushButton* read = nullptr;
        QLabel* readBack = nullptr;
    };

    void buildPanel(int panel);
    void buildNumericEditor(int panel, PanelControls& controls);
    void buildOptionEditor(int panel, PanelControls& controls);
    void buildListEditor(int panel, PanelControls& controls);
    template <typename Places>
    void addCommandsAndReadBack(int panel, PanelControls& controls, const Places& places);
    void buildSettingsFrame();
    void runStartUpSequence();
    void setFocusOrder();
    void showComPortTargets();
    QList<QPushButton*> commandButtons() const;
    void parkCommandFocus();
    void returnCommandFocus();

    std::array<PanelControls, registers::RegisterCount> panels_;
    link::PinnedComPorts comPorts_;
    DropDownList* comList_ = nullptr;
    QComboBox* baudList_ = nullptr;
    std::array<QPushButton*, 4> wholeSetCommands_{};
    qint32 lineSpeed_ = registers::InitialLineSpeed;
    QWidget* parkedFocus_ = nullptr; // the command button that had the focus when the commands were locked
};

} // namespace ardenza::app

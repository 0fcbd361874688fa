#pragma once

#include "PanelEditors.h"
#include "RegisterCatalogue.h"

#include <QtGlobal>

#include <array>

// The thirteen editors as plain values, so that a profile can be loaded
// into them and written from them by the window's own rules.
namespace ardenza::cli {

class EditorState : public PanelEditors {
public:
    // Puts the panel's editor into the state that stands for the value;
    // false, changing nothing, when no state does (sleep mode 3).
    bool setRegisterValue(int panel, quint8 value);

    QString fieldText(int panel) const override { return texts_.at(std::size_t(panel)); }
    void setFieldText(int panel, const QString& text) override { texts_.at(std::size_t(panel)) = text; }
    int selectedIndex(int panel) const override { return selections_.at(std::size_t(panel)); }
    void setSelectedIndex(int panel, int index) override { selections_.at(std::size_t(panel)) = index; }

private:
    std::array<QString, PanelCount> texts_;
    std::array<int, PanelCount> selections_{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

} // namespace ardenza::cli

#pragma once

#include "registers/Catalogue.h"
#include "registers/PanelEditors.h"

#include <QtGlobal>

#include <array>

// The thirteen editors as plain values, so that a profile can be loaded
// into them and written from them by the window's own rules.
namespace ardenza::registers {

class EditorState : public PanelEditors {
public:
    // Puts the register's editor into the state that stands for the value;
    // false, changing nothing, when no state does (sleep mode 3).
    bool setRegisterValue(int index, quint8 value);

    QString fieldText(int index) const override { return texts_.at(std::size_t(index)); }
    void setFieldText(int index, const QString& text) override { texts_.at(std::size_t(index)) = text; }
    int selectedIndex(int index) const override { return selections_.at(std::size_t(index)); }
    void setSelectedIndex(int index, int selection) override
    {
        selections_.at(std::size_t(index)) = selection;
    }

private:
    std::array<QString, RegisterCount> texts_;
    std::array<int, RegisterCount> selections_{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

} // namespace ardenza::registers

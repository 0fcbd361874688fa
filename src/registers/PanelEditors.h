#pragma once

#include <QString>

// The thirteen editors as the commands see them: what a register's value
// looks like before it becomes a frame or a profile line, free of widgets.
namespace ardenza::registers {

class PanelEditors {
public:
    virtual ~PanelEditors() = default;

    virtual QString fieldText(int panel) const = 0; // numeric registers 0..4
    virtual void setFieldText(int panel, const QString& text) = 0;
    // Option registers 5..9: the checked button (setting one clears the others);
    // list registers 10..12: the list position, where -1 is none.
    virtual int selectedIndex(int panel) const = 0;
    virtual void setSelectedIndex(int panel, int index) = 0;
};

} // namespace ardenza::registers

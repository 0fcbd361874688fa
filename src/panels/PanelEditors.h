#pragma once

#include <QString>

// What the commands may see and change of the window, so that the panel and
// file commands hold no widgets and tests can drive them.
namespace ardenza {

class PanelEditors {
public:
    virtual ~PanelEditors() = default;

    virtual QString fieldText(int panel) const = 0;            // numeric panels 0..4
    virtual void setFieldText(int panel, const QString& text) = 0;
    virtual bool isOptionSelected(int panel, int option) const = 0; // option panels 5..9
    virtual void selectOption(int panel, int option) = 0;       // clears the panel's others
    virtual int listPosition(int panel) const = 0;              // list panels 10..12; -1: none
    virtual void setListPosition(int panel, int position) = 0;  // -1 leaves none selected
};

class PanelView : public PanelEditors {
public:
    virtual QString readBackText(int panel) const = 0;
    virtual void setReadBackText(int panel, const QString& text) = 0;
    // All thirty command buttons: per panel Write then Read, then Command1..4.
    virtual void setCommandButtonsEnabled(bool enabled) = 0;
};

} // namespace ardenza

#pragma once

#include "registers/Catalogue.h"
#include "registers/PanelEditors.h"

#include <array>

// The thirteen editors as plain values, starting as the window starts.
namespace ardenza::testing {

class FakePanelEditors : public PanelEditors {
public:
    FakePanelEditors()
    {
        for (int panel = 0; panel < RegisterCount; ++panel) {
            const RegisterEntry& entry = registerEntry(panel);
            if (entry.kind == EditorKind::Numeric)
                fields.at(std::size_t(panel)) = QString::fromLatin1(entry.startText);
            else
                selections.at(std::size_t(panel)) = entry.startSelection;
        }
    }

    // Field text of numeric panels; unused for the others.
    std::array<QString, RegisterCount> fields;
    // Selected option or list position of the other panels; -1: none.
    std::array<int, RegisterCount> selections{};

    bool operator==(const FakePanelEditors& other) const
    {
        return fields == other.fields && selections == other.selections;
    }

    QString fieldText(int panel) const override { return fields.at(std::size_t(panel)); }
    void setFieldText(int panel, const QString& text) override { fields.at(std::size_t(panel)) = text; }
    int selectedIndex(int panel) const override { return selections.at(std::size_t(panel)); }
    void setSelectedIndex(int panel, int index) override { selections.at(std::size_t(panel)) = index; }
};

} // namespace ardenza::testing

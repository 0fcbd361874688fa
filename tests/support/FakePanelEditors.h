#pragma once

#include "registers/Catalogue.h"
#include "registers/PanelEditors.h"

#include <QList>

// The thirteen editors as plain values, starting as the window starts.
namespace ardenza::testing {

class FakePanelEditors : public registers::PanelEditors {
public:
    FakePanelEditors()
    {
        for (int panel = 0; panel < registers::RegisterCount; ++panel) {
            const registers::CatalogueEntry& entry = registers::registerEntry(panel);
            if (entry.kind == registers::EditorKind::Numeric)
                fields[panel] = QString::fromLatin1(entry.startText);
            else
                selections[panel] = entry.startSelection;
        }
    }

    // Field text of numeric panels; unused for the others.
    QList<QString> fields = QList<QString>(registers::RegisterCount);
    // Selected option or list position of the other panels; -1: none.
    QList<int> selections = QList<int>(registers::RegisterCount, 0);

    bool operator==(const FakePanelEditors& other) const
    {
        return fields == other.fields && selections == other.selections;
    }

    QString fieldText(int panel) const override { return fields.at(panel); }
    void setFieldText(int panel, const QString& text) override { fields[panel] = text; }
    int selectedIndex(int panel) const override { return selections.at(panel); }
    void setSelectedIndex(int panel, int index) override { selections[panel] = index; }
};

} // namespace ardenza::testing

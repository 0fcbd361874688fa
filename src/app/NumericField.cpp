#include "NumericField.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>

namespace ardenza {
namespace {

bool isEditingChord(QKeyEvent* event)
{
    for (auto key : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo,
                     QKeySequence::Redo, QKeySequence::SelectAll})
        if (event->matches(key))
            return true;
    return false;
}

} // namespace

NumericField::NumericField(const FieldRange& range, QWidget* parent) : QLineEdit(parent), range_(range)
{
}

void NumericField::keyPressEvent(QKeyEvent* event)
{
    // Keys without a character (Delete, arrows, Home) are not the filter's business.
    const QString typed = event->text();
    if (!typed.isEmpty() && !isEditingChord(event) && !passesKeyFilter(typed.front().unicode())) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NumericField::focusOutEvent(QFocusEvent* event)
{
    // A context menu takes the focus for a moment; the user has not left the field.
    if (event->reason() != Qt::PopupFocusReason) {
        const QString corrected = textAfterFocusLoss(text(), range_);
        if (corrected != text())
            setText(corrected);
    }
    QLineEdit::focusOutEvent(event);
}

} // namespace ardenza

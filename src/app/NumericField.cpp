#include "app/NumericField.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>

#include <limits>

namespace ardenza::app {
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

NumericField::NumericField(const registers::FieldRange& range, QWidget* parent)
    : QLineEdit(parent), range_(range)
{
    setMaxLength(std::numeric_limits<int>::max());
}

void NumericField::keyPressEvent(QKeyEvent* event)
{
    // QLineEdit inserts no control character itself, so those keys only edit.
    if (!isEditingChord(event) && !keyTextPasses(event->text())) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NumericField::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed letters (dead keys, a compose key) arrive here, never as keys.
    if (commitPasses(event->commitString())) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // The composition still ends or goes on; only its result is dropped.
    QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&withoutCommit);
    event->accept();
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

} // namespace ardenza::app

#pragma once

#include "NumericFieldRules.h"

#include <QLineEdit>

namespace ardenza {

// A line edit that lets only digits and Backspace be typed and pulls its text
// into range when it loses the focus. Copy, cut, paste, undo and select-all
// chords keep working; pasted text is not filtered and meets the focus-loss rule.
class NumericField : public QLineEdit {
    Q_OBJECT
public:
    NumericField(const FieldRange& range, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    FieldRange range_;
};

} // namespace ardenza

#pragma once

#include "app/NumericFieldRules.h"

#include <QLineEdit>

namespace ardenza::app {

// A line edit that lets only digits be typed, by keys or through an input
// method, and pulls its text into range when it loses the focus. Backspace,
// Delete and the other editing keys and chords keep working; pasted text is
// not filtered and meets the focus-loss rule. Its length has no limit.
class NumericField : public QLineEdit {
    Q_OBJECT
public:
    NumericField(const registers::FieldRange& range, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    registers::FieldRange range_;
};

} // namespace ardenza::app

/*
 * Spin arrows step the number in a line edit by one between 0 and a maximum. They read the edit's
 * current text each time rather than keeping a value of their own. Two auto-repeating, focusless
 * tool buttons split the widget's height and call step with +1 or -1.
 */
#include "app/SpinArrows.h"

#include "registers/Catalogue.h"
#include "registers/FieldValue.h"

#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace ardenza::app {
namespace {

QToolButton* makeArrow(Qt::ArrowType arrow, const char* name, const QString& panelTitle, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    // An arrow has no text, so a screen reader would say only "button".
    button->setAccessibleName(QStringLiteral("%1: %2").arg(panelTitle, QLatin1String(name)));
    button->setArrowType(arrow);
    // Holding an arrow down repeats its clicks, so the value keeps stepping.
    button->setAutoRepeat(true);
    // The field keeps the focus, as with the arrow keys of a spin box.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

SpinArrows::SpinArrows(QLineEdit& buddy, int maximum, const QString& panelTitle, QWidget* parent)
    : QWidget(parent), buddy_(buddy), maximum_(maximum), up_(makeArrow(Qt::UpArrow, "up", panelTitle, this)),
      down_(makeArrow(Qt::DownArrow, "down", panelTitle, this))
{
    setFocusPolicy(Qt::NoFocus);
    connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

// With a height of 21, the up arrow gets 10 pixels and the down arrow the remaining 11.
void SpinArrows::resizeEvent(QResizeEvent*)
{
    const int upperHeight = height() / 2;
    up_->setGeometry(0, 0, width(), upperHeight);
    down_->setGeometry(0, upperHeight, width(), height() - upperHeight);
}

// Clamps the field's value into 0..maximum first, so text outside the range steps from the nearest
// bound. A value numericRegisterValue rejects counts as 0.
int SpinArrows::startValue() const
{
    const double value = std::clamp(registers::fieldValue(buddy_.text()), 0.0, double(maximum_));
    return registers::numericRegisterValue(value).value_or(0);
}

// At the bound nothing changes: with a maximum of 255 and 255 shown, up gives 255 again, and the
// text is left untouched.
void SpinArrows::step(int delta)
{
    const int from = startValue();
    const int to = std::clamp(from + delta, 0, maximum_);
    if (to != from)
        buddy_.setText(QString::number(to));
}

} // namespace ardenza::app

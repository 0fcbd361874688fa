#include "app/SpinArrows.h"

#include "registers/Catalogue.h"
#include "registers/FieldValue.h"

#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace ardenza {
namespace {

QToolButton* makeArrow(Qt::ArrowType arrow, const char* name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    // The field keeps the focus, as with the arrow keys of a spin box.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

SpinArrows::SpinArrows(QLineEdit& buddy, int maximum, QWidget* parent)
    : QWidget(parent), buddy_(buddy), maximum_(maximum), up_(makeArrow(Qt::UpArrow, "up", this)),
      down_(makeArrow(Qt::DownArrow, "down", this))
{
    setFocusPolicy(Qt::NoFocus);
    connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void SpinArrows::resizeEvent(QResizeEvent*)
{
    const int upperHeight = height() / 2;
    up_->setGeometry(0, 0, width(), upperHeight);
    down_->setGeometry(0, upperHeight, width(), height() - upperHeight);
}

int SpinArrows::startValue() const
{
    const double value = std::clamp(fieldValue(buddy_.text()), 0.0, double(maximum_));
    return numericRegisterValue(value).value_or(0);
}

void SpinArrows::step(int delta)
{
    const int from = startValue();
    const int to = std::clamp(from + delta, 0, maximum_);
    if (to != from)
        buddy_.setText(QString::number(to));
}

} // namespace ardenza

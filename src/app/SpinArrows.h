#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace ardenza::app {

// The spin arrows beside a numeric field. A click steps from the value the
// field shows (pulled into the bounds), so the arrows always continue from
// what the user sees; the field is written only when the value changes.
class SpinArrows : public QWidget {
    Q_OBJECT
public:
    // Steps between 0 and maximum. A screen reader calls the arrows
    // "<panelTitle>: up" and "<panelTitle>: down".
    SpinArrows(QLineEdit& buddy, int maximum, const QString& panelTitle, QWidget* parent = nullptr);

    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(int delta);
    int startValue() const;

    QLineEdit& buddy_;
    int maximum_;
    QToolButton* up_;
    QToolButton* down_;
};

} // namespace ardenza::app

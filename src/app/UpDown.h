#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace ardenza {

// The spin arrows beside a numeric field. A click steps from the value the
// field shows (pulled into the bounds), so the arrows always continue from
// what the user sees; the field is written only when the value changes.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(QLineEdit& buddy, int lowerBound, int upperBound, QWidget* parent = nullptr);

    int lowerBound() const { return lower_; }
    int upperBound() const { return upper_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(int delta);
    int startValue() const;

    QLineEdit& buddy_;
    int lower_;
    int upper_;
    QToolButton* up_;
    QToolButton* down_;
};

} // namespace ardenza

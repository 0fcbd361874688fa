#pragma once

#include <QComboBox>

namespace ardenza::app {

// A pick-only list that tells when it is about to drop down, so that its
// items can be brought up to date first.
class DropDownList : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override;

signals:
    void aboutToDropDown();
};

} // namespace ardenza::app

#pragma once

#include "panels/UserDialogs.h"

#include <QPointer>
#include <QWidget>

namespace ardenza {

// Real message boxes and file dialogs, modal to the main window.
class QtUserDialogs : public UserDialogs {
public:
    QtUserDialogs();

    void setParentWindow(QWidget* window) { parent_ = window; }

    MessageAnswer showMessage(const MessageRequest& request) override;
    std::optional<QString> chooseFile(const FileDialogRequest& request) override;

private:
    QPointer<QWidget> parent_;
};

} // namespace ardenza

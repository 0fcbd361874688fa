#pragma once

#include "panels/UserDialogs.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace ardenza::app {

// Real message boxes and file dialogs, modal to the main window.
//
// Save and Load share one file dialog's memory for the whole run: each
// dialog starts where the one before it ended, at the file it showed or, with
// no name, in its folder, with the same view, history and sidebar. Nothing of
// it is kept between runs.
class QtUserDialogs : public panels::UserDialogs {
public:
    QtUserDialogs();

    void setParentWindow(QWidget* window) { parent_ = window; }

    panels::MessageAnswer showMessage(const panels::MessageRequest& request) override;
    std::optional<QString> chooseFile(const panels::FileDialogRequest& request) override;

private:
    QPointer<QWidget> parent_;
    QByteArray fileDialogState_;
    QString fileDialogEnd_; // the file, or the folder, the last dialog showed
};

} // namespace ardenza::app

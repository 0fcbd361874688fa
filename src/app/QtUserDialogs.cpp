#include "app/QtUserDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace ardenza {
namespace {

QMessageBox::Icon boxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton boxButton(MessageAnswer answer)
{
    switch (answer) {
    case MessageAnswer::Ok:
        return QMessageBox::Ok;
    case MessageAnswer::Yes:
        return QMessageBox::Yes;
    case MessageAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

} // namespace

MessageAnswer QtUserDialogs::showMessage(const MessageRequest& request)
{
    const QMessageBox::StandardButtons buttons =
        request.buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    QMessageBox box(boxIcon(request.icon), request.title, request.text, buttons, parent_);
    box.setInformativeText(request.details);
    box.setDefaultButton(boxButton(request.defaultAnswer));
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    default:
        return MessageAnswer::Ok;
    }
}

std::optional<QString> QtUserDialogs::chooseFile(const FileDialogRequest& request)
{
    // The program asks its own overwrite question, and adds no suffix.
    const QFileDialog::Options options = QFileDialog::DontConfirmOverwrite;
    const QString path =
        request.mode == FileDialogMode::Save
            ? QFileDialog::getSaveFileName(parent_, QString(), QString(), request.filter, nullptr, options)
            : QFileDialog::getOpenFileName(parent_, QString(), QString(), request.filter, nullptr, options);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace ardenza

#include "app/QtUserDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

namespace ardenza::app {
namespace {

QMessageBox::Icon boxIcon(panels::MessageIcon icon)
{
    switch (icon) {
    case panels::MessageIcon::Information:
        return QMessageBox::Information;
    case panels::MessageIcon::Warning:
        return QMessageBox::Warning;
    case panels::MessageIcon::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton boxButton(panels::MessageAnswer answer)
{
    switch (answer) {
    case panels::MessageAnswer::Ok:
        return QMessageBox::Ok;
    case panels::MessageAnswer::Yes:
        return QMessageBox::Yes;
    case panels::MessageAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

} // namespace

QtUserDialogs::QtUserDialogs()
{
    // Qt's file dialog keeps its folder, history and view in the user's
    // QtProject.conf each time it closes. The program keeps nothing between
    // runs and has no settings of its own, so the user's Qt settings lead
    // to a place where no file can be made.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

panels::MessageAnswer QtUserDialogs::showMessage(const panels::MessageRequest& request)
{
    const QMessageBox::StandardButtons buttons = request.buttons == panels::MessageButtons::YesNo
                                                     ? QMessageBox::Yes | QMessageBox::No
                                                     : QMessageBox::Ok;
    QMessageBox box(boxIcon(request.icon), request.title, request.text, buttons, parent_);
    box.setInformativeText(request.details);
    box.setDefaultButton(boxButton(request.defaultAnswer));
    switch (box.exec()) {
    case QMessageBox::Yes:
        return panels::MessageAnswer::Yes;
    case QMessageBox::No:
        return panels::MessageAnswer::No;
    default:
        return panels::MessageAnswer::Ok;
    }
}

// A dialog of its own each time, made to start where the last one ended. A
// dialog kept hidden instead would keep its name field's completion, which
// can still pop up after the dialog has closed and take the next click.
std::optional<QString> QtUserDialogs::chooseFile(const panels::FileDialogRequest& request)
{
    QFileDialog dialog(parent_);
    // Any name typed into it comes back, so that Load itself can tell that it
    // names no file; the program asks its own overwrite question and adds no
    // suffix. Qt's own dialog for both commands: a desktop's open dialog
    // refuses a name that names no file, and the two share what they show.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(request.mode == panels::FileDialogMode::Open ? QFileDialog::AcceptOpen
                                                                      : QFileDialog::AcceptSave);
    dialog.setNameFilter(request.filter);
    if (!fileDialogState_.isEmpty())
        dialog.restoreState(fileDialogState_);
    if (QFileInfo(fileDialogEnd_).isDir())
        dialog.setDirectory(fileDialogEnd_);
    else if (!fileDialogEnd_.isEmpty())
        dialog.selectFile(fileDialogEnd_);

    const bool chosen = dialog.exec() == QDialog::Accepted;
    // The typed or chosen file, or the folder shown when there is none.
    const QStringList paths = dialog.selectedFiles();
    fileDialogState_ = dialog.saveState();
    fileDialogEnd_ = paths.value(0);
    if (!chosen || paths.isEmpty() || paths.constFirst().isEmpty())
        return std::nullopt;
    return paths.constFirst();
}

} // namespace ardenza::app

#pragma once

#include <QString>

#include <optional>

// The one way the program asks the user something. The window answers with
// real dialogs; tests answer with a script.
namespace ardenza::panels {

enum class MessageIcon { Information, Warning, Error };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

struct MessageRequest {
    QString text;
    QString title;
    MessageIcon icon = MessageIcon::Information;
    MessageButtons buttons = MessageButtons::Ok;
    MessageAnswer defaultAnswer = MessageAnswer::Ok;
    // Optional second paragraph, e.g. the device and the system's reason.
    QString details;
};

enum class FileDialogMode { Open, Save };

struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    // In Qt's filter form, e.g. "Quenmark Config File (*.qcf)".
    QString filter;
};

class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // Modal; returns once the user has answered.
    virtual MessageAnswer showMessage(const MessageRequest& request) = 0;

    // The chosen path exactly as the dialog yields it; nothing when the user
    // cancels or the dialog cannot be shown.
    virtual std::optional<QString> chooseFile(const FileDialogRequest& request) = 0;
};

} // namespace ardenza::panels

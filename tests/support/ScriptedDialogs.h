#pragma once

#include "panels/UserDialogs.h"

#include <QList>
#include <QQueue>

#include <functional>

// Answers dialogs from a script and records every message, so tests never
// sleep waiting for a box.
namespace ardenza::testing {

class ScriptedDialogs : public panels::UserDialogs {
public:
    QList<panels::MessageRequest> messages;
    QList<panels::FileDialogRequest> fileRequests;
    QQueue<panels::MessageAnswer> answers;                        // default: the box's default answer
    QQueue<std::optional<QString>> fileNames;                     // default: cancelled
    std::function<void(const panels::MessageRequest&)> onMessage; // runs while the "box" is open

    panels::MessageAnswer showMessage(const panels::MessageRequest& request) override
    {
        messages.append(request);
        if (onMessage)
            onMessage(request);
        return answers.isEmpty() ? request.defaultAnswer : answers.dequeue();
    }

    std::optional<QString> chooseFile(const panels::FileDialogRequest& request) override
    {
        fileRequests.append(request);
        return fileNames.isEmpty() ? std::nullopt : fileNames.dequeue();
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto& m : messages)
            texts.append(m.text);
        return texts;
    }
};

} // namespace ardenza::testing

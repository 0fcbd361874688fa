// The real window in the rig's guest, offscreen: Load from File brings PROFILE into the
// editors and Write All sends them through COM 1, the guest's adapter. Each box the
// window shows is printed on stdout; the exit status is the number of boxes.
//   ardenza-rig-window PROFILE
#include "app/ArdenzaApp.h"
#include "panels/UserDialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace ardenza;

namespace {

// Every box printed and answered as its default; every file dialog chooses the profile.
class PrintedDialogs : public panels::UserDialogs {
public:
    explicit PrintedDialogs(QString profile) : profile_(std::move(profile)) {}

    panels::MessageAnswer showMessage(const panels::MessageRequest& request) override
    {
        ++boxes;
        std::printf("box: %s %s\n", qPrintable(request.text), qPrintable(request.details));
        return request.defaultAnswer;
    }
    std::optional<QString> chooseFile(const panels::FileDialogRequest&) override { return profile_; }

    int boxes = 0;

private:
    QString profile_;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: ardenza-rig-window PROFILE\n", stderr);
        return 64;
    }
    PrintedDialogs dialogs(QString::fromLocal8Bit(argv[1]));
    app::ArdenzaApp app(dialogs);
    app.window().show();
    QTimer::singleShot(0, &application, [&] {
        for (const char* command : {"Command4", "Command1"})
            app.window().findChild<QPushButton*>(QString::fromLatin1(command))->click();
        application.exit(dialogs.boxes);
    });
    return QApplication::exec();
}

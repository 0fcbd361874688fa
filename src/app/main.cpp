/*
 * Runs the configuration program: builds the app on Qt dialogs, gives the dialogs its window as
 * their parent, shows the window and runs Qt's event loop.
 */
#include "app/ArdenzaApp.h"
#include "app/QtUserDialogs.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ardenza-config"));
    QApplication::setDesktopFileName(QStringLiteral("ardenza-config"));

    ardenza::app::QtUserDialogs dialogs;
    ardenza::app::ArdenzaApp app(dialogs);
    dialogs.setParentWindow(&app.window());
    app.window().show();
    return QApplication::exec();
}

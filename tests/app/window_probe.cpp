// The real window, wired to a module emulator, for tests that drive it
// through an X server. It reads one request a line on stdin and answers
// each with one line of JSON on stdout:
//   where NAME  the centre of control NAME in window coordinates
//   state       focus, field texts and the other editors' selections, frames
//               the module got, boxes shown, the open box or dialog (title,
//               text; a file dialog's folder and the file name it shows),
//               whether the commands are enabled, the fields' focus
//               changes and what reached them as typed text (keys and input
//               method commits)
//   forget      empties the two lists
//   device PATH makes COM 1 name PATH from now on
// Its first line is {"window": id} once the window is on the screen.
#include "app/ArdenzaApp.h"
#include "app/NumericField.h"
#include "app/QtUserDialogs.h"
#include "registers/Catalogue.h"
#include "sim/ModuleEmulator.h"

#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

using namespace ardenza;
using namespace ardenza::app;

namespace {

void answer(const QJsonObject& object)
{
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
    std::fflush(stdout);
}

// Notes what the numeric fields get before they see it themselves.
class FieldEventLog : public QObject {
public:
    QJsonArray focus; // "in Text_1", "out Text_0"
    QJsonArray typed; // "key 7", "commit \u00e9"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
            focus.append(
                QStringLiteral("%1 %2").arg(type == QEvent::FocusIn ? "in" : "out", watched->objectName()));
        } else if (type == QEvent::KeyPress) {
            if (const QString text = static_cast<QKeyEvent*>(event)->text(); !text.isEmpty())
                typed.append(QStringLiteral("key ") + text);
        } else if (type == QEvent::InputMethod) {
            if (const QString commit = static_cast<QInputMethodEvent*>(event)->commitString();
                !commit.isEmpty())
                typed.append(QStringLiteral("commit ") + commit);
        }
        return false;
    }
};

// Real boxes, counted.
class CountedDialogs : public panels::UserDialogs {
public:
    QtUserDialogs real;
    int messages = 0;

    panels::MessageAnswer showMessage(const panels::MessageRequest& request) override
    {
        ++messages;
        return real.showMessage(request);
    }
    std::optional<QString> chooseFile(const panels::FileDialogRequest& request) override
    {
        return real.chooseFile(request);
    }
};

// Answers once the window is exposed, so the driver can focus it.
class ExposeWatch : public QObject {
public:
    explicit ExposeWatch(QWidget& window) : window_(window) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && window_.windowHandle()->isExposed() && !told_) {
            told_ = true;
            answer({{"window", QString::number(window_.winId())}});
        }
        return false;
    }

private:
    QWidget& window_;
    bool told_ = false;
};

class Probe {
public:
    Probe(MainWindow& window, const sim::ModuleEmulator& module, const CountedDialogs& dialogs)
        : window_(window), module_(module), dialogs_(dialogs)
    {
        for (NumericField* field : window_.findChildren<NumericField*>())
            field->installEventFilter(&log_);
    }

    void handle(const QString& line)
    {
        const QString request = line.section(QLatin1Char(' '), 0, 0);
        const QString argument = line.section(QLatin1Char(' '), 1);
        if (request == QLatin1String("where"))
            answerWhere(argument);
        else if (request == QLatin1String("state"))
            answerState();
        else if (request == QLatin1String("forget")) {
            log_.focus = {};
            log_.typed = {};
            answer({});
        } else if (request == QLatin1String("device")) {
            qputenv("ARDENZA_COM1", argument.toLocal8Bit());
            answer({});
        } else
            answer({{"error", QStringLiteral("unknown request '%1'").arg(line)}});
    }

private:
    void answerWhere(const QString& name)
    {
        auto* control = window_.findChild<QWidget*>(name);
        if (!control) {
            answer({{"error", QStringLiteral("no control '%1'").arg(name)}});
            return;
        }
        const QPoint centre = control->mapTo(&window_, control->rect().center());
        answer({{"x", centre.x()}, {"y", centre.y()}});
    }

    void answerState()
    {
        QJsonArray texts;
        QJsonArray selections;
        for (int panel = 0; panel < registers::RegisterCount; ++panel)
            if (registers::registerEntry(panel).kind == registers::EditorKind::Numeric)
                texts.append(window_.fieldText(panel));
            else
                selections.append(window_.selectedIndex(panel));
        QJsonObject modal;
        if (const QWidget* open = QApplication::activeModalWidget()) {
            modal.insert("title", open->windowTitle());
            if (const auto* box = qobject_cast<const QMessageBox*>(open))
                modal.insert("text", box->text());
            // Qt's own dialog names its file name field so.
            if (const auto* files = qobject_cast<const QFileDialog*>(open)) {
                modal.insert("folder", files->directory().canonicalPath());
                if (const auto* name = files->findChild<const QLineEdit*>(QStringLiteral("fileNameEdit")))
                    modal.insert("name", name->text());
            }
        }
        const QWidget* focus = QApplication::focusWidget();
        const auto buttons = window_.findChildren<QPushButton*>();
        const bool enabled =
            std::all_of(buttons.begin(), buttons.end(), [](auto* b) { return b->isEnabled(); });
        answer({{"focus", focus ? focus->objectName() : QString()},
                {"texts", texts},
                {"selections", selections},
                {"modal", modal},
                {"frames", int(module_.frames().size())},
                {"boxes", dialogs_.messages},
                {"boxOpen", QApplication::activeModalWidget() != nullptr},
                {"commandsEnabled", enabled},
                {"fieldFocus", log_.focus},
                {"typed", log_.typed}});
    }

    MainWindow& window_;
    const sim::ModuleEmulator& module_;
    const CountedDialogs& dialogs_;
    FieldEventLog log_;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // It answers at the window's speed, whatever that is.
    sim::ModuleEmulator module(sim::EmulatorOptions{.speedFixed = true});
    QString error;
    if (!module.start(&error)) {
        std::fprintf(stderr, "window_probe: %s\n", qPrintable(error));
        return 1;
    }
    qputenv("ARDENZA_COM1", module.devicePath().toLocal8Bit());

    CountedDialogs dialogs;
    ArdenzaApp app(dialogs);
    dialogs.real.setParentWindow(&app.window());
    Probe probe(app.window(), module, dialogs);
    ExposeWatch exposeWatch(app.window());
    app.window().show();
    app.window().windowHandle()->installEventFilter(&exposeWatch);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char chunk[4096];
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count <= 0) {
            QApplication::quit();
            return;
        }
        pending.append(chunk, count);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            probe.handle(QString::fromUtf8(pending.left(end)));
    });
    return QApplication::exec();
}

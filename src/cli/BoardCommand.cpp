/*
 * Runs the board subcommand. It resolves the store, refuses --records none, starts the board
 * thread through serveBoard, and then runs an event loop until SIGINT or SIGTERM ends it.
 */
#include "cli/BoardCommand.h"

#include "cli/CommandOptions.h"
#include "cli/Output.h"
#include "cli/RecordsSetup.h"
#include "cli/SignalWatcher.h"

#include <QEventLoop>

#include <csignal>

namespace ardenza::cli {

void BoardCommand::declareOptions(CLI::App& board)
{
    board
        .add_option("ADDRESS", "[ADDRESS:]PORT to serve on: 127.0.0.1 unless an IP address is given; port 0: "
                               "any free one; the board's address is printed on standard error")
        ->type_name("[ADDRESS:]PORT")
        ->check(boardAddress(&address_))
        ->required();
}

Outcome<std::unique_ptr<board::BoardThread>> serveBoard(Verbosity verbosity, board::BoardSettings settings)
{
    auto board = std::make_unique<board::BoardThread>(std::move(settings));
    // A page that asks again and again must not fill the terminal with one failure.
    auto lastFailure = std::make_shared<QString>();
    // The lambda holds the shared_ptr, so lastFailure lives as long as the connection does.
    QObject::connect(board.get(), &board::BoardThread::storeFailed, board.get(),
                     [lastFailure](const QString& message) {
                         // std::exchange stores the new message and returns the previous one: A,
                         // A, B, A prints three times.
                         if (message != std::exchange(*lastFailure, message))
                             printError(QStringLiteral("the board: ") + message);
                     });
    // Nothing a client does reaches the terminal but this, at most once a minute.
    if (verbosity == Verbosity::Verbose)
        QObject::connect(board.get(), &board::BoardThread::refused, board.get(),
                         [](const QString& summary) { printError(summary); });
    QString error;
    // The returned Outcome carries ExitCode::Unavailable once the error is printed.
    if (!board->start(&error)) {
        printError(error);
        return ExitCode::Unavailable;
    }
    // Any address that is not loopback gets the warning, whether it is a wildcard or one
    // interface.
    if (!board->address().isLoopback())
        printError(QStringLiteral("warning: the board on %1 can be seen by everyone on that network")
                       .arg(board->address().text()));
    if (verbosity != Verbosity::Quiet)
        printError(QStringLiteral("the board: %1").arg(board->url().toString()));
    return board;
}

ExitCode BoardCommand::run(const CommonOptions& common)
{
    const Outcome<records::StoreLocation> store = chosenStore(common);
    if (!store)
        return store.failure();
    if (store->kind == records::StoreKind::None) {
        printError(QStringLiteral("board shows the records, and --records none names no store"));
        return ExitCode::Usage;
    }
    const Outcome<std::unique_ptr<board::BoardThread>> board = serveBoard(
        common.verbosity, {.address = *address_, .records = *store, .zone = QTimeZone::systemTimeZone()});
    if (!board)
        return board.failure();
    if (common.verbosity != Verbosity::Quiet)
        printError(QStringLiteral("the records of %1; stop with Ctrl+C").arg(store->displayText()));
    QEventLoop serving;
    SignalWatcher signalWatcher({SIGINT, SIGTERM});
    QObject::connect(&signalWatcher, &SignalWatcher::caught, &serving, &QEventLoop::quit);
    // The loop returns only when a caught signal calls quit.
    serving.exec();
    // Stopping by signal counts as success.
    return ExitCode::Success;
}

} // namespace ardenza::cli

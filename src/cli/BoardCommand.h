#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

#include "board/BoardServer.h"
#include "board/BoardThread.h"

#include <memory>
#include <optional>

// The station board as ardenza-cli serves it: the records view alone
// (board), or with the fixture of apply --loop --board.
namespace CLI {
class App;
}

namespace ardenza::cli {

// Serves the board on its settings' address and says where on standard
// error, with a warning when it can be seen beyond this machine.
// Unavailable, reported, when it cannot listen. The store's failures are
// reported as they change; with -v, what the board refused, at most once a
// minute.
Outcome<std::unique_ptr<board::BoardThread>> serveBoard(Verbosity verbosity, board::BoardSettings settings);

// board [ADDRESS:]PORT: the records view until SIGINT or SIGTERM.
class BoardCommand : public CommandUnit {
public:
    void declareOptions(CLI::App& board) override;
    ExitCode run(const CommonOptions& common) override;

private:
    std::optional<board::BoardAddress> address_;
};

} // namespace ardenza::cli

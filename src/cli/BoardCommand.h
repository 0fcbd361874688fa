#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

#include "board/BoardServer.h"
#include "board/BoardThread.h"

#include <memory>

// The station board as ardenza-cli serves it: the records view alone
// (board), or with the fixture of apply --loop --board.
namespace CLI {
class App;
}

namespace ardenza::cli {

// board [ADDRESS:]PORT.
void declareBoardOptions(CLI::App& board, Request& request);

// Serves the board and says where on standard error, with a warning when it
// can be seen beyond this machine. Unavailable, reported, when it cannot
// listen. The store's failures are reported as they change; with -v, what
// the board refused, at most once a minute.
Outcome<std::unique_ptr<board::BoardThread>> serveBoard(const Request& request,
                                                        board::BoardSettings settings);

// board [ADDRESS:]PORT: the records view until SIGINT or SIGTERM.
ExitCode runBoardCommand(const Request& request);

} // namespace ardenza::cli

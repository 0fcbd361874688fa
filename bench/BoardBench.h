#pragma once

#include <QString>

// What the station board costs the loop: apply --loop on eight modules that
// are taken out and put in again and again, without the board and with it
// and fifty event connections reading every message.
namespace ardenza::bench {

// The time per module with and without the board, at 2400 baud on the
// emulator's wire; the program's memory at the start and the end of
// moduleCount modules with the clients connected, at 115200 baud.
void loopWithBoard(const QString& simProgram, const QString& cliProgram, const QString& profile,
                   int moduleCount);

} // namespace ardenza::bench

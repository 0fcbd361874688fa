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

// The time per module at 2400 baud without the board and with it and its
// page open under a bounded abuse run (BoardAbuse), runs interleaved; the
// program's peak resident memory in each and with the page open and no
// abuse; how soon the board refuses a body and closes an idle connection.
void loopWithBoardUnderAbuse(const QString& simProgram, const QString& cliProgram, const QString& profile);

// The same loop over a store of 1,000,000 records of the last 30 days:
// without the board; with it and an operator's page asking /api/info; and
// with that, 8 CSV downloads that never read and a client asking the 30
// days' summary in a loop, runs interleaved. The peak resident memory, the
// operator's answer time and the module's time of each.
void loopWithBoardExports(const QString& simProgram, const QString& cliProgram, const QString& profile);

} // namespace ardenza::bench

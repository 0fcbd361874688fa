/*
 * Holds the nine commands in the order --help lists them, each with its name, description, needs
 * and a factory for its unit. CommandLine::parse walks commandTable to make one subcommand and one
 * fresh unit per entry. commandEntry and commandName look up an entry by its Command value.
 */
#include "cli/CommandTable.h"

#include "cli/ApplyCommand.h"
#include "cli/BoardCommand.h"
#include "cli/DiffCommand.h"
#include "cli/DoctorCommand.h"
#include "cli/GetCommand.h"
#include "cli/PortsCommand.h"
#include "cli/ReadCommand.h"
#include "cli/RecordsCommand.h"
#include "cli/SetCommand.h"

#include <algorithm>
#include <array>

namespace ardenza::cli {
namespace {

// One instantiation per unit type gives each entry a plain function pointer that builds a new unit
// on every call.
template <typename Unit> std::unique_ptr<CommandUnit> make()
{
    return std::make_unique<Unit>();
}

// clang-format off
constexpr std::array<CommandEntry, 9> commands{{
    {Command::Ports, "ports",
     "The serial ports present: COM number, device, by-path and by-id names, description, VID:PID, serial "
     "number, driver, latency timer, busy",
     {}, make<PortsCommand>},
    {Command::Read, "read", "All thirteen registers; qcf output is a profile the window loads",
     {.port = true}, make<ReadCommand>},
    {Command::Get, "get", "Some registers", {.port = true}, make<GetCommand>},
    {Command::Set, "set", "Write registers, then read them back and compare", {.port = true, .store = true},
     make<SetCommand>},
    {Command::Apply, "apply",
     "Write what differs from the profile, read back every written register and compare",
     {.port = true, .store = true, .profile = true}, make<ApplyCommand>},
    {Command::Diff, "diff", "Read and compare with the profile; write nothing",
     {.port = true, .profile = true}, make<DiffCommand>},
    {Command::Doctor, "doctor",
     "Why a port cannot be used, and the fix: group membership, a lock, ModemManager or brltty, a missing "
     "device, a module at another speed; and what an adapter's latency timer means",
     {}, make<DoctorCommand>},
    {Command::Records, "records",
     "The production records, oldest first (with --limit the newest N): one per module that apply or set "
     "wrote; show one, sum them up or forward the spool",
     {.store = true}, make<RecordsCommand>},
    {Command::Board, "board",
     "Serve the records view of the station board alone (for a supervisor's PC) until stopped: the records "
     "with filters, their CSV and a chart of units and first-pass yield",
     {.store = true}, make<BoardCommand>},
}};
// clang-format on

} // namespace

// A view over the static array, so it stays valid for the whole run.
std::span<const CommandEntry> commandTable()
{
    return commands;
}

// Each of the nine Command values has an entry in the table, so the search always finds one.
const CommandEntry& commandEntry(Command command)
{
    return *std::find_if(commands.begin(), commands.end(),
                         [command](const CommandEntry& entry) { return entry.command == command; });
}

// The entry's name, such as "ports", is taken as Latin-1 into a QString.
QString commandName(Command command)
{
    return QLatin1String(commandEntry(command).name);
}

} // namespace ardenza::cli

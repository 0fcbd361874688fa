#include "cli/ApplyCommand.h"

#include "cli/CommandOptions.h"

namespace ardenza::cli {

void ApplyCommand::declareOwnOptions(CLI::App& apply)
{
    Request& request = request_;
    apply.add_flag("--all", request.all, "Write every register, not only those that differ");
    apply.add_flag("--no-verify", request.noVerify, "Do not read back what was written");
    auto* dryRun = apply.add_flag("--dry-run", request.dryRun, "Print the frames in hex, open nothing");
    apply
        .add_option_function<std::vector<std::string>>(
            "--set",
            [&request](const std::vector<std::string>& assignments) {
                request.assignments = qtTexts(assignments);
            },
            "Take this value instead of the profile's")
        ->type_name("REG=VALUE")
        ->allow_extra_args(false);
    auto* loop = apply
                     .add_flag("--loop", request.loop,
                               "Production: wait for each module, apply, wait for it to be taken out, repeat")
                     ->excludes(dryRun);
    auto* unit = addUnitOption(apply, request);
    addTrialOption(apply, request);
    apply
        .add_flag(
            "--scan", request.scan,
            "With --loop: unit ids from standard input, one a line (a barcode scanner's Enter); each "
            "id goes to the module that has waited longest for one, else to the next to arrive on any "
            "port; a line slot:N just before an id keeps it for the next module on the N-th -p; a module "
            "waits for its id; an id scanned twice is refused")
        ->needs(loop)
        ->excludes(unit);
    apply
        .add_option("--board",
                    "Serve the station board on [ADDRESS:]PORT (127.0.0.1 unless an IP address is "
                    "given; port 0: any free one) while the loop runs: a tile per port, the counts, "
                    "the last results and the records view; read-only, its address is printed on "
                    "standard error")
        ->type_name("[ADDRESS:]PORT")
        ->check(boardAddress(&request.board))
        ->needs(loop);
}

QString ApplyCommand::usageProblem() const
{
    if (request_.loop && request_.noVerify)
        return QStringLiteral("--loop verifies every module; leave out --no-verify");
    if (request_.unitId && request_.loop)
        return QStringLiteral("--unit names one module, and --loop works on one after another: scan each "
                              "module's id with --scan");
    return unitOnOnePort();
}

} // namespace ardenza::cli

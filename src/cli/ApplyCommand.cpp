/*
 * Declares apply's options for CLI11: the flags fill members, and --scan and --board fill
 * loopOptions_. loop() yields those options only with --loop, order() turns the rest into an apply
 * job, and usageProblem refuses combinations that the needs and excludes rules do not catch.
 */
#include "cli/ApplyCommand.h"

#include "cli/CommandOptions.h"

namespace ardenza::cli {

void ApplyCommand::declareOwnOptions(CLI::App& apply)
{
    apply.add_flag("--all", all_, "Write every register, not only those that differ");
    apply.add_flag("--no-verify", noVerify_, "Do not read back what was written");
    auto* dryRun = apply.add_flag("--dry-run", dryRun_, "Print the frames in hex, open nothing");
    apply
        .add_option_function<std::vector<std::string>>(
            "--set",
            [this](const std::vector<std::string>& assignments) {
                // The profile's values for these registers are replaced in the job by order().
                writes_.assignments = qtTexts(assignments);
            },
            "Take this value instead of the profile's")
        ->type_name("REG=VALUE")
        ->allow_extra_args(false);
    auto* loop = apply
                     .add_flag("--loop", loop_,
                               "Production: wait for each module, apply, wait for it to be taken out, repeat")
                     ->excludes(dryRun);
    auto* unit = addUnitOption(apply, writes_);
    addTrialOption(apply, writes_);
    apply
        .add_flag(
            "--scan", loopOptions_.scan,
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
        ->check(boardAddress(&loopOptions_.board))
        ->needs(loop);
}

std::optional<LoopOptions> ApplyCommand::loop() const
{
    return loop_ ? std::optional(loopOptions_) : std::nullopt;
}

station::JobOrder ApplyCommand::order() const
{
    return {.kind = station::JobKind::Apply,
            .assignments = writes_.assignments,
            .profilePath = profilePath_,
            .writeAll = all_,
            .verify = !noVerify_};
}

QString ApplyCommand::usageProblem() const
{
    // --no-verify is refused with --loop, since every looped module is read back.
    if (loop_ && noVerify_)
        return QStringLiteral("--loop verifies every module; leave out --no-verify");
    // This also covers --loop with --unit but no --scan, which the excludes rule does not catch.
    if (writes_.unitId && loop_)
        return QStringLiteral("--unit names one module, and --loop works on one after another: scan each "
                              "module's id with --scan");
    // Any other problem is left to ModuleCommand's check of --unit against the ports.
    return unitOnOnePort();
}

} // namespace ardenza::cli

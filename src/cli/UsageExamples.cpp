/*
 * Keeps the help examples as a constant table of command lines, each with the words that explain
 * it. usageExamples hands out a span over that table.
 */
#include "cli/UsageExamples.h"

#include <array>

namespace ardenza::cli {

std::span<const UsageExample> usageExamples()
{
    // Only pointers to string literals are stored, so the table is built at compile time and holds
    // no objects to construct or free.
    static constexpr std::array examples{
        UsageExample{"ardenza-cli ports",
                     "The serial ports present, with the COM number the window gives each."},
        UsageExample{"ardenza-cli -p COM1 read", "All thirteen registers of the module on COM 1."},
        UsageExample{"ardenza-cli -p /dev/ttyUSB0 set power=\"+7dBm Narrow\" tx-channel=3",
                     "Write two registers, read them back and compare."},
        UsageExample{
            "ardenza-cli -p COM1 read --format qcf -o my-module.qcf",
            "Save what the module holds as a profile, which the window's Load from File brings back."},
        UsageExample{"ardenza-cli -p COM1 diff line.qcf",
                     "Compare the module with a profile and write nothing; exit status 1 when it differs."},
        UsageExample{"ardenza-cli -b auto -p COM1 doctor",
                     "Why the port cannot be used, and at which speed its module answers."},
        UsageExample{
            "ardenza-cli --station line-1 apply line.qcf --loop --board 8080 -p COM1 -p COM2",
            "Run a fixture of two ports: every module put in gets the profile, verified and recorded, "
            "and the station board is served on http://127.0.0.1:8080/."},
        UsageExample{"ardenza-cli records summary --by station",
                     "Units, passed, failed and first-pass yield per station."},
        UsageExample{"ardenza-cli records --since 2026-12-16 --until 2026-12-16 --format csv -o day.csv",
                     "The records of a day as CSV, for a spreadsheet."},
        UsageExample{"ardenza-cli records show 1bb008a6",
                     "One record with its registers, named by the beginning of its id."},
    };
    // The span points into static storage, so it stays valid for the whole program and the caller
    // may keep it.
    return examples;
}

} // namespace ardenza::cli

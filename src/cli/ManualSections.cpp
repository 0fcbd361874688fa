// Writes, at build time, the help2man include file of ardenza-cli's manual
// page; with --exit-status-table, the table of the reference page instead.
#include "cli/HelpSections.h"

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    const bool table = argc == 2 && std::strcmp(argv[1], "--exit-status-table") == 0;
    const QString text = table ? ardenza::cli::exitStatusTable() : ardenza::cli::manualSections();
    return std::fputs(text.toUtf8().constData(), stdout) < 0 ? 1 : 0;
}

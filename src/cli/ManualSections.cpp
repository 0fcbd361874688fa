// Writes the help2man include file of ardenza-cli's manual page at build time.
#include "cli/HelpSections.h"

#include <cstdio>

int main()
{
    return std::fputs(ardenza::cli::manualSections().toUtf8().constData(), stdout) < 0 ? 1 : 0;
}

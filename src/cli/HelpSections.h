#pragma once

#include <QString>

// The examples and the exit statuses, from their tables: as the end of
// ardenza-cli --help, and as the sections of its manual page.
namespace ardenza::cli {

QString helpSections();

// A help2man include file with the EXAMPLES and EXIT STATUS sections.
QString manualSections();

} // namespace ardenza::cli

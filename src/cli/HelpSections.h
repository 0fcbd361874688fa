#pragma once

#include <QString>

// The examples and the exit statuses, from their tables: as the end of
// ardenza-cli --help, as the sections of its manual page, and as the table
// of the reference page.
namespace ardenza::cli {

QString helpSections();

// A help2man include file with the EXAMPLES and EXIT STATUS sections.
QString manualSections();

// The exit statuses as the Markdown table of the command line's reference page.
QString exitStatusTable();

} // namespace ardenza::cli

#pragma once

#include <span>

// The examples that ardenza-cli --help ends with and its manual page lists.
namespace ardenza::cli {

struct UsageExample {
    const char* commandLine;
    const char* what;
};

std::span<const UsageExample> usageExamples();

} // namespace ardenza::cli

#pragma once

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <string>

// What the fuzz targets share: a property that must hold, and the input's
// bytes as Qt's.
namespace ardenza::fuzz {

inline void require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

inline QByteArray bytesOf(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace ardenza::fuzz

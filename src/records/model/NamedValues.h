/*
 * Looks values up in small fixed tables that pair each enumerator with its text. The same linear
 * scan serves both directions, and namesIn lists the texts in table order.
 */
#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

// Enumerations that have names in the stores and on the command line, each
// from one table.
namespace ardenza::records {

template <typename Enum> struct NamedValue {
    Enum value;
    const char* name;
};

template <typename Enum, std::size_t N>
QString nameIn(const std::array<NamedValue<Enum>, N>& table, Enum value)
{
    // A value missing from the table gives an empty string, not an error.
    for (const NamedValue<Enum>& entry : table)
        if (entry.value == value)
            return QLatin1String(entry.name);
    return {};
}

template <typename Enum, std::size_t N>
std::optional<Enum> valueIn(const std::array<NamedValue<Enum>, N>& table, QStringView name)
{
    // The match is exact and case-sensitive; with two entries of one name, the first wins.
    for (const NamedValue<Enum>& entry : table)
        if (name == QLatin1String(entry.name))
            return entry.value;
    return std::nullopt;
}

template <typename Enum, std::size_t N> QStringList namesIn(const std::array<NamedValue<Enum>, N>& table)
{
    QStringList names;
    for (const NamedValue<Enum>& entry : table)
        names.append(QLatin1String(entry.name));
    return names;
}

} // namespace ardenza::records

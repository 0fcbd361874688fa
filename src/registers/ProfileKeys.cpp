/*
 * Builds, once, the thirteen profile keys in file order. Register indices are sorted by editor
 * kind and then address, and each index is mapped to its section name, its "para_" key and the
 * index itself. Every index 0..12 appears exactly once.
 */
#include "registers/ProfileKeys.h"

#include <algorithm>
#include <numeric>

namespace ardenza::registers {
namespace {

QString sectionName(EditorKind kind)
{
    switch (kind) {
    case EditorKind::Numeric:
        return QStringLiteral("VALUES");
    case EditorKind::Option:
        return QStringLiteral("OPTIONS");
    case EditorKind::List:
        return QStringLiteral("DROPDOWN");
    }
    // Reached only for a kind outside the enum.
    return {};
}

QString keyName(quint8 address)
{
    // For example, address 0x0D gives "para_0D".
    return QStringLiteral("para_") + QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0')).toUpper();
}

std::array<ProfileKey, RegisterCount> keysInFileOrder()
{
    std::array<int, RegisterCount> indices;
    std::iota(indices.begin(), indices.end(), 0);
    // Sections follow the editor kinds' order; keys within one go by address.
    std::sort(indices.begin(), indices.end(), [](int a, int b) {
        const CatalogueEntry& x = registerEntry(a);
        const CatalogueEntry& y = registerEntry(b);
        // The enum order Numeric, Option, List gives the section order. In VALUES, addresses 0x00,
        // 0x01, 0x05, 0x06 and 0x09 put the indices in the order 0, 1, 2, 4, 3.
        return x.kind != y.kind ? x.kind < y.kind : x.address < y.address;
    });
    std::array<ProfileKey, RegisterCount> keys;
    std::transform(indices.begin(), indices.end(), keys.begin(), [](int index) {
        const CatalogueEntry& entry = registerEntry(index);
        return ProfileKey{sectionName(entry.kind), keyName(entry.address), index};
    });
    return keys;
}

} // namespace

const std::array<ProfileKey, RegisterCount>& profileKeys()
{
    // The static local is initialised only on the first call.
    static const std::array<ProfileKey, RegisterCount> keys = keysInFileOrder();
    return keys;
}

} // namespace ardenza::registers

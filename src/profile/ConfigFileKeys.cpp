/*
 * Builds, once, the table of file keys. Panels are sorted by editor kind and then by register
 * address. Each key takes its section name from the kind and its key name from the address.
 */
#include "ConfigFileKeys.h"

#include <algorithm>
#include <numeric>

namespace ardenza {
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
    return {};
}

QString keyName(quint8 address)
{
    // For example, address 10 gives "%1" padded to two hex digits, "0a", which becomes "para_0A".
    return QStringLiteral("para_") + QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0')).toUpper();
}

std::array<ConfigFileKey, PanelCount> keysInFileOrder()
{
    std::array<int, PanelCount> panels;
    std::iota(panels.begin(), panels.end(), 0);
    // Sections follow the editor kinds' order; keys within one go by address.
    std::sort(panels.begin(), panels.end(), [](int a, int b) {
        const PanelEntry& x = panelEntry(a);
        const PanelEntry& y = panelEntry(b);
        // Kinds compare in their declared order, Numeric, Option, List, which sets the order of
        // the sections.
        return x.kind != y.kind ? x.kind < y.kind : x.address < y.address;
    });
    std::array<ConfigFileKey, PanelCount> keys;
    std::transform(panels.begin(), panels.end(), keys.begin(), [](int panel) {
        const PanelEntry& entry = panelEntry(panel);
        return ConfigFileKey{sectionName(entry.kind), keyName(entry.address), panel};
    });
    return keys;
}

} // namespace

const std::array<ConfigFileKey, PanelCount>& configFileKeys()
{
    // The local static is built on the first call and then shared by every caller.
    static const std::array<ConfigFileKey, PanelCount> keys = keysInFileOrder();
    return keys;
}

} // namespace ardenza

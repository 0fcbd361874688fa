/*
 * Turns option texts into the emulator's settings: fault names, register value and address lists,
 * and delay ranges, each parser returning nothing with the reason in *error for bad text.
 * pickReplyDelayMs draws a reply's delay from the configured range, and applyFault turns a correct
 * reply into the bytes the chosen fault puts on the wire.
 */
#include "sim/EmulatorOptions.h"

#include "sim/RegisterBank.h"

#include <QRandomGenerator>
#include <QString>

#include <array>

namespace ardenza::sim {

std::optional<Fault> faultFromName(QStringView name)
{
    struct Named {
        const char* name;
        Fault fault;
    };
    // Lookup is by exact, case-sensitive name; any other name gives nullopt.
    constexpr std::array<Named, 6> faults{{{"none", Fault::None},
                                           {"no-reply", Fault::NoReply},
                                           {"nak", Fault::Nak},
                                           {"short", Fault::ShortReply},
                                           {"extra", Fault::ExtraBytes},
                                           {"lost-once", Fault::LostOnce}}};
    for (const Named& named : faults)
        if (name == QLatin1String(named.name))
            return named.fault;
    return std::nullopt;
}

namespace {

// A 0x or 0X prefix switches to base 16 whatever base was asked, so values may be written in hex;
// a bare "0x" leaves empty text, which is refused.
std::optional<int> number(QStringView text, int base)
{
    if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        text = text.sliced(2);
        base = 16;
    }
    bool ok = false;
    const int value = text.toInt(&ok, base);
    return ok && !text.isEmpty() ? std::optional<int>(value) : std::nullopt;
}

std::optional<int> address(QStringView text, QString* error)
{
    const std::optional<int> found = number(text, 16);
    // Addresses are hex even without 0x, so "0E" is 14; anything below 0 or from AddressCount up
    // is refused.
    if (!found || *found < 0 || *found >= AddressCount) {
        *error = QStringLiteral("%1 is no register address (00 to 0E)").arg(text);
        return std::nullopt;
    }
    return found;
}

} // namespace

std::optional<QMap<int, quint8>> registerValuesFromList(QStringView list, QString* error)
{
    QMap<int, quint8> values;
    for (const QStringView item : list.split(u',')) {
        const qsizetype equals = item.indexOf(u'=');
        // An item with no '=' or starting with one has no address; an empty list, split into one
        // empty item, ends here too.
        if (equals <= 0) {
            *error = QStringLiteral("%1: write ADDRESS=VALUE").arg(item);
            return std::nullopt;
        }
        const std::optional<int> at = address(item.first(equals), error);
        if (!at)
            return std::nullopt;
        // Values are decimal unless written with 0x, and must fit a register byte, 0 to 255.
        const std::optional<int> value = number(item.sliced(equals + 1), 10);
        if (!value || *value < 0 || *value > 255) {
            *error = QStringLiteral("%1 is no register value (0 to 255)").arg(item.sliced(equals + 1));
            return std::nullopt;
        }
        // A repeated address keeps the last value given.
        values.insert(*at, quint8(*value));
    }
    return values;
}

std::optional<QList<int>> registerAddressesFromList(QStringView list, QString* error)
{
    QList<int> addresses;
    // As with values, an empty list is one empty item and is refused as no address.
    for (const QStringView item : list.split(u',')) {
        const std::optional<int> at = address(item, error);
        if (!at)
            return std::nullopt;
        addresses.append(*at);
    }
    return addresses;
}

std::optional<DelayRange> delayRangeFromText(QStringView text, QString* error)
{
    // Without a dash the same number is both ends, so "250" means 250 to 250; a leading minus
    // splits at index 0 and leaves an empty start that does not parse, so negatives are refused
    // either way.
    const qsizetype dash = text.indexOf(u'-');
    const QStringView from = dash < 0 ? text : text.first(dash);
    const QStringView to = dash < 0 ? text : text.sliced(dash + 1);
    bool fromOk = false;
    bool toOk = false;
    const DelayRange range{from.toInt(&fromOk), to.toInt(&toOk)};
    if (!fromOk || !toOk || range.fromMs < 0 || range.toMs < range.fromMs) {
        *error =
            QStringLiteral("%1: write MS or FROM-TO, in whole milliseconds, FROM no more than TO").arg(text);
        return std::nullopt;
    }
    return range;
}

int EmulatorOptions::pickReplyDelayMs(QRandomGenerator& random) const
{
    // A top at or below the base gives the base; otherwise bounded's exclusive upper end is raised
    // by one so replyDelayUpToMs itself can be drawn, e.g. 180 and 260 draw from 180 to 260
    // inclusive.
    if (replyDelayUpToMs <= replyDelayMs)
        return replyDelayMs;
    return int(random.bounded(replyDelayMs, replyDelayUpToMs + 1));
}

QByteArray applyFault(Fault fault, const QByteArray& reply)
{
    switch (fault) {
    case Fault::None:
    case Fault::LostOnce:
        return reply;
    case Fault::NoReply:
        return {};
    case Fault::Nak:
        // Replaces the first byte with 0x15 and keeps the rest; an empty reply becomes that one
        // byte.
        return char(0x15) + reply.mid(1);
    case Fault::ShortReply:
        // Drops the reply's last byte.
        return reply.chopped(1);
    case Fault::ExtraBytes:
        return reply + QByteArray("\x55\xAA", 2);
    }
    return reply;
}

} // namespace ardenza::sim

/*
 * Finds the speed at which a module answers by setting the line to each speed and reading the
 * probe register. findModuleSpeed tries the given speed and then the rest of the search order,
 * while findOtherSpeed tries only the rest. Both leave the line at the given speed when nothing
 * answers. OtherSpeedWatch spreads such probes over production polls one speed at a time, and the
 * text helpers word the results.
 */
#include "station/SpeedSearch.h"

#include "registers/Catalogue.h"
#include "registers/LineDefaults.h"

#include <QStringList>

namespace ardenza::station {
namespace {

QString speedList(const QList<qint32>& speeds)
{
    QStringList texts;
    for (const qint32 speed : speeds)
        texts.append(QString::number(speed));
    // Expects at least one speed: 9600, 19200 and 38400 become "9600, 19200 or 38400", and one
    // speed stands alone.
    const QString last = texts.takeLast();
    return texts.isEmpty() ? last : texts.join(QLatin1String(", ")) + QLatin1String(" or ") + last;
}

// The search order without the speed already tried.
QList<qint32> speedsOtherThan(qint32 first)
{
    QList<qint32> others;
    for (const qint32 speed : registers::speedSearchOrder)
        if (speed != first)
            others.append(speed);
    return others;
}

bool probeAnswers(link::LinkSession& session)
{
    return session.readRegister(registers::registerEntry(registers::ProbeRegister).address).acknowledged();
}

// Without an answer the session is back at restore.
SpeedSearch searchSpeeds(link::LinkSession& session, const QList<qint32>& order, qint32 restore,
                         const std::atomic<bool>& stop)
{
    SpeedSearch search;
    for (const qint32 speed : order) {
        // A stop or a closed session ends the search with what was tried so far.
        if (stop || !session.isOpen())
            break;
        // A speed the adapter cannot be set to counts as unreachable, not as tried.
        if (!session.setLineSpeed(speed)) {
            search.unreachable.append(speed);
            continue;
        }
        search.tried.append(speed);
        if (probeAnswers(session)) {
            search.found = speed;
            return search;
        }
    }
    // The line is restored only when nothing answered; a found speed stays set.
    session.setLineSpeed(restore);
    return search;
}

} // namespace

SpeedSearch findModuleSpeed(link::LinkSession& session, qint32 first, const std::atomic<bool>& stop)
{
    return searchSpeeds(session, QList<qint32>{first} + speedsOtherThan(first), first, stop);
}

std::optional<qint32> findOtherSpeed(link::LinkSession& session, qint32 given, const std::atomic<bool>& stop)
{
    return searchSpeeds(session, speedsOtherThan(given), given, stop).found;
}

OtherSpeedWatch::OtherSpeedWatch(qint32 own) : own_(own), others_(speedsOtherThan(own)) {}

std::optional<qint32> OtherSpeedWatch::poll(link::LinkSession& session)
{
    // While a module answers at another speed, every poll probes; otherwise only every
    // PollsPerProbe-th poll does.
    if (!answering_ && ++polls_ % PollsPerProbe != 0)
        return std::nullopt;
    const qint32 speed = others_.at(next_);
    // The probe runs only if the speed was set, and the line goes back to its own speed either
    // way.
    answering_ = session.setLineSpeed(speed) && probeAnswers(session);
    session.setLineSpeed(own_);
    if (answering_)
        return speed;
    // Only a silent speed moves the watch on, so an answering speed is checked again next time.
    next_ = (next_ + 1) % others_.size();
    return std::nullopt;
}

QString otherSpeedHint(qint32 speed)
{
    return QStringLiteral("a module answers at %1 baud: use -b %1 or -b auto").arg(speed);
}

QString speedSearchFailure(const SpeedSearch& search)
{
    QStringList parts;
    if (!search.tried.isEmpty())
        parts.append(QStringLiteral("no module answers at %1 baud").arg(speedList(search.tried)));
    if (!search.unreachable.isEmpty())
        parts.append(QStringLiteral("the adapter cannot reach %1 baud").arg(speedList(search.unreachable)));
    // The parts are joined with "; ", giving empty text when both lists are empty.
    return parts.join(QLatin1String("; "));
}

} // namespace ardenza::station

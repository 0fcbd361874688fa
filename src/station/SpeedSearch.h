#pragma once

#include "link/LinkSession.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <optional>

// -b auto: the speed a module answers at, found on an open session with a
// probe read at each speed, one reply limit each, without repeats.
namespace ardenza::station {

struct SpeedSearch {
    std::optional<qint32> found; // the session talks at it now
    QList<qint32> tried;         // in order, the one found last
    QList<qint32> unreachable;   // speeds the adapter could not set
};

// Tries first, then the others in the search order, until one answers, the
// device fails or a stop comes. Without an answer the session is back at first.
SpeedSearch findModuleSpeed(LinkSession& session, qint32 first, const std::atomic<bool>& stop);

// "no module answers at 2400, 9600 or 19200 baud; the adapter cannot reach 10400 or 31250 baud"
QString speedSearchFailure(const SpeedSearch& search);

} // namespace ardenza::station

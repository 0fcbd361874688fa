#include "station/ScannedUnits.h"

#include <QMutexLocker>

namespace ardenza::station {

bool ScannedUnits::add(const QString& id)
{
    {
        const QMutexLocker lock(&mutex_);
        if (scanned_.contains(id))
            return false;
        scanned_.insert(id);
        waiting_.append(id);
    }
    emit changed();
    return true;
}

void ScannedUnits::close()
{
    {
        const QMutexLocker lock(&mutex_);
        closed_ = true;
    }
    emit changed();
}

ScannedUnits::Taken ScannedUnits::take()
{
    const QMutexLocker lock(&mutex_);
    if (waiting_.isEmpty())
        return {.closed = closed_};
    return {.id = waiting_.takeFirst()};
}

void ScannedUnits::putBack(const QString& id)
{
    const QMutexLocker lock(&mutex_);
    waiting_.prepend(id);
}

} // namespace ardenza::station

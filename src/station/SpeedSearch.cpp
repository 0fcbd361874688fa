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
    const QString last = texts.takeLast();
    return texts.isEmpty() ? last : texts.join(QLatin1String(", ")) + QLatin1String(" or ") + last;
}

} // namespace

SpeedSearch findModuleSpeed(LinkSession& session, qint32 first, const std::atomic<bool>& stop)
{
    QList<qint32> order{first};
    for (const qint32 speed : speedSearchOrder)
        if (speed != first)
            order.append(speed);
    SpeedSearch search;
    for (const qint32 speed : order) {
        if (stop || !session.isOpen())
            break;
        if (!session.setLineSpeed(speed)) {
            search.unreachable.append(speed);
            continue;
        }
        search.tried.append(speed);
        if (session.readRegister(registerEntry(ProbeRegister).address).acknowledged()) {
            search.found = speed;
            return search;
        }
    }
    session.setLineSpeed(first);
    return search;
}

QString speedSearchFailure(const SpeedSearch& search)
{
    QStringList parts;
    if (!search.tried.isEmpty())
        parts.append(QStringLiteral("no module answers at %1 baud").arg(speedList(search.tried)));
    if (!search.unreachable.isEmpty())
        parts.append(QStringLiteral("the adapter cannot reach %1 baud").arg(speedList(search.unreachable)));
    return parts.join(QLatin1String("; "));
}

} // namespace ardenza::station

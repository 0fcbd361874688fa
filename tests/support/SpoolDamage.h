#pragma once

#include "support/RecordSamples.h"
#include "support/TestFolder.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <functional>

// Damage done to a SQLite file on purpose, and what of the rows on its
// pages can be told from the bytes alone, without SQLite.
namespace ardenza::testing {

// What a test does to a spool's file: bytes from an offset overwritten
// with garbage or zeros, or the file cut there.
struct Damage {
    enum Kind { Garbage, Zeros, Cut } kind = Garbage;
    qint64 from = 0;
    qint64 length = 0; // not for Cut
};
using Placement = std::function<Damage(const QByteArray& file)>;

// SQLite's default page, which the spool is made with.
inline constexpr qint64 PageSize = 4096;

inline QByteArray damaged(QByteArray file, const Damage& damage)
{
    switch (damage.kind) {
    case Damage::Garbage: {
        QRandomGenerator garbage(24);
        for (qint64 i = damage.from; i < damage.from + damage.length; ++i)
            file[i] = char(garbage.bounded(256));
        break;
    }
    case Damage::Zeros:
        file.replace(damage.from, damage.length, QByteArray(damage.length, '\0'));
        break;
    case Damage::Cut:
        file.truncate(damage.from);
        break;
    }
    return file;
}

// The pages that hold rows of tables (b-tree leaves, type 13), read from the
// bytes without SQLite; keep chooses them by their first byte's offset.
inline QList<QByteArray> tableLeaves(const QByteArray& file, const std::function<bool(qint64)>& keep = {})
{
    QList<QByteArray> pages;
    for (qint64 start = 0; start + PageSize <= file.size(); start += PageSize) {
        const qint64 header = start == 0 ? 100 : 0; // the file's header comes first on page 1
        if (file.at(start + header) == 13 && (!keep || keep(start)))
            pages.append(file.mid(start, PageSize));
    }
    return pages;
}

// The numbers of the sample records whose rows the pages hold, by their unit ids.
inline QSet<int> unitsIn(const QList<QByteArray>& pages)
{
    static const QRegularExpression unit(QStringLiteral("unit-(\\d+)"));
    QSet<int> units;
    for (const QByteArray& page : pages)
        for (const QRegularExpressionMatch& match : unit.globalMatch(QString::fromLatin1(page)))
            units.insert(match.captured(1).toInt());
    return units;
}

// The page of table rows nearest the middle of the file that holds this text.
inline Placement pageHolding(const QByteArray& text)
{
    return [text](const QByteArray& file) {
        qint64 best = -1;
        for (qint64 start = PageSize; start + PageSize <= file.size(); start += PageSize)
            if (file.at(start) == 13 && file.mid(start, PageSize).contains(text) &&
                (best < 0 || qAbs(start - file.size() / 2) < qAbs(best - file.size() / 2)))
                best = start;
        if (best < 0)
            qFatal("no page holds %s", text.constData());
        return Damage{.kind = Damage::Garbage, .from = best, .length = PageSize};
    };
}

struct DamagedSpool {
    QByteArray whole; // before the damage
    Damage damage;
    QByteArray broken;
};

// A spool at path with the samples numbered below count, then damaged.
inline DamagedSpool damagedSpool(const QString& path, int count, const Placement& placement)
{
    {
        records::RecordStore spool(
            {.kind = records::StoreKind::Sqlite, .text = "sqlite:" + path, .path = path});
        records::StoreError error;
        for (int n = 0; n < count; ++n)
            if (!spool.insert(sampleRecord(n), &error))
                qFatal("%s", qPrintable(error.message));
    }
    DamagedSpool spool{.whole = TestFolder::bytes(path)};
    spool.damage = placement(spool.whole);
    spool.broken = damaged(spool.whole, spool.damage);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(spool.broken) != spool.broken.size())
        qFatal("cannot damage %s", qPrintable(path));
    return spool;
}

inline Damage zeroedHeader(const QByteArray&)
{
    return {.kind = Damage::Zeros, .from = 0, .length = 100};
}

} // namespace ardenza::testing

#pragma once

#include "Figures.h"
#include "link/TransactionResult.h"
#include "registers/Catalogue.h"

#include <QElapsedTimer>

#include <optional>

namespace ardenza::bench {

// An apply+verify's 39 transactions (each register read, written with the
// value it holds and read back) through transact(address, value to write
// or none), runs times; the median of the runs' seconds.
template <typename Transact> double applyVerifySeconds(int runs, Transact transact)
{
    QList<double> samples;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        for (int panel = 0; panel < registers::RegisterCount; ++panel) {
            const quint8 address = registers::registerEntry(panel).address;
            const link::TransactionResult read = transact(address, std::nullopt);
            if (!read.value || !transact(address, read.value).acknowledged() ||
                !transact(address, std::nullopt).acknowledged())
                fail(QStringLiteral("a transaction went unanswered"));
        }
        samples << double(clock.nsecsElapsed()) / 1e9;
    }
    return median(samples);
}

} // namespace ardenza::bench

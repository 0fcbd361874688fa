#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

// How every figure of the bench is printed: one row, measured against a
// reference, with the ratio and its target.
namespace ardenza::bench {

// What a failing bench must stop first: the servers it started, which
// would otherwise outlive it.
inline std::function<void()>& onFailure()
{
    static std::function<void()> stop;
    return stop;
}

[[noreturn]] inline void fail(const QString& message)
{
    std::fprintf(stderr, "ardenza-bench: %s\n", qPrintable(message));
    if (onFailure())
        onFailure()();
    std::exit(1);
}

inline double median(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2);
}

inline void printRow(const char* figure, const QString& measured, const QString& reference,
                     const QString& ratio, const char* target)
{
    std::printf("%-46s %14s %14s %9s  %s\n", figure, qPrintable(measured), qPrintable(reference),
                qPrintable(ratio), target);
    std::fflush(stdout);
}

inline QString ms(double seconds)
{
    return QStringLiteral("%1 ms").arg(seconds * 1e3, 0, 'f', 3);
}

inline QString times(double ratio)
{
    return QStringLiteral("%1x").arg(ratio, 0, 'f', 2);
}

} // namespace ardenza::bench

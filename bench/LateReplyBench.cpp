/*
 * Measures what the late-reply guard adds to transactions that always get their whole reply, and
 * then what one missing reply costs the next read. guardLookSeconds times the guard's own two
 * calls in isolation. printCost subtracts that look, once per apply+verify transaction, from a
 * real apply+verify timing to get the reference. lateReplyGuard takes that timing first through
 * one open session and then through ModuleLink, on an emulator fixed at 115200 baud. It finishes
 * with a second emulator that never answers, timing the read that follows an unanswered one.
 */
#include "LateReplyBench.h"

#include "ApplyTransactions.h"
#include "Figures.h"
#include "link/LateReplyGuard.h"
#include "link/LinkSession.h"
#include "link/ModuleLink.h"
#include "link/RegisterFrames.h"
#include "registers/Catalogue.h"
#include "registers/LineDefaults.h"
#include "sim/EmulatorProcess.h"

#include <QElapsedTimer>

namespace ardenza::bench {
namespace {

constexpr int LookRuns = 1'000'000;
constexpr int ApplyRuns = 11;
constexpr int LateRuns = 3;
constexpr qint32 FastSpeed = 115200;
constexpr int ApplyTransactions = 3 * registers::RegisterCount; // read, write, read back

// The guard's part of one transaction that got its whole reply: the look
// before the frame and the reply's count after it.
double guardLookSeconds()
{
    link::LateReplyGuard guard;
    qint64 guarded = 0;
    QElapsedTimer clock;
    clock.start();
    for (int run = 0; run < LookRuns; ++run) {
        // Summing remainingMs lets the loop end in a check: a reply that arrived whole must leave
        // the guard at zero on every pass.
        guarded += guard.remainingMs();
        // Passing ReadReplyLength as both the expected and the received count models a complete
        // reply.
        guard.afterReply(link::ReadReplyLength, link::ReadReplyLength, registers::ReplyTimeLimitMs,
                         FastSpeed);
    }
    // Each sample is one remainingMs plus one afterReply, the guard's whole share of a single
    // transaction.
    const double seconds = double(clock.nsecsElapsed()) / 1e9 / LookRuns;
    if (guarded != 0)
        fail(QStringLiteral("a whole reply raised the guard"));
    return seconds;
}

void printCost(const char* figure, double seconds, double looks)
{
    // The reference is the same run less one look per transaction. For example, with 400 ms
    // measured and a 100 ns look over 39 transactions, the reference is 400 ms less 3.9 µs.
    const double without = seconds - ApplyTransactions * looks;
    printRow(figure, ms(seconds), ms(without), times(seconds / without), "target <= 1.01x");
}

} // namespace

void lateReplyGuard(const QString& simProgram)
{
    sim::EmulatorProcess module(simProgram);
    QString error;
    if (!module.start(
            {QStringLiteral("--speed-fixed"), QStringLiteral("--wire-speed"), QString::number(FastSpeed)},
            &error))
        fail(error);
    const link::PortSettings port{module.devicePath(), FastSpeed};

    const double looks = guardLookSeconds();
    printRow("late-reply guard: its look per transaction",
             QStringLiteral("%1 ns").arg(looks * 1e9, 0, 'f', 1), QString(), QString(), "");
    link::SessionOpening opening = link::openSession(port);
    if (!opening.session)
        fail(opening.failure.systemText);
    link::LinkSession& session = *opening.session;
    printCost("  a session's 39 vs the same less the looks",
              applyVerifySeconds(ApplyRuns,
                                 [&](quint8 address, std::optional<quint8> value) {
                                     return value ? session.writeRegister(address, *value)
                                                  : session.readRegister(address);
                                 }),
              looks);
    // Closing the session frees the device, because ModuleLink opens the port on each call.
    opening.session.reset(); // the window opens the port itself
    link::ModuleLink link;
    printCost("  the window's 39 vs the same less the looks",
              applyVerifySeconds(ApplyRuns,
                                 [&](quint8 address, std::optional<quint8> value) {
                                     return value ? link.writeRegister(port, address, *value)
                                                  : link.readRegister(port, address);
                                 }),
              looks);

    // After a read without a reply, the next one waits out the guard first.
    sim::EmulatorProcess silent(simProgram);
    if (!silent.start({QStringLiteral("--fault"), QStringLiteral("no-reply")}, &error))
        fail(error);
    link::SessionOpening silentOpening =
        link::openSession({silent.devicePath(), registers::FactoryLineSpeed});
    if (!silentOpening.session)
        fail(silentOpening.failure.systemText);
    QList<double> after;
    for (int run = 0; run < LateRuns; ++run) {
        // This read gets no reply and raises the guard. Only the read after it is timed, so the
        // timing includes the wait the guard imposes.
        silentOpening.session->readRegister(0x00);
        QElapsedTimer clock;
        clock.start();
        silentOpening.session->readRegister(0x00);
        after << double(clock.nsecsElapsed()) / 1e9;
    }
    // The limit is converted to seconds so it compares directly with the median of the timed
    // reads.
    const double limit = registers::ReplyTimeLimitMs / 1e3;
    printRow("  a read after a no-reply, 2400, vs the limit", ms(median(after)), ms(limit),
             times(median(after) / limit), "(the guard: 213 ms before the frame)");
}

} // namespace ardenza::bench

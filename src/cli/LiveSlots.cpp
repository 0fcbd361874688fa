/*
 * Keeps one line per fixture slot at the bottom of a terminal's stderr. A fixture change schedules
 * a redraw at most every RedrawMs. Each redraw erases the lines drawn last, using cursor-up and
 * clear-to-end, and writes the new ones in the same write. As the registered terminal foot it is
 * hidden and reshown around other output, so that output scrolls above it. shownLines_ ties the
 * steps together: it counts the rows the last draw left, and erasing sets it back to zero.
 */
#include "cli/LiveSlots.h"

#include "station/FixtureState.h"

#include <QTimer>

#include <sys/ioctl.h>
#include <unistd.h>

namespace ardenza::cli {
namespace {

using station::SlotPhase;

QString stateWords(const station::SlotState& slot)
{
    switch (slot.phase) {
    case SlotPhase::Waiting:
        // A waiting slot with no reason gets the default wording.
        return slot.reason.isEmpty() ? QStringLiteral("waiting for a module") : slot.reason;
    case SlotPhase::Writing:
        // A Writing phase whose register count is zero is shown as reading.
        return slot.registerCount > 0 ? QStringLiteral("writing register %1 of %2")
                                            .arg(slot.registerNumber)
                                            .arg(slot.registerCount)
                                      : QStringLiteral("reading");
    case SlotPhase::Verifying:
        return QStringLiteral("verifying");
    case SlotPhase::Passed:
        return QStringLiteral("passed");
    case SlotPhase::Differs:
    // Both fall out of the switch to the phase name followed by the slot's reason.
    case SlotPhase::Failed:
        break;
    case SlotPhase::TakenOut:
        return QStringLiteral("taken out");
    }
    return phaseName(slot.phase) + QStringLiteral(": ") + slot.reason;
}

// A line longer than the terminal would wrap, and the foot would lose count of its lines.
int terminalWidth()
{
    winsize size{};
    // If the ioctl fails, for instance when stderr is not a terminal, or it reports zero columns,
    // 80 is used.
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

} // namespace

LiveSlots::LiveSlots(station::FixtureState& fixture, bool wanted)
    : fixture_(fixture), active_(wanted && outputSink().isTerminal(Stream::Error))
{
    if (!active_)
        return;
    connect(&fixture_, &station::FixtureState::changed, this, &LiveSlots::redrawSoon);
    // It is registered before the first draw, so any output printed from then on takes the lines
    // away and puts them back.
    setTerminalFoot(this);
    redraw();
}

LiveSlots::~LiveSlots()
{
    if (!active_)
        return;
    // It is unregistered before the final erase, so later output cannot bring the lines back.
    setTerminalFoot(nullptr);
    hide();
}

QString LiveSlots::line(int position, const station::SlotState& slot)
{
    // Positions are 1-based; redraw passes i + 1.
    QString text = QStringLiteral("slot %1  %2  %3").arg(position).arg(slot.name, stateWords(slot));
    if (!slot.unitId.isEmpty())
        text += QStringLiteral("  unit ") + slot.unitId;
    // The counts are left off until at least one module has passed or failed.
    if (slot.passed + slot.failed > 0)
        text += QStringLiteral("  %1 passed, %2 failed").arg(slot.passed).arg(slot.failed);
    return text;
}

void LiveSlots::hide()
{
    if (active_)
        printRawError(erased());
}

void LiveSlots::show()
{
    if (active_)
        printRawError(drawn());
}

void LiveSlots::redrawSoon()
{
    // std::exchange returns the old flag. While a redraw is pending, further changes add nothing,
    // so a burst of changes within 100 ms gives one redraw.
    if (std::exchange(redrawDue_, true))
        return;
    QTimer::singleShot(RedrawMs, this, &LiveSlots::redraw);
}

void LiveSlots::redraw()
{
    // The flag is cleared first, so a change arriving after this snapshot schedules a fresh
    // redraw.
    redrawDue_ = false;
    const station::FixtureSnapshot snapshot = fixture_.snapshot();
    lines_.clear();
    for (qsizetype i = 0; i < snapshot.slotStates.size(); ++i)
        lines_.append(line(int(i + 1), snapshot.slotStates[i]));
    // The old lines go in the same write as the new ones, so that nothing flickers.
    QByteArray bytes = erased();
    printRawError(bytes + drawn());
}

QByteArray LiveSlots::erased()
{
    // With 3 lines shown the result is "\r\033[3A\033[J": column 0, up three rows, clear to the
    // end of the screen. The exchange zeroes the count, so a second erase yields nothing.
    if (shownLines_ == 0)
        return {};
    // Up to the first line shown, and away with everything below.
    return QStringLiteral("\r\033[%1A\033[J").arg(std::exchange(shownLines_, 0)).toUtf8();
}

QByteArray LiveSlots::drawn()
{
    // Lines are cut one column short of the width so that each one stays on a single row, the
    // count erased() relies on.
    const int width = terminalWidth() - 1;
    QByteArray bytes;
    for (const QString& text : lines_)
        bytes += escapedForDisplay(text).left(width).toUtf8() + '\n';
    // The count is kept for the next erase.
    shownLines_ = int(lines_.size());
    return bytes;
}

} // namespace ardenza::cli

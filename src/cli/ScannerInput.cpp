/*
 * Watches standard input with a socket notifier and reads whatever arrived each time it fires. It
 * gathers the bytes in pending_ until a newline ends a line, then hands each line to takeLine.
 * takeLine checks the id and gives it to the shared ScannedUnits, printing why an id was refused.
 * At the end of the input the unfinished last line is still taken, and then the units are closed.
 */
#include "cli/ScannerInput.h"

#include "cli/JobSetup.h"
#include "cli/Output.h"
#include "cli/RecordsSetup.h"

#include <QSocketNotifier>

#include <cerrno>

#include <unistd.h>

namespace ardenza::cli {

ScannerInput::ScannerInput(Verbosity verbosity, station::ScannedUnits& units)
    : verbosity_(verbosity), units_(units)
{
    notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ScannerInput::readInput);
}

ScannerInput::~ScannerInput() = default;

void ScannerInput::readInput()
{
    char buffer[4096];
    // One read per activation, of at most 4096 bytes; a longer burst arrives over several
    // activations.
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) {
        pending_.append(buffer, count);
        qsizetype end = -1;
        // For "A1\nB2\nC" this takes "A1" and "B2" and leaves "C" waiting in pending_ for its
        // newline.
        while ((end = pending_.indexOf('\n')) >= 0) {
            takeLine(pending_.first(end));
            pending_.remove(0, end + 1);
        }
        return;
    }
    // An interrupted or not-yet-ready read is tried again at the notifier's next activation.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // The end of the input, or an input that cannot be read.
    notifier_->setEnabled(false);
    // A last id without a newline still counts; the exchange leaves pending_ empty.
    takeLine(std::exchange(pending_, {}));
    units_.close();
    say(verbosity_,
        QStringLiteral("standard input is closed: the loop ends when a module finds no unit id left"));
}

void ScannerInput::takeLine(QByteArrayView line)
{
    // Lines ended by "\r\n" lose the "\r" too.
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.trimmed().isEmpty())
        return; // an Enter more
    QString problem;
    const std::optional<QString> id = recordedName(line, Blanks::Trimmed, &problem);
    if (!id) {
        printError(QStringLiteral("the scanned unit id \"%1\" is refused: it %2")
                       .arg(QString::fromUtf8(line), problem));
        return;
    }
    // Kept and chosen slots pass in silence; only a repeat or a slot out of range is reported.
    switch (units_.scan(*id)) {
    case station::ScannedUnits::Scan::Kept:
    case station::ScannedUnits::Scan::SlotChosen:
        break;
    case station::ScannedUnits::Scan::Repeated:
        printError(QStringLiteral("unit id %1 was scanned before in this run; it is refused, scan the next "
                                  "module's id")
                       .arg(*id));
        break;
    case station::ScannedUnits::Scan::NoSuchSlot:
        printError(QStringLiteral("%1 is refused: the fixture's slots are 1 to %2")
                       .arg(*id)
                       .arg(units_.slotCount()));
        break;
    }
}

} // namespace ardenza::cli

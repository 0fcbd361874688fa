#pragma once

#include "cli/CommandLine.h"
#include "station/ScannedUnits.h"

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// apply --loop --scan: the unit ids a barcode scanner types on standard
// input, one a line; "slot:N" before an id keeps it for slot N.
namespace ardenza::cli {

// Reads standard input into the ids, and says what it refused.
class ScannerInput : public QObject {
    Q_OBJECT
public:
    ScannerInput(Verbosity verbosity, station::ScannedUnits& units);
    ~ScannerInput() override;

private:
    void readInput();
    void takeLine(QByteArrayView line);

    const Verbosity verbosity_;
    station::ScannedUnits& units_;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray pending_;
};

} // namespace ardenza::cli

#pragma once

#include "cli/CommandLine.h"
#include "station/PortReport.h"
#include "station/SlotWait.h"

#include <QList>
#include <QString>

#include <optional>

// apply --loop: what each slot waits for, on standard error. Without -v
// only the changes that want the operator, each once: a device missing or
// busy, a module at another speed, a unit id to scan, a module taken out,
// and the wait for a module once one of those is over. With -v every change,
// as "PORT: words"; a gone adapter so in any case.
namespace ardenza::cli {

class SlotStateLines {
public:
    SlotStateLines(Verbosity verbosity, const QList<station::PortReport>& ports);

    // slot: the port's index among those given.
    void waiting(int slot, const station::SlotWait& wait);
    void moduleOut(int slot);

private:
    // "slot 2: scan the unit id"
    static QString line(int slot, const QString& words);
    // The wait's words, with the programs that hold a busy port.
    QString words(int slot, const station::SlotWait& wait) const;
    bool said(int slot, const station::SlotWait& wait) const;

    const Verbosity verbosity_;
    QList<station::PortReport> ports_;
    QList<std::optional<station::SlotWaitKind>> last_;
};

} // namespace ardenza::cli

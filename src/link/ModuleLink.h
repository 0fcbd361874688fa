#pragma once

#include "link/LinkSession.h"

namespace ardenza::link {

// The window's link: every register access is a session of one transaction
// (open, send, wait, take, close), opened with the port as it is chosen at
// that moment. A late reply may come after its session closed: the next
// opening of that device keeps the guard against it.
class ModuleLink {
public:
    TransactionResult writeRegister(const PortSettings& port, quint8 address, quint8 value);
    TransactionResult readRegister(const PortSettings& port, quint8 address);

    // The window is going away: a wait in progress ends now and no port is
    // opened any more (Abandoned).
    void closeDown();

private:
    template <typename Transaction>
    TransactionResult inOwnSession(const PortSettings& port, Transaction transaction);

    LinkSession* current_ = nullptr;
    bool closedDown_ = false;
    QString guardedDevice_;
    QDeadlineTimer lateRepliesUntil_;
};

} // namespace ardenza::link

/*
 * Runs each register read or write as one transaction in a session of its own, opened through
 * openSession with the port given for that call. After each transaction the device and the
 * session's late-reply deadline are kept, and only the next opening of that same device gets that
 * deadline. closeDown stops further openings and abandons the session in progress.
 */
#include "link/ModuleLink.h"

namespace ardenza::link {

template <typename Transaction>
TransactionResult ModuleLink::inOwnSession(const PortSettings& port, Transaction transaction)
{
    if (closedDown_)
        return {.outcome = TransactionOutcome::Abandoned};
    SessionOptions options;
    if (port.device == guardedDevice_)
        options.lateRepliesUntil = lateRepliesUntil_;
    const SessionOpening opening = openSession(port, options);
    if (!opening.session)
        return {.outcome = TransactionOutcome::OpenFailed, .openFailure = opening.failure};
    // current_ points at the session only while the transaction runs, so that closeDown can
    // abandon a wait that is under way.
    current_ = opening.session.get();
    const TransactionResult result = transaction(*opening.session);
    current_ = nullptr;
    guardedDevice_ = port.device;
    lateRepliesUntil_ = opening.session->lateRepliesUntil();
    return result;
}

TransactionResult ModuleLink::writeRegister(const PortSettings& port, quint8 address, quint8 value)
{
    return inOwnSession(port, [&](LinkSession& session) { return session.writeRegister(address, value); });
}

TransactionResult ModuleLink::readRegister(const PortSettings& port, quint8 address)
{
    return inOwnSession(port, [&](LinkSession& session) { return session.readRegister(address); });
}

void ModuleLink::closeDown()
{
    closedDown_ = true;
    if (current_)
        current_->abandon();
}

} // namespace ardenza::link

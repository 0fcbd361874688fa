#pragma once

#include "PortAccess.h"
#include "RegisterLink.h"
#include "UserDialogs.h"

// Register transactions on the serial port: open, send one frame, wait for
// the reply, take it, close, and only then judge it.
namespace ardenza {

class SerialLink : public RegisterLink {
public:
    SerialLink(UserDialogs& dialogs, std::function<PortSelection()> currentSelection);

    // A value outside 0..255 has no frame: it is refused before the port is
    // opened, silently, and PortFailed keeps its value.
    bool WriteRegister(qint16 address, qint16 value) override;
    qint16 ReadRegister(qint16 address) override;
    bool PortFailed() const override { return port_.PortFailed(); }

    // For the window's closing: see PortAccess::closeDown().
    void closeDown() { port_.closeDown(); }

private:
    // The reply, or nothing when the port did not open or the device failed.
    std::optional<QByteArray> transact(const QByteArray& frame, int wantedCount);
    void showOpenFailure();

    UserDialogs& dialogs_;
    PortAccess port_;
};

} // namespace ardenza

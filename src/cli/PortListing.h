#pragma once

#include "cli/PortHolders.h"
#include "link/SerialPortDescription.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// The serial ports present, with everything that tells identical adapters
// apart: the COM number the window gives them, the by-path name (the USB
// socket) and the by-id name (the adapter's serial number), and who holds them.
namespace ardenza::cli {

struct ListedPort {
    link::SerialPortDescription port;
    QList<int> comNumbers; // COM n that name it, as the window maps them
    QList<PortHolder> holders;
};

class PortListing {
public:
    // The ports present in the order COM numbers take them, then the devices
    // that an ARDENZA_COM<n> variable names although the system does not
    // list them (a pty).
    static QList<ListedPort> ports();

    static QString text(const QList<ListedPort>& ports);
    static QJsonArray json(const QList<ListedPort>& ports);
};

} // namespace ardenza::cli

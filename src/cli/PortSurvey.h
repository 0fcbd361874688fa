#pragma once

#include "PortHolders.h"
#include "PortReport.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The serial ports present, with everything that tells identical adapters
// apart: the COM number the window gives them, the by-path name (the USB
// socket) and the by-id name (the adapter's serial number).
namespace ardenza::cli {

struct SurveyedPort {
    QString device;
    QList<int> comNumbers; // COM n that name it, as the window maps them
    QStringList byPath;    // names in /dev/serial/by-path
    QStringList byId;      // names in /dev/serial/by-id
    QString description;
    std::optional<UsbIdentity> usb;
    QList<PortHolder> holders;
};

class PortSurvey {
public:
    // The numbers the window offers.
    static constexpr int ComNumbers = 16;

    // Every serial port the system lists, and every device a COM number
    // names that exists although the system does not list it (a pty).
    static QList<SurveyedPort> ports();

    // The names in /dev/serial/by-path or by-id that point at the device.
    static QStringList linkNames(const QString& folder, const QString& device);

    static QString text(const QList<SurveyedPort>& ports);
    static QJsonArray json(const QList<SurveyedPort>& ports);
};

} // namespace ardenza::cli

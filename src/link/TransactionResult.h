#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <optional>

namespace ardenza::link {
Q_NAMESPACE

enum class TransactionOutcome {
    Acknowledged,    // first reply byte 06; a read also brought its value
    NoReply,         // nothing within the time limit
    NotAcknowledged, // a first byte other than 06
    ShortReply,      // a read acknowledged with fewer than three bytes
    DeviceFailed,    // the device failed during the wait; the port is closed
    OpenFailed,      // the port did not open; see openFailure
    Abandoned,       // the wait was cut short, or the link no longer opens ports
};
Q_ENUM_NS(TransactionOutcome)

// Why a port did not open, as far as the system tells. Qt reports both a
// refused device and a lock held by another program as a permission error;
// the device's own permissions tell them apart.
enum class OpenFailureCause { NoDevice, PermissionDenied, InUse, NotSerialDevice, Other };
Q_ENUM_NS(OpenFailureCause)

// Why a port did not open: the device tried, the cause and what the system said.
struct OpenFailure {
    QString device; // empty when no device was named
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString systemText;
    OpenFailureCause cause = OpenFailureCause::Other;
};

struct TransactionResult {
    TransactionOutcome outcome = TransactionOutcome::NoReply;
    std::optional<quint8> value; // reads that were acknowledged
    QByteArray reply;            // every byte taken from the line
    OpenFailure openFailure;     // for OpenFailed

    bool acknowledged() const { return outcome == TransactionOutcome::Acknowledged; }
};

} // namespace ardenza::link

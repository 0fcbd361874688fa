#pragma once

#include "PortSelection.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include <functional>
#include <optional>

class QEventLoop;

// The serial port of the window: opened afresh for every transaction with
// the Settings lists as they are at that moment, and the bounded wait for
// the reply during which the window keeps handling its events.
namespace ardenza {

class PortAccess : public QObject {
    Q_OBJECT
public:
    explicit PortAccess(std::function<PortSelection()> currentSelection, QObject* parent = nullptr);

    // Clears PortFailed, then opens the selected port with an empty input;
    // on failure the port stays closed and PortFailed is set. Shows nothing.
    bool OpenPort();
    bool PortFailed() const { return portFailed_; }
    // Which device the latest failed opening tried and why it failed.
    QString openFailureText() const { return openFailureText_; }

    // Hands the frame to the port; the bytes are on their way when it returns.
    void send(const QByteArray& frame);

    // Returns once wantedCount bytes are waiting, the time limit has passed,
    // the device has failed or the wait was abandoned by closeDown().
    void WaitForBytes(int timeLimitMs, int wantedCount);

    // Takes every waiting byte, empties the input and closes the port;
    // nothing when the device failed while the port was open.
    std::optional<QByteArray> takeReplyAndClose();

    // The window is going away: a wait in progress ends now and no port is
    // opened any more.
    void closeDown();
    bool isClosedDown() const { return closedDown_; }

private:
    void onPortError(QSerialPort::SerialPortError error);

    std::function<PortSelection()> currentSelection_;
    QSerialPort port_;
    QTimer replyTimer_;
    QEventLoop* wait_ = nullptr;
    qint32 lineSpeed_;
    bool portFailed_ = false;
    bool deviceFailed_ = false;
    bool closedDown_ = false;
    QString openFailureText_;
};

} // namespace ardenza

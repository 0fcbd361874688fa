/*
 * Opens the serial port chosen in the window afresh for each transaction, sends a frame, waits in
 * a nested event loop for the reply and closes the port again. The calls come in the order
 * OpenPort, send, WaitForBytes, takeReplyAndClose. The flags record what went wrong, and wait_
 * lets closeDown and port errors end a wait from outside.
 */
#include "PortAccess.h"

#include "ComPortNames.h"
#include "LineSettings.h"
#include "OpenFailureText.h"

#include <QEventLoop>

namespace ardenza {

PortAccess::PortAccess(std::function<PortSelection()> currentSelection, QObject* parent)
    : QObject(parent), currentSelection_(std::move(currentSelection)), lineSpeed_(InitialLineSpeed)
{
    // The line format is set once here; only the device and the speed change from one opening to
    // the next.
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    replyTimer_.setSingleShot(true);
    replyTimer_.setTimerType(Qt::PreciseTimer);
    connect(&port_, &QSerialPort::errorOccurred, this, &PortAccess::onPortError);
}

bool PortAccess::OpenPort()
{
    portFailed_ = false;
    deviceFailed_ = false;
    openFailureText_.clear();
    // After closeDown the opening fails without any failure text.
    if (closedDown_) {
        portFailed_ = true;
        return false;
    }

    const PortSelection selection = currentSelection_();
    // List positions count from 0 and port numbers from 1, so position 0 opens port 1.
    const int portNumber = selection.comPosition + 1;
    // A speed position with no speed keeps the speed of the previous opening.
    if (const auto speed = lineSpeedForBaudPosition(selection.baudPosition))
        lineSpeed_ = *speed;
    const QString device = comDevicePath(portNumber);
    if (!device.isEmpty()) {
        port_.setPortName(device);
        port_.setBaudRate(lineSpeed_);
        if (port_.open(QIODevice::ReadWrite)) {
            // Whatever came in while nobody listened belongs to no transaction.
            port_.clear(QSerialPort::Input);
            return true;
        }
    }
    portFailed_ = true;
    openFailureText_ = ardenza::openFailureText(portNumber, device, port_.error(), port_.errorString());
    return false;
}

void PortAccess::send(const QByteArray& frame)
{
    port_.write(frame);
    port_.flush();
}

void PortAccess::WaitForBytes(int timeLimitMs, int wantedCount)
{
    if (deviceFailed_ || closedDown_ || port_.bytesAvailable() >= wantedCount)
        return;
    QEventLoop loop;
    // readyRead can bring a few bytes at a time, so the loop ends only once the full count is
    // waiting.
    connect(&port_, &QSerialPort::readyRead, &loop, [this, &loop, wantedCount] {
        if (port_.bytesAvailable() >= wantedCount)
            loop.quit();
    });
    connect(&replyTimer_, &QTimer::timeout, &loop, &QEventLoop::quit);
    wait_ = &loop;
    replyTimer_.start(timeLimitMs);
    loop.exec();
    replyTimer_.stop();
    wait_ = nullptr;
}

std::optional<QByteArray> PortAccess::takeReplyAndClose()
{
    const QByteArray reply = port_.readAll();
    // After a device failure the input is left alone; the port is only closed, and no reply is
    // given.
    if (!deviceFailed_)
        port_.clear(QSerialPort::Input);
    port_.close();
    if (deviceFailed_)
        return std::nullopt;
    return reply;
}

void PortAccess::closeDown()
{
    closedDown_ = true;
    if (wait_)
        wait_->quit();
}

void PortAccess::onPortError(QSerialPort::SerialPortError error)
{
    // A vanished device keeps reporting these until the port is closed, so
    // the wait ends and the transaction closes the port.
    if (!port_.isOpen())
        return;
    if (error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
        error == QSerialPort::ResourceError) {
        deviceFailed_ = true;
        if (wait_)
            wait_->quit();
    }
}

} // namespace ardenza

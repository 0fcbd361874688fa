#pragma once

#include <QSerialPort>
#include <QString>

// The line under "Error opening COM port" that tells which device failed and why.
namespace ardenza {

// device is empty when the port number names no device. The system's own
// text stands in for reasons without a plainer wording.
QString openFailureText(int portNumber, const QString& device, QSerialPort::SerialPortError error,
                        const QString& systemText);

} // namespace ardenza

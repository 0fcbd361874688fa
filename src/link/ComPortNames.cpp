#include "ComPortNames.h"

namespace ardenza {

QString comDevicePath(int portNumber)
{
    if (portNumber < 1)
        return {};
    const QString chosen = qEnvironmentVariable(qPrintable(QStringLiteral("ARDENZA_COM%1").arg(portNumber)));
    if (!chosen.isEmpty())
        return chosen;
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

} // namespace ardenza

#include "EmulatorProcess.h"

namespace ardenza::sim {
namespace {

constexpr int StartTimeoutMs = 5000;
const QString ReadyPrefix = QStringLiteral("ARDENZA_COM1=");

} // namespace

EmulatorProcess::~EmulatorProcess()
{
    stop();
}

bool EmulatorProcess::start(const QStringList& arguments, QString* error)
{
    process_.start(program_, arguments);
    if (!process_.waitForStarted(StartTimeoutMs)) {
        *error = process_.errorString();
        return false;
    }
    while (process_.state() == QProcess::Running || process_.canReadLine()) {
        if (!process_.canReadLine() && !process_.waitForReadyRead(StartTimeoutMs))
            break;
        while (process_.canReadLine()) {
            const QString line = QString::fromLocal8Bit(process_.readLine()).trimmed();
            if (firstLine_.isEmpty())
                firstLine_ = line;
            if (line.startsWith(ReadyPrefix)) {
                devicePath_ = line.mid(ReadyPrefix.size());
                return true;
            }
        }
    }
    *error = QStringLiteral("no ready line from %1: %2").arg(program_, QString::fromLocal8Bit(diagnostics()));
    return false;
}

QByteArray EmulatorProcess::diagnostics()
{
    return process_.readAllStandardError();
}

void EmulatorProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(StartTimeoutMs))
        process_.kill();
    process_.waitForFinished();
}

} // namespace ardenza::sim

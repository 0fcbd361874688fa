/*
 * Runs the program as a child and waits for its ready lines on stdout: the first line is kept as
 * is, and later lines of the form NAME=PATH, with the environment name for device 1, 2 and so on,
 * are collected until there is one path per space-separated word of the first line. control writes
 * a line to the child's stdin, and stop ends the child, terminating before killing.
 */
#include "sim/EmulatorProcess.h"

#include "registers/LineDefaults.h"

namespace ardenza::sim {
namespace {

constexpr int StartTimeoutMs = 5000;

} // namespace

EmulatorProcess::~EmulatorProcess()
{
    stop();
}

bool EmulatorProcess::start(const QStringList& arguments, QString* error)
{
    devicePaths_.clear();
    firstLine_.clear();
    process_.start(program_, arguments);
    if (!process_.waitForStarted(StartTimeoutMs)) {
        *error = process_.errorString();
        return false;
    }
    // Keeps reading while the child runs or buffered lines remain; a wait of StartTimeoutMs with
    // nothing new ends the search with an error.
    while (process_.state() == QProcess::Running || process_.canReadLine()) {
        if (!process_.canReadLine() && !process_.waitForReadyRead(StartTimeoutMs))
            break;
        while (process_.canReadLine()) {
            const QString line = QString::fromLocal8Bit(process_.readLine()).trimmed();
            if (firstLine_.isEmpty()) {
                firstLine_ = line;
                continue;
            }
            // The ready lines name the devices of the first line in order.
            const QString prefix =
                registers::comEnvironmentName(int(devicePaths_.size()) + 1) + QLatin1Char('=');
            // Only the next expected name is matched, so paths are taken in order and other lines
            // are skipped.
            if (line.startsWith(prefix))
                devicePaths_.append(line.mid(prefix.size()));
            // The word count of the first line gives how many paths to wait for.
            if (!devicePaths_.isEmpty() && devicePaths_.size() == firstLine_.split(QLatin1Char(' ')).size())
                return true;
        }
    }
    *error = QStringLiteral("no ready line from %1: %2").arg(program_, QString::fromLocal8Bit(diagnostics()));
    return false;
}

QByteArray EmulatorProcess::diagnostics()
{
    return process_.readAllStandardError();
}

void EmulatorProcess::control(const QString& line)
{
    process_.write((line + QLatin1Char('\n')).toUtf8());
    process_.waitForBytesWritten(StartTimeoutMs);
}

void EmulatorProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // terminate asks the child to end; if it has not finished within StartTimeoutMs, kill forces
    // it, and the last wait collects its exit.
    process_.terminate();
    if (!process_.waitForFinished(StartTimeoutMs))
        process_.kill();
    process_.waitForFinished();
}

} // namespace ardenza::sim

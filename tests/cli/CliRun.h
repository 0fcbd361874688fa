#pragma once

#include "sim/EmulatorProcess.h"
#include "support/TestProfiles.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTest>

// Runs the real ardenza-cli as a child and keeps what it said.
namespace ardenza::testing {

struct CliResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
    QString describe() const
    {
        return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3")
            .arg(exitCode)
            .arg(QString::fromUtf8(out), QString::fromUtf8(err));
    }
};

// The program runs as this user when set: setpriv drops root for it.
inline QStringList asNobody()
{
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
            QStringLiteral("--clear-groups")};
}

class CliProcess {
public:
    explicit CliProcess(const QStringList& arguments, const QStringList& wrapper = {},
                        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        process_.setProcessEnvironment(environment);
        QStringList command = wrapper;
        command << QStringLiteral(ARDENZA_CLI_PROGRAM) << arguments;
        process_.start(command.takeFirst(), command);
        process_.waitForStarted();
    }
    ~CliProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    QProcess& process() { return process_; }

    CliResult finish()
    {
        if (!process_.waitForFinished(120000))
            qWarning("ardenza-cli did not end");
        CliResult result;
        result.exitCode = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        result.out = out_ + process_.readAllStandardOutput();
        result.err = err_ + process_.readAllStandardError();
        return result;
    }

    // Waits until stdout (or stderr) says the text after what an earlier
    // wait found; keeps everything it read.
    bool waitForOutput(const QByteArray& text, bool onStderr = false)
    {
        const QByteArray& seen = onStderr ? err_ : out_;
        qsizetype& from = onStderr ? errFound_ : outFound_;
        qsizetype at = -1;
        while ((at = seen.indexOf(text, from)) < 0) {
            if (process_.state() != QProcess::Running)
                return false;
            process_.waitForReadyRead(100);
            out_ += process_.readAllStandardOutput();
            err_ += process_.readAllStandardError();
        }
        from = at + text.size();
        return true;
    }

private:
    QProcess process_;
    QByteArray out_;
    QByteArray err_;
    qsizetype outFound_ = 0;
    qsizetype errFound_ = 0;
};

// The names of a JSON port's registers whose field has the value.
inline QStringList namesWhere(const QJsonObject& port, const char* field, const QJsonValue& value)
{
    QStringList names;
    for (const QJsonValue& entry : port["registers"].toArray())
        if (entry[field] == value)
            names.append(entry["name"].toString());
    return names;
}

// Starts the emulator with the arguments; its devices.
inline QStringList startEmulator(sim::EmulatorProcess& emulator, const QStringList& arguments)
{
    QString error;
    if (!emulator.start(arguments, &error))
        qFatal("ardenza-sim: %s", qPrintable(error));
    return emulator.devicePaths();
}

inline CliResult runCli(const QStringList& arguments, const QStringList& wrapper = {})
{
    return CliProcess(arguments, wrapper).finish();
}

} // namespace ardenza::testing

#pragma once

#include "sim/EmulatorProcess.h"
#include "support/TestProfiles.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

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

// The test's environment with the records' default folders in a temporary
// folder of this test program's own: no run touches the user's home, and
// ARDENZA_RECORDS from outside is not followed.
inline QProcessEnvironment cliEnvironment()
{
    static const QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    environment.remove(QStringLiteral("ARDENZA_RECORDS"));
    return environment;
}

class CliProcess {
public:
    explicit CliProcess(const QStringList& arguments, const QStringList& wrapper = {},
                        const QProcessEnvironment& environment = cliEnvironment())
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
        return waitForEach({text}, onStderr);
    }

    // The same for several texts that may come in any order; the next wait
    // looks after the last of them.
    bool waitForEach(const QList<QByteArray>& texts, bool onStderr = false)
    {
        const QByteArray& seen = onStderr ? err_ : out_;
        qsizetype& from = onStderr ? errFound_ : outFound_;
        qsizetype end = from;
        for (const QByteArray& text : texts) {
            qsizetype at = -1;
            while ((at = seen.indexOf(text, from)) < 0) {
                if (process_.state() != QProcess::Running)
                    return false;
                process_.waitForReadyRead(100);
                out_ += process_.readAllStandardOutput();
                err_ += process_.readAllStandardError();
            }
            end = std::max(end, at + text.size());
        }
        from = end;
        return true;
    }

    // Waits until stdout (or stderr) holds the text count times in all.
    bool waitForCount(const QByteArray& text, qsizetype count, bool onStderr = false)
    {
        for (;;) {
            out_ += process_.readAllStandardOutput();
            err_ += process_.readAllStandardError();
            if ((onStderr ? err_ : out_).count(text) >= count)
                return true;
            if (process_.state() != QProcess::Running)
                return false;
            process_.waitForReadyRead(100);
        }
    }

    // Everything stdout said so far.
    QByteArray outputSoFar()
    {
        out_ += process_.readAllStandardOutput();
        return out_;
    }

    // Everything stderr said so far.
    QByteArray errorsSoFar()
    {
        err_ += process_.readAllStandardError();
        return err_;
    }

private:
    QProcess process_;
    QByteArray out_;
    QByteArray err_;
    qsizetype outFound_ = 0;
    qsizetype errFound_ = 0;
};

// A run's stdout as JSON lines (production mode).
inline QList<QJsonObject> jsonLines(const QByteArray& out)
{
    QList<QJsonObject> objects;
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty())
            objects.append(QJsonDocument::fromJson(line).object());
    return objects;
}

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

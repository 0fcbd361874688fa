#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <map>

// Runs the real ardenza-cli as a child and keeps what it said, and writes
// the profiles the tests hand it.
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

inline CliResult runCli(const QStringList& arguments, const QStringList& wrapper = {})
{
    return CliProcess(arguments, wrapper).finish();
}

// A profile whose every value differs from a fresh module's, with changes
// of one's own: a key mapped to nullptr is left out.
inline QByteArray profileText(const std::map<QByteArray, const char*>& changes = {})
{
    const QList<std::pair<QByteArray, QList<std::pair<QByteArray, QByteArray>>>> sections{
        {"VALUES", {{"para_00", "1"}, {"para_01", "2"}, {"para_05", "30"}, {"para_06", "4"}, {"para_09", "48"}}},
        {"OPTIONS", {{"para_08", "0"}, {"para_0A", "0"}, {"para_0B", "0"}, {"para_0D", "1"}, {"para_0E", "0"}}},
        {"DROPDOWN", {{"para_02", "5"}, {"para_03", "2"}, {"para_04", "1"}}},
    };
    QByteArray text;
    for (const auto& [section, keys] : sections) {
        text += '[' + section + "]\r\n";
        for (const auto& [key, value] : keys) {
            const auto change = changes.find(key);
            if (change == changes.end())
                text += key + '=' + value + "\r\n";
            else if (change->second)
                text += key + '=' + change->second + "\r\n";
        }
    }
    return text;
}

// What a module holds after Load of profileText() and Write All, as the
// emulator's --registers takes it.
inline QString profileRegisters()
{
    return QStringLiteral("0x00=1,0x01=2,0x05=30,0x06=4,0x09=48,0x08=0,0x0A=0,0x0B=0,0x0D=1,0x0E=0,0x02=5,0x03=2,0x04=0");
}

class TestFolder {
public:
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(dir_.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        return file.fileName();
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

} // namespace ardenza::testing

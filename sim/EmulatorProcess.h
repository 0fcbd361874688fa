#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the ardenza-sim program as a child and learns its device from the
// ready line, for tests and benchmarks that want a peer in another process.
namespace ardenza::sim {

class EmulatorProcess {
public:
    explicit EmulatorProcess(QString program) : program_(std::move(program)) {}
    ~EmulatorProcess();

    // False with the reason when the program did not come up within a few seconds.
    bool start(const QStringList& arguments, QString* error);
    QString devicePath() const { return devicePath_; }
    // The first line the program printed, which names the device too.
    QString firstLine() const { return firstLine_; }
    // Everything the program wrote to stderr so far.
    QByteArray diagnostics();
    void stop();

private:
    QString program_;
    QProcess process_;
    QString devicePath_;
    QString firstLine_;
};

} // namespace ardenza::sim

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
    QString devicePath() const { return devicePaths_.value(0); }
    // One per module, for --count.
    QStringList devicePaths() const { return devicePaths_; }
    // The first line the program printed, which names the devices too.
    QString firstLine() const { return firstLine_; }
    // A control line for the program's stdin, e.g. "out 2".
    void control(const QString& line);
    // Everything the program wrote to stderr so far.
    QByteArray diagnostics();
    void stop();

private:
    QString program_;
    QProcess process_;
    QStringList devicePaths_;
    QString firstLine_;
};

} // namespace ardenza::sim

#pragma once

#include <QProcess>
#include <QString>

// ardenza-cli board on a store, until the object goes.
namespace ardenza::bench {

class BoardProcess {
public:
    BoardProcess(const QString& cliProgram, const QString& url);
    ~BoardProcess();
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    quint16 port() const { return port_; }
    // The time of one answer in seconds; fails on any answer but 200.
    double get(const QByteArray& path) const;

private:
    QProcess process_;
    quint16 port_ = 0;
};

} // namespace ardenza::bench

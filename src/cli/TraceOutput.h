#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>

// Where --trace lines go: a file or standard error, written whole lines at a
// time from whichever thread has them.
namespace ardenza::cli {

class TraceOutput {
public:
    // "-" is standard error. False with the reason when the file cannot be written.
    bool open(const QString& target, QString* error);
    void write(const QStringList& lines);

private:
    QMutex mutex_;
    QFile file_;
};

} // namespace ardenza::cli

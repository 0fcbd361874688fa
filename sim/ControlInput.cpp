/*
 * Reads control lines from standard input as they arrive and emits each as a command or as
 * unknown. The notifier on stdin calls readLines, which appends what one read returns to pending_
 * and handles every complete line; a partial line waits in pending_ for the next read.
 */
#include "sim/ControlInput.h"

#include <QSocketNotifier>
#include <QStringList>

#include <unistd.h>

namespace ardenza::sim {

ControlInput::ControlInput(QObject* parent) : QObject(parent)
{
    notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ControlInput::readLines);
}

void ControlInput::readLines()
{
    char buffer[256];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        // Nobody writes any more (or stdin is /dev/null): the modules stay as they are.
        notifier_->setEnabled(false);
        return;
    }
    pending_.append(buffer, count);
    qsizetype end = 0;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
        pending_.remove(0, end + 1);
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A second word must be a whole number of at least 1, while a single word gives instance
        // 0; no words, more than two, or a bad number emit unknown with the trimmed line.
        bool isNumber = words.size() == 2;
        const int instance = isNumber ? words[1].toInt(&isNumber) : 0;
        if (words.isEmpty() || words.size() > 2 || (words.size() == 2 && (!isNumber || instance < 1)))
            emit unknown(line);
        else
            emit command(words[0], instance);
    }
}

} // namespace ardenza::sim

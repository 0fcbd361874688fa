#include "BoardProcess.h"

#include "Figures.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>

namespace ardenza::bench {

BoardProcess::BoardProcess(const QString& cliProgram, const QString& url)
{
    process_.setReadChannel(QProcess::StandardError); // where it says its address
    process_.start(cliProgram,
                   {QStringLiteral("--records"), url, QStringLiteral("board"), QStringLiteral("0")});
    static const QRegularExpression address(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/"));
    QByteArray said;
    while (!address.match(QString::fromLocal8Bit(said)).hasMatch()) {
        if (!process_.waitForReadyRead(30000))
            fail(QStringLiteral("ardenza-cli board said no address: %1").arg(QString::fromLocal8Bit(said)));
        said += process_.readAllStandardError();
    }
    port_ = quint16(address.match(QString::fromLocal8Bit(said)).captured(1).toUInt());
}

BoardProcess::~BoardProcess()
{
    process_.terminate();
    process_.waitForFinished(30000);
}

double BoardProcess::get(const QByteArray& path) const
{
    // Blocking: the board is another process, and a poll would add its own steps to the time.
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port_);
    if (!socket.waitForConnected(30000))
        fail(QStringLiteral("cannot reach the board: %1").arg(socket.errorString()));
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port_) + "\r\n\r\n");
    // Until the whole body that the head announces is in.
    QByteArray answer;
    const auto complete = [&] {
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const qsizetype length = answer.indexOf("\r\nContent-Length: ");
        const qsizetype lineEnd = answer.indexOf("\r\n", length + 2);
        return length >= 0 && length < headEnd &&
               answer.size() - headEnd - 4 >=
                   answer.mid(length + 18, lineEnd - length - 18).trimmed().toLongLong();
    };
    // As long as a summary through the program may take: a month of a large store is slow.
    while (!complete() && socket.waitForReadyRead(1800000))
        answer += socket.readAll();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!answer.startsWith("HTTP/1.1 200"))
        fail(QStringLiteral("the board answered %1 to %2")
                 .arg(QString::fromUtf8(answer.left(300)), QString::fromLatin1(path)));
    return seconds;
}

} // namespace ardenza::bench

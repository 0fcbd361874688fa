#include "BoardProcess.h"

#include "Figures.h"
#include "support/BoardClient.h"

#include <QElapsedTimer>
#include <QRegularExpression>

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
    QElapsedTimer clock;
    clock.start();
    const testing::HttpAnswer answer = testing::httpGet(port_, path);
    if (answer.status != 200)
        fail(QStringLiteral("the board answered %1 to %2: %3")
                 .arg(answer.status)
                 .arg(QString::fromLatin1(path), QString::fromUtf8(answer.body)));
    return double(clock.nsecsElapsed()) / 1e9;
}

} // namespace ardenza::bench

/*
 * Runs the icon-drawing program, whose path the ARDENZA_RENDER_ICON macro gives, as a child
 * process with a size and an output path, the same way the build runs it. One test checks the PNG
 * written for a good size. The data-driven test checks the exit code and the standard-error
 * message for each bad argument list. Every output path lies in dir_, a temporary folder that
 * lasts as long as the test object.
 */
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The build step that draws the desktop icons, run as the build runs it.
class RenderIconTest : public QObject {
    Q_OBJECT
private slots:
    void writesTheIconAtTheGivenSize();
    void refusesBadArguments_data();
    void refusesBadArguments();

private:
    QTemporaryDir dir_;
};

namespace {

// exitCode stays -1 when the program did not finish in time, because renderIcon then returns a
// default Run with no errors text.
struct Run {
    int exitCode = -1;
    QString errors;
};

Run renderIcon(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(ARDENZA_RENDER_ICON), arguments);
    // Waits at most 60000 ms, so a hung program fails the comparison instead of stalling the test
    // run.
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace

void RenderIconTest::writesTheIconAtTheGivenSize()
{
    const QString png = dir_.filePath(QStringLiteral("icon.png"));
    const Run run = renderIcon({QStringLiteral("48"), png});
    QCOMPARE(run.exitCode, 0);
    const QImage icon(png);
    QCOMPARE(icon.size(), QSize(48, 48));
    // QImage::colorCount is the size of the colour table and is 0 for an image without one, so
    // this holds for a palette of at most 16 entries or for no palette.
    QVERIFY(icon.colorCount() <= 16);
}

void RenderIconTest::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // Every refused row that gets as far as a path writes to this one name, so the check after
    // each run shows that a refused run left no file.
    const QString png = dir_.filePath(QStringLiteral("refused.png"));
    // Argument errors are expected to exit with 2 and the write failure with 1. The "zero" and
    // "too large" rows match only the start of the range message.
    QTest::newRow("no output") << QStringList{QStringLiteral("32")} << 2 << QStringLiteral("usage: ");
    QTest::newRow("not a number") << QStringList{QStringLiteral("big"), png} << 2
                                  << QStringLiteral("size 'big' is not a number of pixels from 1 to 1024");
    QTest::newRow("zero") << QStringList{QStringLiteral("0"), png} << 2 << QStringLiteral("size '0' is not");
    QTest::newRow("too large") << QStringList{QStringLiteral("4096"), png} << 2
                               << QStringLiteral("size '4096' is not");
    const QString nowhere = dir_.filePath(QStringLiteral("missing/icon.png"));
    QTest::newRow("folder missing") << QStringList{QStringLiteral("32"), nowhere} << 1
                                    << QStringLiteral("cannot write '%1'").arg(nowhere);
}

void RenderIconTest::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const Run run = renderIcon(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("refused.png"))));
}

QTEST_GUILESS_MAIN(RenderIconTest)
#include "test_render_icon.moc"

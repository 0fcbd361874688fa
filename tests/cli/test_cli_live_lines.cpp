// apply --loop on a terminal with --trace -, in this process against
// emulators: the live lines at the foot of standard error are taken away
// before every other line printed there, a port thread's trace lines and
// the records' included, and put back after.
#include "CliInProcess.h"
#include "support/StationSetup.h"

#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <vector>

using namespace ardenza;
using namespace ardenza::testing;

namespace {

// Should the loop miss its modules, it is ended then and the checks say how.
constexpr int GiveUpMs = 20'000;

// Standard error as a terminal, every write kept in order.
class TerminalOutput : public CapturedOutput {
public:
    bool isTerminal(cli::Stream stream) const override { return stream == cli::Stream::Error; }
};

// What a terminal would show wrongly: each line of standard error that is
// not the live lines' own and came while they were shown, below them.
struct FootCheck {
    int footsDrawn = 0;
    int linesAbove = 0; // printed with the live lines out of the way
    QStringList misplaced;
};

FootCheck checkFoot(const QByteArray& shown)
{
    FootCheck check;
    bool footShown = false;
    qsizetype at = 0;
    while (at < shown.size()) {
        if (shown.sliced(at).startsWith("\r\033[")) { // the live lines taken away
            at = shown.indexOf('J', at) + 1;
            footShown = false;
            continue;
        }
        qsizetype end = shown.indexOf('\n', at);
        end = end < 0 ? shown.size() : end + 1;
        const QByteArray line = shown.sliced(at, end - at);
        at = end;
        // "slot 1  /dev/pts/3  writing register 4 of 13": a live line, "slot 1: ..." is said above them.
        if (line.startsWith("slot ") && line.indexOf("  ") == line.indexOf(' ', 5)) {
            check.footsDrawn += footShown ? 0 : 1;
            footShown = true;
        } else if (footShown) {
            check.misplaced.append(QString::fromUtf8(line));
        } else {
            ++check.linesAbove;
        }
    }
    return check;
}

} // namespace

class CliLiveLinesTest : public QObject {
    Q_OBJECT
private slots:
    void loopWithTrace_everyLineAboveTheLiveLines();
};

void CliLiveLinesTest::loopWithTrace_everyLineAboveTheLiveLines()
{
    const TestFolder folder;
    const QString profile = stationHomeIn(folder);
    std::vector<std::unique_ptr<sim::ModuleEmulator>> modules;
    modules.push_back(startedModule());
    modules.push_back(startedModule());
    const ScopedEnvironment environment(cliEnvironment());
    const ProgramArguments arguments({"--trace", "-", "-p", modules[0]->devicePath(), "-p",
                                      modules[1]->devicePath(), "apply", profile, "--loop"});
    TerminalOutput output;
    // Both modules in from the start, each port's thread tracing as the other's module goes.
    QTimer watch;
    connect(&watch, &QTimer::timeout, &watch, [&] {
        if (output.out().count(" module 1:") == 2) {
            watch.stop();
            std::raise(SIGINT);
        }
    });
    watch.start(50);
    QTimer::singleShot(GiveUpMs, &watch, [] {
        std::raise(SIGINT);
        std::raise(SIGINT);
    });

    const int exitCode = cli::runCliProgram(arguments.count(), arguments.values(), output);

    QCOMPARE(exitCode, 0);
    QCOMPARE(output.out().count(" module 1:"), 2);
    const FootCheck check = checkFoot(output.err());
    QVERIFY2(check.misplaced.isEmpty(), qPrintable(check.misplaced.join(QString())));
    // The live lines were there to take away, and the trace went past them: each
    // module's frames, the records' lines, the interrupt's notice.
    QVERIFY2(check.footsDrawn > 1, output.err());
    QVERIFY2(check.linesAbove > 2 * 13, output.err());
    QVERIFY2(output.err().contains("records "), output.err());
}

QTEST_GUILESS_MAIN(CliLiveLinesTest)
#include "test_cli_live_lines.moc"

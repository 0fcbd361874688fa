// ardenza-bench: the link's cost against the bare system and the line, all
// measured in one run and printed side by side.
//   ardenza-bench [path of ardenza-sim]
#include "ArdenzaApp.h"
#include "BareRoundTrip.h"
#include "ComPortNames.h"
#include "EmulatorProcess.h"
#include "RegisterFrames.h"
#include "ModuleLink.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLockFile>
#include <QPushButton>
#include <QSerialPortInfo>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace ardenza;
using ardenza::sim::EmulatorProcess;

namespace {

constexpr int RoundTrips = 300;
constexpr int SilentTransactions = 10;
constexpr int ReadAllRuns = 3;
constexpr int BytesPerPanel = 4 + 3; // read frame and reply
constexpr double BitsPerByte = 10;

// Any box means the bench measured something other than it meant to.
class NoBoxes : public UserDialogs {
public:
    MessageAnswer showMessage(const MessageRequest& request) override
    {
        std::fprintf(stderr, "ardenza-bench: unexpected box \"%s\" (%s)\n", qPrintable(request.text),
                     qPrintable(request.details));
        std::exit(1);
    }
    std::optional<QString> chooseFile(const FileDialogRequest&) override { return std::nullopt; }
};

[[noreturn]] void fail(const QString& message)
{
    std::fprintf(stderr, "ardenza-bench: %s\n", qPrintable(message));
    std::exit(1);
}

double median(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2);
}

double cpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void startEmulator(EmulatorProcess& emulator, const QStringList& arguments, int comNumber)
{
    QString error;
    if (!emulator.start(arguments, &error))
        fail(error);
    qputenv(qPrintable(QStringLiteral("ARDENZA_COM%1").arg(comNumber)), emulator.devicePath().toLocal8Bit());
}

void printRow(const char* figure, const QString& measured, const QString& reference, const QString& ratio,
              const char* target)
{
    std::printf("%-46s %14s %14s %9s  %s\n", figure, qPrintable(measured), qPrintable(reference),
                qPrintable(ratio), target);
}

QString ms(double seconds)
{
    return QStringLiteral("%1 ms").arg(seconds * 1e3, 0, 'f', 3);
}

QString times(double ratio)
{
    return QStringLiteral("%1x").arg(ratio, 0, 'f', 2);
}

// Median time to take and drop a Qt lock file in the given folder.
double lockFileCost(const QString& folder)
{
    QList<double> samples;
    QElapsedTimer clock;
    for (int i = 0; i < RoundTrips; ++i) {
        QLockFile lock(folder + QStringLiteral("/LCK..ardenza-bench"));
        clock.start();
        if (!lock.tryLock(0))
            fail(QStringLiteral("cannot lock in %1").arg(folder));
        lock.unlock();
        samples << clock.nsecsElapsed() / 1e9;
    }
    return median(samples);
}

// 1. readRegister against a bare termios round trip on the same pty, interleaved.
void roundTrips(const QString& simProgram)
{
    EmulatorProcess emulator(simProgram);
    startEmulator(emulator, {}, 1);
    ModuleLink link;
    const PortSettings port{emulator.devicePath(), 115200};
    QList<double> linked;
    QList<double> bare;
    QElapsedTimer clock;
    for (int i = 0; i < RoundTrips; ++i) {
        clock.start();
        if (link.readRegister(port, 0x09).value != 64)
            fail(QStringLiteral("readRegister got no value"));
        linked << clock.nsecsElapsed() / 1e9;
        clock.start();
        if (bench::bareReadRoundTrip(emulator.devicePath(), 0x09, ReplyTimeLimitMs) != 64)
            fail(QStringLiteral("the bare round trip got no value"));
        bare << clock.nsecsElapsed() / 1e9;
    }

    // QSerialPort takes a lock file at every opening and removes it at the
    // close; where /var/lock is on disk that is most of the difference.
    const double lockOnDisk = lockFileCost(QStringLiteral("/var/lock"));
    const double lockOnTmpfs = lockFileCost(QStringLiteral("/dev/shm"));
    printRow("readRegister vs bare termios round trip", ms(median(linked)), ms(median(bare)),
             times(median(linked) / median(bare)), "target <= 1.3x (medians)");
    printRow("  QSerialPort's lock file in /var/lock", ms(lockOnDisk), "", "", "");
    printRow("  readRegister less that lock file", ms(median(linked) - lockOnDisk), ms(median(bare)),
             times((median(linked) - lockOnDisk) / median(bare)), "");
    printRow("  the same lock file on tmpfs (/dev/shm)", ms(lockOnTmpfs), "", "", "");
}

// 2. CPU used while a transaction waits in vain for its reply.
void silentTransactions(const QString& simProgram)
{
    EmulatorProcess emulator(simProgram);
    startEmulator(emulator, {QStringLiteral("--fault"), QStringLiteral("no-reply")}, 1);
    ModuleLink link;
    const PortSettings port{emulator.devicePath(), 115200};
    QElapsedTimer wall;
    const double cpuBefore = cpuSeconds();
    wall.start();
    for (int i = 0; i < SilentTransactions; ++i)
        if (link.readRegister(port, 0x09).value)
            fail(QStringLiteral("a silent module answered"));
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    printRow("CPU of a transaction without reply", ms(cpu / SilentTransactions),
             ms(wallSeconds / SilentTransactions),
             QStringLiteral("%1 %").arg(100 * cpu / wallSeconds, 0, 'f', 2), "target <= 2 % of wall time");
}

// The panels' 13 readRegister calls straight on the link, to tell the window's share.
double thirteenReads(const PortSettings& port)
{
    ModuleLink link;
    QList<double> runs;
    for (int run = 0; run < ReadAllRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        for (int panel = 0; panel < PanelCount; ++panel)
            if (!link.readRegister(port, panelEntry(panel).address).value)
                fail(QStringLiteral("register %1 was not read").arg(panelEntry(panel).address));
        runs << clock.nsecsElapsed() / 1e9;
    }
    return median(runs);
}

// 3. Read All through the window against the line time of its 13 frames and replies.
void readAll(const QString& simProgram, NoBoxes& dialogs)
{
    struct Speed {
        qint32 baud;
        int baudPosition;
        const char* figure;
        const char* target;
    };
    const QList<Speed> speeds{{2400, 0, "Read All at 2400 baud vs its line time", "target <= 1.1x"},
                              {115200, 5, "Read All at 115200 baud vs its line time", "(no target)"}};
    ArdenzaApp app(dialogs);
    MainWindow& window = app.window();
    window.show();
    auto* comList = window.findChild<QComboBox*>(QStringLiteral("CMB_COM"));
    auto* baudList = window.findChild<QComboBox*>(QStringLiteral("CMB_BAUD"));
    auto* readAllButton = window.findChild<QPushButton*>(QStringLiteral("Command2"));
    for (const Speed& speed : speeds) {
        EmulatorProcess emulator(simProgram);
        startEmulator(emulator, {QStringLiteral("--wire-speed"), QString::number(speed.baud)}, 1);
        comList->setCurrentIndex(0);
        baudList->setCurrentIndex(speed.baudPosition);
        QList<double> runs;
        for (int run = 0; run < ReadAllRuns; ++run) {
            for (int panel = 0; panel < PanelCount; ++panel)
                window.setReadBackText(panel, QStringLiteral("Unknown"));
            QElapsedTimer clock;
            clock.start();
            readAllButton->click();
            runs << clock.nsecsElapsed() / 1e9;
            for (int panel = 0; panel < PanelCount; ++panel)
                if (window.readBackText(panel) == QLatin1String("Unknown"))
                    fail(QStringLiteral("panel %1 was not read").arg(panel));
        }
        const double lineSeconds = PanelCount * BytesPerPanel * BitsPerByte / speed.baud;
        printRow(speed.figure, ms(median(runs)), ms(lineSeconds), times(median(runs) / lineSeconds),
                 speed.target);
        const double linkOnly = thirteenReads({emulator.devicePath(), speed.baud});
        printRow("  the same 13 reads without the window", ms(linkOnly), ms(lineSeconds),
                 times(linkOnly / lineSeconds), "");
    }
}

// 4. What finding COM n among the ports present costs at each opening,
// against a survey of QSerialPortInfo every time.
void comNumberResolution()
{
    constexpr int portNumber = 16;
    qunsetenv(qPrintable(comEnvironmentName(portNumber)));
    QList<double> resolved;
    QList<double> surveyed;
    QElapsedTimer clock;
    for (int i = 0; i < RoundTrips / 10; ++i) {
        clock.start();
        comDevicePath(portNumber);
        resolved << clock.nsecsElapsed() / 1e9;
        clock.start();
        QSerialPortInfo::availablePorts();
        surveyed << clock.nsecsElapsed() / 1e9;
    }
    printRow("COM number from the ports present vs a survey", ms(median(resolved)), ms(median(surveyed)),
             times(median(resolved) / median(surveyed)), "(no target; medians)");
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString simProgram =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(ARDENZA_SIM_PROGRAM);

    NoBoxes dialogs;
    std::printf("%-46s %14s %14s %9s\n", "", "measured", "reference", "ratio");
    roundTrips(simProgram);
    silentTransactions(simProgram);
    readAll(simProgram, dialogs);
    comNumberResolution();
    return 0;
}

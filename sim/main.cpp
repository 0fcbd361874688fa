// ardenza-sim: Ardenza modules on pseudo-terminals, for trying the tool
// without a module and for the tests.
#include "profile/ProfileReader.h"
#include "registers/LineDefaults.h"
#include "sim/ControlInput.h"
#include "sim/ModuleEmulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <vector>

using ardenza::sim::EmulatorOptions;
using ardenza::sim::ModuleEmulator;

namespace {

// Prints the message with the program's name on stderr and exits with status 2. Every bad argument
// ends here, so no module starts with options it has not understood.
[[noreturn]] void fail(const QString& message)
{
    std::fprintf(stderr, "ardenza-sim: %s\n", qPrintable(message));
    std::exit(2);
}

// An absent option gives the fallback. A given one must parse as an int of at least minimum, or
// the program fails. Example: --count 0 fails against minimum 1, and an absent --count gives 1.
int numberOption(const QCommandLineParser& parser, const QString& name, int minimum, int fallback = 0)
{
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < minimum)
        fail(QStringLiteral("--%1 wants a whole number of at least %2").arg(name).arg(minimum));
    return value;
}

// The registers a module holds after Load of the profile and Write All.
QMap<int, quint8> profileValues(const QString& path)
{
    // A failed read lists its problems one per line as the error.
    const ardenza::profile::ProfileReading reading = ardenza::profile::ProfileReader::read(path);
    if (!reading.profile)
        fail(reading.problems.join(QLatin1String("\n")));
    QMap<int, quint8> values;
    // Profile values are indexed by panel, and registerEntry turns each panel index into its
    // register address, so the map's keys are addresses.
    for (int panel = 0; panel < ardenza::registers::RegisterCount; ++panel)
        values.insert(ardenza::registers::registerEntry(panel).address,
                      reading.profile->values.at(std::size_t(panel)));
    return values;
}

// An absent option gives an empty list; a list that registerAddressesFromList rejects ends the
// program with its reason.
QList<int> addressListOption(const QCommandLineParser& parser, const QString& name)
{
    if (!parser.isSet(name))
        return {};
    QString error;
    const auto addresses = ardenza::sim::registerAddressesFromList(parser.value(name), &error);
    if (!addresses)
        fail(QStringLiteral("--%1: %2").arg(name, error));
    return *addresses;
}

// Every module is built from this one set of options.
struct Setup {
    EmulatorOptions options;
    int count = 1;
};

Setup parseOptions(const QCoreApplication& application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Emulates Quenmark Ardenza modules on pseudo-terminals and prints the devices on one line,\n"
            "then %1=<device> (and COM2... for --count) once they are ready.\n"
            "Lines on stdin change them while they run: \"out [N]\" takes module N (all without N)\n"
            "out of its fixture (the device stays, nothing answers), \"in [N]\" puts a fresh one in,\n"
            "\"vanish [N]\" pulls the adapter. A module put in starts as the first did: at --uart-speed, "
            "else\n"
            "at its Data Rate register's speed.")
            .arg(ardenza::registers::comEnvironmentName(1)));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("verbose"), QStringLiteral("Print every frame and reply in hex on stderr.")},
        {QStringLiteral("fault"),
         QStringLiteral("Misbehave: none, no-reply, nak, short, extra or lost-once."),
         QStringLiteral("mode")},
        {QStringLiteral("delay"),
         QStringLiteral("Hold every reply back this long; with FROM-TO, a time drawn anew for each reply "
                        "between the two."),
         QStringLiteral("ms")},
        {QStringLiteral("wire-speed"), QStringLiteral("Take as long as a real line at this speed."),
         QStringLiteral("baud")},
        {QStringLiteral("adapter-latency"),
         QStringLiteral("Hold each reply until this long after its first byte, as an FTDI adapter's latency "
                        "timer does (16 unless lowered)."),
         QStringLiteral("ms")},
        {QStringLiteral("uart-speed"),
         QStringLiteral("The module talks at this speed (default: its Data Rate register's, 2400 fresh); "
                        "frames at another get no reply, and a Data Rate write changes it."),
         QStringLiteral("baud")},
        {QStringLiteral("speed-fixed"), QStringLiteral("Answer at whatever speed the line is set to.")},
        {QStringLiteral("vanish-at-frame"), QStringLiteral("Disappear when the n-th frame arrives."),
         QStringLiteral("n")},
        {QStringLiteral("count"), QStringLiteral("Emulate this many modules, each on its own pty."),
         QStringLiteral("n")},
        {QStringLiteral("registers"), QStringLiteral("Start with these values, e.g. 0x02=6,0x05=200."),
         QStringLiteral("list")},
        {QStringLiteral("profile"), QStringLiteral("Start with what this .qcf profile sends."),
         QStringLiteral("file")},
        {QStringLiteral("stuck"),
         QStringLiteral("These registers acknowledge writes and keep their value, "
                        "e.g. 0x09."),
         QStringLiteral("list")},
        {QStringLiteral("refuse"),
         QStringLiteral("These registers answer a write with NAK and keep their value, e.g. 0x09."),
         QStringLiteral("list")},
    });
    // process handles --help and unknown options itself and exits for them.
    parser.process(application);
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    Setup setup;
    EmulatorOptions& options = setup.options;
    options.verbose = parser.isSet(QStringLiteral("verbose"));
    // Without --fault the options keep their default fault.
    if (parser.isSet(QStringLiteral("fault"))) {
        const auto fault = ardenza::sim::faultFromName(parser.value(QStringLiteral("fault")));
        if (!fault)
            fail(QStringLiteral("unknown fault mode %1").arg(parser.value(QStringLiteral("fault"))));
        options.fault = *fault;
    }
    if (parser.isSet(QStringLiteral("delay"))) {
        QString error;
        const auto delay = ardenza::sim::delayRangeFromText(parser.value(QStringLiteral("delay")), &error);
        if (!delay)
            fail(QStringLiteral("--delay: ") + error);
        // Both bounds are copied as delayRangeFromText gave them.
        options.replyDelayMs = delay->fromMs;
        options.replyDelayUpToMs = delay->toMs;
    }
    // --wire-speed and --uart-speed take at least 1, so 0 in them can only mean the option was
    // absent.
    options.wireSpeed = numberOption(parser, QStringLiteral("wire-speed"), 1);
    options.adapterLatencyMs = numberOption(parser, QStringLiteral("adapter-latency"), 0);
    options.uartSpeed = numberOption(parser, QStringLiteral("uart-speed"), 1);
    // A speed is accepted only when dataRateOf finds a Data Rate for it; the error lists every
    // speed in moduleLineSpeeds.
    if (options.uartSpeed != 0 && !ardenza::registers::dataRateOf(options.uartSpeed)) {
        QStringList speeds;
        for (const qint32 speed : ardenza::registers::moduleLineSpeeds)
            speeds.append(QString::number(speed));
        fail(QStringLiteral("--uart-speed: a module talks at %1 baud, not %2")
                 .arg(speeds.join(QLatin1String(", ")))
                 .arg(options.uartSpeed));
    }
    options.speedFixed = parser.isSet(QStringLiteral("speed-fixed"));
    options.vanishAtFrame = numberOption(parser, QStringLiteral("vanish-at-frame"), 1);
    setup.count = numberOption(parser, QStringLiteral("count"), 1, 1);
    // The profile is loaded first and --registers is inserted over it, so where both name a
    // register the --registers value wins.
    if (parser.isSet(QStringLiteral("profile")))
        options.startValues = profileValues(parser.value(QStringLiteral("profile")));
    QString error;
    if (parser.isSet(QStringLiteral("registers"))) {
        const auto values =
            ardenza::sim::registerValuesFromList(parser.value(QStringLiteral("registers")), &error);
        if (!values)
            fail(QStringLiteral("--registers: ") + error);
        options.startValues.insert(*values);
    }
    options.stuckRegisters = addressListOption(parser, QStringLiteral("stuck"));
    options.refusingRegisters = addressListOption(parser, QStringLiteral("refuse"));
    return setup;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ardenza-sim"));

    // Bad arguments exit here, before any pty is created.
    const Setup setup = parseOptions(application);
    std::vector<std::unique_ptr<ModuleEmulator>> modules;
    QStringList devices;
    for (int instance = 0; instance < setup.count; ++instance) {
        modules.push_back(std::make_unique<ModuleEmulator>(setup.options));
        QString error;
        if (!modules.back()->start(&error))
            fail(error);
        // Devices keep the modules' order: module N on the command line is index N-1.
        devices.append(modules.back()->devicePath());
    }

    ardenza::sim::ControlInput control;
    // Instance 0 stands for every module. A number above the module count, or a verb other than
    // out, in or vanish, is reported on stderr and changes nothing.
    QObject::connect(&control, &ardenza::sim::ControlInput::command, [&](const QString& verb, int instance) {
        if (instance > int(modules.size()) || (verb != QLatin1String("out") && verb != QLatin1String("in") &&
                                               verb != QLatin1String("vanish"))) {
            std::fprintf(stderr, "ardenza-sim: ignored: %s %d\n", qPrintable(verb), instance);
            return;
        }
        for (int index = 0; index < int(modules.size()); ++index) {
            // With 0 no module is skipped; with N only index N-1 is kept.
            if (instance != 0 && instance != index + 1)
                continue;
            ModuleEmulator& module = *modules[std::size_t(index)];
            if (verb == QLatin1String("out"))
                module.takeOut();
            else if (verb == QLatin1String("in"))
                module.putIn();
            else
                module.vanish();
        }
    });
    QObject::connect(&control, &ardenza::sim::ControlInput::unknown, [](const QString& line) {
        std::fprintf(stderr, "ardenza-sim: ignored: %s\n", qPrintable(line));
    });

    // First line: all devices, space-separated; then one NAME=device line per module, with names
    // from comEnvironmentName(1) onward. It is printed only after every module has started, so a
    // reader can take it as the ready signal.
    QString ready = devices.join(QLatin1Char(' ')) + QLatin1Char('\n');
    for (int instance = 0; instance < devices.size(); ++instance)
        ready += ardenza::registers::comEnvironmentName(instance + 1) + QLatin1Char('=') + devices[instance] +
                 QLatin1Char('\n');
    std::fputs(qPrintable(ready), stdout);
    // stdout into a pipe is fully buffered; without the flush a test waiting for the ready lines
    // would not see them.
    std::fflush(stdout);
    // From here the event loop drives the emulators and the stdin commands.
    return QCoreApplication::exec();
}

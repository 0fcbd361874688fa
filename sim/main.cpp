// ardenza-sim: an Ardenza module on a pseudo-terminal, for trying the tool
// without a module and for the tests.
#include "ModuleEmulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using ardenza::sim::EmulatorOptions;
using ardenza::sim::ModuleEmulator;

namespace {

[[noreturn]] void fail(const QString& message)
{
    std::fprintf(stderr, "ardenza-sim: %s\n", qPrintable(message));
    std::exit(2);
}

int numberOption(const QCommandLineParser& parser, const QString& name, int minimum)
{
    if (!parser.isSet(name))
        return 0;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < minimum)
        fail(QStringLiteral("--%1 wants a whole number of at least %2").arg(name).arg(minimum));
    return value;
}

EmulatorOptions parseOptions(const QCoreApplication& application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Emulates a Quenmark Ardenza module on a pseudo-terminal and prints the line\n"
                       "ARDENZA_COM1=<device> once it is ready."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("verbose"), QStringLiteral("Print every frame and reply in hex on stderr.")},
        {QStringLiteral("fault"), QStringLiteral("Misbehave: none, no-reply, nak, short or extra."),
         QStringLiteral("mode")},
        {QStringLiteral("delay"), QStringLiteral("Hold every reply back this long."), QStringLiteral("ms")},
        {QStringLiteral("wire-speed"), QStringLiteral("Take as long as a real line at this speed."),
         QStringLiteral("baud")},
        {QStringLiteral("vanish-at-frame"), QStringLiteral("Disappear when the n-th frame arrives."),
         QStringLiteral("n")},
    });
    parser.process(application);
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    EmulatorOptions options;
    options.verbose = parser.isSet(QStringLiteral("verbose"));
    if (parser.isSet(QStringLiteral("fault"))) {
        const auto fault = ardenza::sim::faultFromName(parser.value(QStringLiteral("fault")));
        if (!fault)
            fail(QStringLiteral("unknown fault mode %1").arg(parser.value(QStringLiteral("fault"))));
        options.fault = *fault;
    }
    options.replyDelayMs = numberOption(parser, QStringLiteral("delay"), 0);
    options.wireSpeed = numberOption(parser, QStringLiteral("wire-speed"), 1);
    options.vanishAtFrame = numberOption(parser, QStringLiteral("vanish-at-frame"), 1);
    return options;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ardenza-sim"));

    ModuleEmulator emulator(parseOptions(application));
    QString error;
    if (!emulator.start(&error))
        fail(error);
    std::printf("%s\nARDENZA_COM1=%s\n", qPrintable(emulator.devicePath()),
                qPrintable(emulator.devicePath()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

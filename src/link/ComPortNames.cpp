/*
 * Maps COM numbers to serial devices. A COMn environment variable names the device directly.
 * Otherwise the present ports are ordered (adapters with a by-path name first, then other
 * adapters, then the rest, with digits compared by value), and number n is the n-th of them.
 * PinnedComPorts remembers which port each number got at renumber or at its first target call, and
 * then follows that port across replugging by its by-path name. comDevicePath gives just the
 * device.
 */
#include "link/ComPortNames.h"

#include "link/SerialPortSurvey.h"

#include <algorithm>

namespace ardenza::link {
namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QStringView digitRun(const QString& text, qsizetype& at)
{
    const qsizetype start = at;
    // Advances at past the run, so the caller continues after the digits.
    while (at < text.size() && isAsciiDigit(text[at]))
        ++at;
    return QStringView(text).sliced(start, at - start);
}

QStringView withoutLeadingZeros(QStringView run)
{
    // Keeps one digit, so "000" becomes "0" and not empty.
    while (run.size() > 1 && run.front() == QLatin1Char('0'))
        run = run.sliced(1);
    return run;
}

// Compares runs of digits by their value and everything else as it is.
bool naturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        // Where either side is not a digit the characters are compared as they are.
        if (!isAsciiDigit(a[i]) || !isAsciiDigit(b[j])) {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
            continue;
        }
        const QStringView runA = digitRun(a, i);
        const QStringView runB = digitRun(b, j);
        const QStringView valueA = withoutLeadingZeros(runA);
        const QStringView valueB = withoutLeadingZeros(runB);
        // Fewer significant digits is the smaller number: "COM9" sorts before "COM10".
        if (valueA.size() != valueB.size())
            return valueA.size() < valueB.size();
        if (valueA != valueB)
            return valueA < valueB;
        // Equal values with different zero padding: the longer run comes first, so "a007" sorts
        // before "a7".
        if (runA.size() != runB.size())
            return runA.size() > runB.size();
    }
    // Whatever is left decides; the text with less left over comes first, so a prefix sorts before
    // its longer forms.
    return a.size() - i < b.size() - j;
}

// Adapters first, those with a by-path name first among them; then by name.
auto orderKey(const SerialPortDescription& port)
{
    const bool adapter = isAdapter(port.kind);
    const bool placed = adapter && !port.byPathName.isEmpty();
    // Group 0 for adapters with a by-path name, 1 for other adapters, 2 for the rest; placed
    // adapters sort by their by-path name, the others by device.
    return std::pair{!adapter ? 2 : placed ? 0 : 1, placed ? port.byPathName : port.device};
}

bool namesPort(const QString& device, const SerialPortDescription& port)
{
    const QString links = QLatin1String(SerialLinkFolder);
    // The device, its by-path link or its by-id link all name the port.
    return device == port.device ||
           (!port.byPathName.isEmpty() && device == links + QLatin1String("/by-path/") + port.byPathName) ||
           (!port.byIdName.isEmpty() && device == links + QLatin1String("/by-id/") + port.byIdName);
}

// The same port as the pinned one: in the same USB socket, or the same device
// where it has no by-path name.
bool isPinnedPort(const SerialPortDescription& pinned, const SerialPortDescription& port)
{
    return pinned.byPathName.isEmpty() ? port.device == pinned.device : port.byPathName == pinned.byPathName;
}

} // namespace

QString processEnvironment(const QString& name)
{
    return qEnvironmentVariable(qPrintable(name));
}

QList<SerialPortDescription> comPortOrder(QList<SerialPortDescription> ports)
{
    // A stable sort keeps the given order for ports whose keys tie.
    std::stable_sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) {
        const auto keyA = orderKey(a);
        const auto keyB = orderKey(b);
        if (keyA.first != keyB.first)
            return keyA.first < keyB.first;
        return naturalLess(keyA.second, keyB.second);
    });
    return ports;
}

ComPortTarget comPortTarget(int portNumber, const QList<SerialPortDescription>& present,
                            const EnvironmentLookup& environment)
{
    ComPortTarget target{.portNumber = portNumber, .presentCount = int(present.size())};
    // Numbers below 1 leave the device empty.
    if (portNumber < 1)
        return target;
    const QString chosen = environment(registers::comEnvironmentName(portNumber));
    // A variable wins even when no present port matches; then only port is left empty.
    if (!chosen.isEmpty()) {
        target.device = chosen;
        target.fromEnvironment = true;
        const auto match = std::find_if(present.begin(), present.end(),
                                        [&](const auto& port) { return namesPort(chosen, port); });
        if (match != present.end())
            target.port = *match;
        return target;
    }
    const QList<SerialPortDescription> ordered = comPortOrder(present);
    // With three ports present, COM2 is ordered[1] and COM4 gets no device.
    if (portNumber <= ordered.size()) {
        target.port = ordered[portNumber - 1];
        target.device = target.port->device;
    }
    return target;
}

PinnedComPorts::PinnedComPorts(PresentPorts present, EnvironmentLookup environment)
    : present_(std::move(present)), environment_(std::move(environment))
{
}

QList<ComPortTarget> PinnedComPorts::renumber(int count)
{
    // The old pins go, so every number is pinned afresh from one survey of the ports.
    pins_.clear();
    const QList<SerialPortDescription> present = present_();
    QList<ComPortTarget> targets;
    for (int portNumber = 1; portNumber <= count; ++portNumber) {
        targets.append(comPortTarget(portNumber, present, environment_));
        // Ports named by a variable are not pinned.
        if (!targets.back().fromEnvironment && targets.back().port)
            pins_.insert(portNumber, *targets.back().port);
    }
    return targets;
}

ComPortTarget PinnedComPorts::target(int portNumber)
{
    // The device a variable names is opened as it is, without a look at the ports.
    if (ComPortTarget named = comPortTarget(portNumber, {}, environment_); named.fromEnvironment)
        return named;
    const QList<SerialPortDescription> present = present_();
    ComPortTarget numbered = comPortTarget(portNumber, present, environment_);
    const auto pin = pins_.find(portNumber);
    if (pin == pins_.end()) {
        // The first call for an unpinned number pins whatever port it got.
        if (numbered.port)
            pins_.insert(portNumber, *numbered.port);
        return numbered;
    }
    ComPortTarget pinned{.portNumber = portNumber, .presentCount = int(present.size())};
    const auto match = std::find_if(present.begin(), present.end(),
                                    [&](const auto& port) { return isPinnedPort(*pin, port); });
    if (match == present.end()) {
        // A pinned port no longer present gives removed and no device, rather than another port.
        pinned.removed = *pin;
        return pinned;
    }
    // Put back into its socket, an adapter may have come back as another device.
    *pin = *match;
    pinned.port = *match;
    pinned.device = match->device;
    return pinned;
}

QString comDevicePath(int portNumber, const PresentPorts& present, const EnvironmentLookup& environment)
{
    // The variable is checked first, so present is only called when no variable names the port.
    const ComPortTarget chosen = comPortTarget(portNumber, {}, environment);
    if (chosen.fromEnvironment)
        return chosen.device;
    return comPortTarget(portNumber, present(), environment).device;
}

} // namespace ardenza::link

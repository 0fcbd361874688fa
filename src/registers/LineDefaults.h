#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// How the PC talks to a module: the line speeds it speaks, the defaults of a
// transaction, and how COM numbers are named.
namespace ardenza::registers {

struct LineSpeed {
    const char* caption;
    qint32 speed;
};

inline constexpr std::array<LineSpeed, 6> lineSpeeds{{
    {"2.400", 2400},
    {"9.600", 9600},
    {"19.200", 19200},
    {"38.400", 38400},
    {"57.600", 57600},
    {"115.200", 115200},
}};

// The speeds a module's UART talks at, by the value of its Data Rate
// register (0x03): the PC's six, then two that only some adapters reach.
inline constexpr std::array<qint32, 8> moduleLineSpeeds{2400,  9600,   19200, 38400,
                                                        57600, 115200, 10400, 31250};

// The order in which -b auto looks for a module: the Data Rate's own, which
// puts the factory's speed first, then the common ones, the two odd speeds last.
inline constexpr const auto& speedSearchOrder = moduleLineSpeeds;

// The window's port speed before the first opening of a run.
inline constexpr qint32 InitialLineSpeed = 9600;

// The speed of a module fresh from the factory: the command line's default.
inline constexpr qint32 FactoryLineSpeed = 2400;

// How long a reply may take to arrive.
inline constexpr int ReplyTimeLimitMs = 200;

// A byte's time on the line: start bit, 8 data bits, stop bit.
inline constexpr int BitsPerByte = 10;

// Repeats of a transaction without a good reply, on the command line.
inline constexpr int DefaultRetries = 2;

// The window offers COM 1 to COM ComPortCount.
inline constexpr int ComPortCount = 16;

// A module at this Data Rate value talks at that speed; nothing for a value past the list.
constexpr std::optional<qint32> dataRateSpeed(int dataRate)
{
    if (dataRate < 0 || dataRate >= int(moduleLineSpeeds.size()))
        return std::nullopt;
    return moduleLineSpeeds[std::size_t(dataRate)];
}

// The Data Rate value of a module that talks at speed; nothing for a speed no module talks at.
constexpr std::optional<int> dataRateOf(qint32 speed)
{
    for (std::size_t value = 0; value < moduleLineSpeeds.size(); ++value)
        if (moduleLineSpeeds[value] == speed)
            return int(value);
    return std::nullopt;
}

// The address of the Data Rate register: after a write of it the module talks at another speed.
inline constexpr quint8 DataRateAddress = 0x03;

// "COM 3": how the window lists COM 3.
inline QString comPortCaption(int portNumber)
{
    return QStringLiteral("COM %1").arg(portNumber);
}

// "COM3": how the command line takes and prints COM 3, one word for a shell.
inline QString comPortToken(int portNumber)
{
    return QStringLiteral("COM%1").arg(portNumber);
}

// "ARDENZA_COM3" for COM 3: when set and not empty, it names COM 3's device.
inline QString comEnvironmentName(int portNumber)
{
    return QStringLiteral("ARDENZA_COM%1").arg(portNumber);
}

} // namespace ardenza::registers

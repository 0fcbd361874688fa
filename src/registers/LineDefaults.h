#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

// How the PC talks to a module: the line speeds it speaks, the defaults of a
// transaction, and how COM numbers are named.
namespace ardenza {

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

// The window's port speed before the first opening of a run.
inline constexpr qint32 InitialLineSpeed = 9600;

// The speed of a module fresh from the factory: the command line's default.
inline constexpr qint32 FactoryLineSpeed = 2400;

// How long a reply may take to arrive.
inline constexpr int ReplyTimeLimitMs = 200;

// Repeats of a transaction without a good reply, on the command line.
inline constexpr int DefaultRetries = 2;

// The window offers COM 1 to COM ComPortCount.
inline constexpr int ComPortCount = 16;

constexpr bool isLineSpeed(qint32 speed)
{
    for (const LineSpeed& entry : lineSpeeds)
        if (entry.speed == speed)
            return true;
    return false;
}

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

} // namespace ardenza

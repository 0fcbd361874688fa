#pragma once

#include <QtGlobal>

#include <array>

// The PC line speeds the module speaks, with the captions the window lists.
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

// The port's speed before the first opening of a run.
inline constexpr qint32 InitialLineSpeed = 9600;

constexpr bool isLineSpeed(qint32 speed)
{
    for (const LineSpeed& entry : lineSpeeds)
        if (entry.speed == speed)
            return true;
    return false;
}

} // namespace ardenza

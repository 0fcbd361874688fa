#pragma once

#include <QtGlobal>

#include <optional>

// Line speeds of the CMB_BAUD positions; every setting is 8 data bits, no
// parity, 1 stop bit.
namespace ardenza {

// The port's speed before the first opening of a run ("9600,n,8,1").
inline constexpr qint32 InitialLineSpeed = 9600;

// Positions 0..5 give 2400..115200; any other position changes nothing.
std::optional<qint32> lineSpeedForBaudPosition(int position);

} // namespace ardenza

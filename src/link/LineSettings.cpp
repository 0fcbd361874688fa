/*
 * Maps a CMB_BAUD position to its line speed; a position such as -1 or 6 gives none.
 */
#include "LineSettings.h"

#include <array>

namespace ardenza {

std::optional<qint32> lineSpeedForBaudPosition(int position)
{
    constexpr std::array<qint32, 6> speeds{2400, 9600, 19200, 38400, 57600, 115200};
    if (position < 0 || position >= static_cast<int>(speeds.size()))
        return std::nullopt;
    return speeds[static_cast<std::size_t>(position)];
}

} // namespace ardenza

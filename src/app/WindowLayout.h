#pragma once

#include "registers/Catalogue.h"

#include <QRect>

#include <array>

// Where every control of the window sits, in twips (15 twips are one pixel at
// 96 dpi), relative to the top-left of its container: the window or a frame.
namespace ardenza::app::layout {

struct Twips {
    int left, top, width, height;
    constexpr QRect pixels() const { return {left / 15, top / 15, width / 15, height / 15}; }
};

inline constexpr Twips clientArea{0, 0, 10800, 6360};

// The frame of each register panel in the four-by-four grid.
constexpr Twips panelFrame(int panel)
{
    constexpr std::array<int, 4> columnLeft{120, 2640, 5160, 7680};
    constexpr std::array<int, 4> rowTop{120, 1680, 3240, 4800};
    struct Cell {
        int row, column;
    };
    constexpr std::array<Cell, registers::RegisterCount> cells{{
        {0, 0},
        {0, 1},
        {1, 0},
        {1, 1},
        {1, 2}, // numeric 0..4
        {0, 2},
        {2, 0},
        {2, 1},
        {3, 0},
        {2, 2}, // option 5..9
        {0, 3},
        {1, 3},
        {2, 3}, // list 10..12
    }};
    const Cell cell = cells[static_cast<std::size_t>(panel)];
    return {columnLeft[std::size_t(cell.column)], rowTop[std::size_t(cell.row)],
            cell.column < 3 ? 2415 : 3015, 1455};
}

struct NumericPanel {
    Twips caption, field, spin, write, read, readBack;
};
inline constexpr NumericPanel numericPanel{
    {120, 240, 975, 255},   {120, 480, 600, 285},   {720, 480, 255, 285},
    {1200, 360, 1095, 375}, {1200, 720, 1095, 375}, {120, 840, 855, 255},
};

struct OptionPanel {
    Twips write, read, readBack;
};
inline constexpr OptionPanel optionPanel{
    {1200, 360, 1095, 375}, {1200, 720, 1095, 375}, {120, 1080, 855, 255}};

// Three buttons stand 240 apart; two use the first and the third place.
constexpr Twips optionButton(int option, int optionCount)
{
    const int spacing = optionCount == 3 ? 240 : 360;
    return {120, 360 + option * spacing, 975, 255};
}

struct ListPanel {
    Twips list, write, read, readBack;
};
inline constexpr ListPanel listPanel{
    {120, 360, 1575, 315},
    {1800, 360, 1095, 375},
    {1800, 720, 1095, 375},
    {120, 840, 1575, 255},
};

struct SettingsFrame {
    Twips frame, logo, version, comCaption, comList, baudCaption, baudList;
    std::array<Twips, 4> commands;
};
inline constexpr SettingsFrame settingsFrame{
    {2640, 4800, 8055, 1455},
    {120, 240, 3060, 1125},
    {2000, 640, 975, 255},
    {3360, 240, 975, 255},
    {3360, 480, 1935, 315},
    {5640, 240, 975, 255},
    {5640, 480, 1935, 315},
    {{{3360, 960, 1095, 375}, {4440, 960, 1095, 375}, {5520, 960, 1095, 375}, {6600, 960, 1335, 375}}},
};

} // namespace ardenza::app::layout

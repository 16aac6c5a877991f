// The spectrogram's colour maps: a level in dB becomes one of 256 colours,
// linear in dB between the low end of the range (entry 0) and the high end
// (entry 255).
//
//   0 "inferno"  perceptual, dark to light (black, purple, orange, pale yellow)
//   1 "viridis"  perceptual with hue (dark blue-violet, teal, green, yellow)
//   2 "gray"     black to white
//   3 "rainbow"  the classic dark blue, blue, cyan, yellow, red, dark red
//   4 "cividis"  for colour-blind viewers: dark blue through grey to yellow
//
// The perceptual maps are drawn through a handful of colours read off their
// published figures and joined by straight lines in RGB.
#pragma once
#include <array>
#include <cstdint>

constexpr int ZV_SG_MAP_COUNT = 5;
constexpr int ZV_SG_MAP_GRAY = 2;

using SgColourTable = std::array<std::uint32_t, 256>;   // 0xFFRRGGBB

const char* ColourMapName(int code);
// -1 when there is no such map.
int ColourMapFromName(const char* name);
// The table of a map; the "inferno" table for codes out of range.
const SgColourTable& ColourMapTable(int code);

// The entry a level falls on: round((level - low) / (high - low) x 255), held
// within 0 .. 255; levels that are not numbers (no data) give entry 0.
inline int LevelIndex(double level, double low, double high)
{
    const double t = (level - low) / (high - low) * 255.0 + 0.5;
    if (!(t > 0))
        return 0;
    return t >= 255 ? 255 : static_cast<int>(t);
}

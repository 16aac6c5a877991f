/*
 * Builds the 256-entry colour tables of the spectrogram's maps from short lists of colour stops,
 * and looks maps up by code or by name. Build walks the 256 positions, finds the two stops around
 * each one and blends their channels in a straight line. ColourMapTable builds every table once,
 * on its first call, and returns references into those stored arrays afterwards.
 */
#include "SgColourMaps.h"

#include <cmath>
#include <cstring>

namespace {
struct Stop {
    double t;
    int r, g, b;
};

// Colours at evenly spread positions unless a position is given.
const Stop kInferno[] = {{0.0, 0, 0, 4},        {1 / 7.0, 40, 11, 84},   {2 / 7.0, 101, 21, 110},
                         {3 / 7.0, 159, 42, 99}, {4 / 7.0, 212, 72, 66},  {5 / 7.0, 245, 125, 21},
                         {6 / 7.0, 250, 193, 39}, {1.0, 252, 255, 164}};
const Stop kViridis[] = {{0.0, 68, 1, 84},        {1 / 9.0, 72, 40, 120},  {2 / 9.0, 62, 74, 137},
                         {3 / 9.0, 49, 104, 142}, {4 / 9.0, 38, 130, 142}, {5 / 9.0, 31, 158, 137},
                         {6 / 9.0, 53, 183, 121}, {7 / 9.0, 109, 205, 89}, {8 / 9.0, 180, 222, 44},
                         {1.0, 253, 231, 37}};
const Stop kGray[] = {{0.0, 0, 0, 0}, {1.0, 255, 255, 255}};
const Stop kRainbow[] = {{0.0, 0, 0, 128},     {0.125, 0, 0, 255}, {0.375, 0, 255, 255},
                         {0.625, 255, 255, 0}, {0.875, 255, 0, 0}, {1.0, 128, 0, 0}};
const Stop kCividis[] = {{0.0, 0, 34, 78},      {0.25, 62, 77, 108},   {0.5, 124, 123, 120},
                         {0.75, 188, 175, 111}, {1.0, 255, 233, 69}};

// count must equal the length of stops and be at least 2, because Build always reads stops[k + 1].
struct Map {
    const char* name;
    const Stop* stops;
    int count;
};
// The order here fixes the codes, so gray must stay at index 2 to agree with ZV_SG_MAP_GRAY.
const Map kMaps[ZV_SG_MAP_COUNT] = {
    {"inferno", kInferno, 8}, {"viridis", kViridis, 10}, {"gray", kGray, 2},
    {"rainbow", kRainbow, 6}, {"cividis", kCividis, 5},
};

SgColourTable Build(const Map& m)
{
    SgColourTable table{};
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        int k = 0;
        // The search stops at the last segment, so any t is served by some pair of stops. Example:
        // inferno at i = 128 (t ≈ 0.502) passes the stops at 1/7, 2/7 and 3/7 and halts at k = 3,
        // since 4/7 ≈ 0.571 is not below t.
        while (k + 2 < m.count && t > m.stops[k + 1].t)
            ++k;
        const Stop& a = m.stops[k];
        const Stop& b = m.stops[k + 1];
        // f runs from 0 to 1 across the segment; the stops need strictly rising positions, because
        // equal ones would divide by zero.
        const double f = (t - a.t) / (b.t - a.t);
        auto mix = [f](int x, int y) {
            return static_cast<std::uint32_t>(std::lround(x + (y - x) * f));
        };
        // Each blended channel lies between its two stop values, so it fits in one byte before the
        // shift.
        table[i] = 0xFF000000u | (mix(a.r, b.r) << 16) | (mix(a.g, b.g) << 8) | mix(a.b, b.b);
    }
    return table;
}
} // namespace

const char* ColourMapName(int code)
{
    return code >= 0 && code < ZV_SG_MAP_COUNT ? kMaps[code].name : nullptr;
}

int ColourMapFromName(const char* name)
{
    // A null name skips the loop and gives -1; names must match exactly, case included.
    for (int i = 0; name && i < ZV_SG_MAP_COUNT; ++i)
        if (std::strcmp(kMaps[i].name, name) == 0)
            return i;
    return -1;
}

const SgColourTable& ColourMapTable(int code)
{
    static const SgColourTable tables[ZV_SG_MAP_COUNT] = {Build(kMaps[0]), Build(kMaps[1]),
                                                          Build(kMaps[2]), Build(kMaps[3]),
                                                          Build(kMaps[4])};
    // Codes out of range fall back to table 0 rather than failing.
    return tables[code >= 0 && code < ZV_SG_MAP_COUNT ? code : 0];
}

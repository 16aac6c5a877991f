// The spectrogram's settings record: one per loaded library, stored in section
// "Spectrogram" of the profile owner. The panel changes it on the user-interface
// thread; the intake's worker takes copies of it.
#pragma once
#include "DataFrame.h"

#include <QString>
#include <cstdint>

namespace SgMask {
constexpr std::uint32_t Source = 1, Channel = 2, Point = 4, Overlap = 8, Window = 16, Span = 32,
    LogFrequency = 64, AutoRange = 128, LowDb = 256, HighDb = 512, ColourMap = 1024;
constexpr std::uint32_t All = 0xFFFFFFFFu;
}

// Which input channels are shown.
enum : std::uint8_t { ZV_SG_CHANNEL_A = 0, ZV_SG_CHANNEL_B = 1, ZV_SG_CHANNEL_BOTH = 2 };

constexpr std::int32_t ZV_SG_POINT_MIN = 256;
constexpr std::int32_t ZV_SG_POINT_MAX = 65536;
constexpr int ZV_SG_OVERLAP_COUNT = 4;   // 0 %, 50 %, 75 %, 87.5 %
constexpr double ZV_SG_SPAN_MIN = 1.0;
constexpr double ZV_SG_SPAN_MAX = 600.0;
constexpr double ZV_SG_DB_MIN = -240.0;
constexpr double ZV_SG_DB_MAX = 60.0;
// The smallest distance between the low and the high end of a level range.
constexpr double ZV_SG_DB_MIN_SPAN = 1.0;

struct stSpectrogramPara {
    QString strSection = QStringLiteral("Spectrogram");
    std::uint8_t bySource = ZV_SOURCE_SOUNDCARD;
    std::uint8_t byChannel = ZV_SG_CHANNEL_A;
    std::int32_t nPoint = 2048;
    std::uint8_t byOverlap = 2;       // code: 75 %
    std::uint8_t byWindow = 9;        // "Hann"
    double fSpan = 10.0;              // seconds shown across the plot
    std::uint8_t byLogFrequency = 0;
    std::uint8_t byAutoRange = 1;
    double fLowDb = -120.0;
    double fHighDb = 0.0;
    std::uint8_t byColourMap = 0;

    void SetDefaults() { *this = stSpectrogramPara(); }
    // Writes the keys of the given mask bits (every key for SgMask::All).
    void Save(std::uint32_t mask) const;
    void SaveAll() const { Save(SgMask::All); }
    // Reads every key; a missing key keeps the field's value. Follow with
    // ClampToRanges: stored values are taken as they are.
    void LoadAll();
};

// Brings every field into the range the panel offers: "Point" to the nearest
// power of two from 256 to 65536, codes beyond their lists to their defaults,
// the span into 1 to 600 s, the levels into -240 to 60 dB with the low end at
// least 1 dB under the high end. Numbers that are not finite take defaults.
void ClampToRanges(stSpectrogramPara& para);

// The overlap of a code in percent (0, 50, 75, 87.5) and the code of a percentage
// (-1 for any other value).
double OverlapPercent(int code);
int OverlapFromPercent(double percent);
// The hop between successive blocks: N, N / 2, N / 4 or N / 8 sample frames.
int HopSize(int point, int overlapCode);

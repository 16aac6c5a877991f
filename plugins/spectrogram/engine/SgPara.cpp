/*
 * Stores and restores the spectrogram settings through the profile owner, one key per field, and
 * keeps them within the ranges the panel offers. Save writes only the keys whose mask bits are
 * set. LoadAll reads every key, keeping the current value when a key is missing, and leaves all
 * range checks to ClampToRanges, which must run after it. The overlap helpers convert between
 * codes, percentages and hop sizes.
 */
#include "SgPara.h"

#include "SgColourMaps.h"
#include "ProfileApp.h"
#include "WindowFunctions.h"

#include <algorithm>
#include <cmath>

namespace {
void WriteInt(const QString& section, const char* key, int value)
{
    ProfileOwner()->WriteProfileInt(section, QString::fromLatin1(key), value);
}
int ReadInt(const QString& section, const char* key, int current)
{
    return ProfileOwner()->GetProfileInt(section, QString::fromLatin1(key), current);
}
void WriteDouble(const QString& section, const char* key, double value)
{
    WriteProfileDouble(section, QString::fromLatin1(key), value);
}
// current is returned when the key is absent.
double ReadDouble(const QString& section, const char* key, double current)
{
    return ReadProfileDouble(section, QString::fromLatin1(key), current);
}
} // namespace

// The mask bits are independent, so any mix of keys can be written in one call.
void stSpectrogramPara::Save(std::uint32_t mask) const
{
    const QString& s = strSection;
    if (mask & SgMask::Source)
        WriteInt(s, "Source", bySource);
    if (mask & SgMask::Channel)
        WriteInt(s, "Channel", byChannel);
    if (mask & SgMask::Point)
        WriteInt(s, "Point", nPoint);
    if (mask & SgMask::Overlap)
        WriteInt(s, "Overlap", byOverlap);
    if (mask & SgMask::Window)
        WriteInt(s, "Window", byWindow);
    if (mask & SgMask::Span)
        WriteDouble(s, "Span", fSpan);
    if (mask & SgMask::LogFrequency)
        WriteInt(s, "LogFrequency", byLogFrequency);
    if (mask & SgMask::AutoRange)
        WriteInt(s, "AutoRange", byAutoRange);
    if (mask & SgMask::LowDb)
        WriteDouble(s, "LowDb", fLowDb);
    if (mask & SgMask::HighDb)
        WriteDouble(s, "HighDb", fHighDb);
    if (mask & SgMask::ColourMap)
        WriteInt(s, "ColourMap", byColourMap);
}

void stSpectrogramPara::LoadAll()
{
    const QString& s = strSection;
    // Integers are read whole and narrowed by ClampToRanges, so that a stored 258
    // does not come back as a valid code 2.
    auto byteField = [&](const char* key, std::uint8_t& field) {
        const int v = ReadInt(s, key, field);
        // Values outside 0..255 become 255 instead of wrapping, so ClampToRanges sees them as too
        // large; for the two on/off switches this ends as 1.
        field = v >= 0 && v <= 255 ? static_cast<std::uint8_t>(v) : 255;
    };
    byteField("Source", bySource);
    byteField("Channel", byChannel);
    // The point is read whole; ClampToRanges rounds it to a power of two.
    nPoint = ReadInt(s, "Point", nPoint);
    byteField("Overlap", byOverlap);
    byteField("Window", byWindow);
    fSpan = ReadDouble(s, "Span", fSpan);
    byteField("LogFrequency", byLogFrequency);
    byteField("AutoRange", byAutoRange);
    fLowDb = ReadDouble(s, "LowDb", fLowDb);
    fHighDb = ReadDouble(s, "HighDb", fHighDb);
    byteField("ColourMap", byColourMap);
}

void ClampToRanges(stSpectrogramPara& p)
{
    // A default-built record supplies every fallback value.
    const stSpectrogramPara d;
    if (p.bySource > ZV_SOURCE_GENERATOR)
        p.bySource = d.bySource;
    if (p.byChannel > ZV_SG_CHANNEL_BOTH)
        p.byChannel = d.byChannel;
    if (p.nPoint <= 0) {
        p.nPoint = d.nPoint;
    } else if (p.nPoint >= ZV_SG_POINT_MAX) {
        p.nPoint = ZV_SG_POINT_MAX;
    } else if (p.nPoint <= ZV_SG_POINT_MIN) {
        p.nPoint = ZV_SG_POINT_MIN;
    } else {
        // The nearer of the powers of two around it.
        int below = ZV_SG_POINT_MIN;
        while (below * 2 <= p.nPoint)
            below *= 2;
        // Ties go to the lower power. Example: 3000 lies 952 above 2048 and 1096 below 4096, so it
        // becomes 2048; 3100 becomes 4096.
        p.nPoint = p.nPoint - below <= below * 2 - p.nPoint ? below : below * 2;
    }
    if (p.byOverlap >= ZV_SG_OVERLAP_COUNT)
        p.byOverlap = d.byOverlap;
    if (p.byWindow >= ZV_WINDOW_COUNT)
        p.byWindow = d.byWindow;
    p.fSpan = std::isfinite(p.fSpan) ? std::clamp(p.fSpan, ZV_SG_SPAN_MIN, ZV_SG_SPAN_MAX) : d.fSpan;
    if (p.byLogFrequency > 1)
        p.byLogFrequency = 1;
    if (p.byAutoRange > 1)
        p.byAutoRange = 1;
    // Both ends are reset together, so a bad value never leaves a range that mixes a stored end
    // with a default one.
    if (!std::isfinite(p.fLowDb) || !std::isfinite(p.fHighDb)) {
        p.fLowDb = d.fLowDb;
        p.fHighDb = d.fHighDb;
    }
    // The high end is clamped first, to -239 .. 60, so the low end's limit (high - 1) is never
    // under -240 and the second clamp gets ordered bounds. Example: low -10, high -50 gives low
    // -51.
    p.fHighDb = std::clamp(p.fHighDb, ZV_SG_DB_MIN + ZV_SG_DB_MIN_SPAN, ZV_SG_DB_MAX);
    p.fLowDb = std::clamp(p.fLowDb, ZV_SG_DB_MIN, p.fHighDb - ZV_SG_DB_MIN_SPAN);
    if (p.byColourMap >= ZV_SG_MAP_COUNT)
        p.byColourMap = d.byColourMap;
}

double OverlapPercent(int code)
{
    static const double percent[ZV_SG_OVERLAP_COUNT] = {0.0, 50.0, 75.0, 87.5};
    return code >= 0 && code < ZV_SG_OVERLAP_COUNT ? percent[code] : 0.0;
}

int OverlapFromPercent(double percent)
{
    // The comparison is exact, which works because all four percentages are exact in binary.
    for (int c = 0; c < ZV_SG_OVERLAP_COUNT; ++c)
        if (percent == OverlapPercent(c))
            return c;
    return -1;
}

int HopSize(int point, int overlapCode)
{
    const int shift = overlapCode >= 0 && overlapCode < ZV_SG_OVERLAP_COUNT ? overlapCode : 0;
    // Each code halves N once more: 2048 with code 2 gives 512. Invalid codes mean no overlap, and
    // the max keeps the hop at least 1.
    return std::max(point >> shift, 1);
}

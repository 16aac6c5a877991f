/*
 * Persists the analyzer's settings record as integer and double keys in its profile section, and
 * supplies the type-name lookups and the dBFS scaling factor. Saving goes through a change mask:
 * SaveChanged writes only the key groups whose bit is set, and SaveAll widens the mask to every
 * bit for one pass, then restores it. Loading reads each key with the field's current value as the
 * fallback, so a record loaded without SetDefaults keeps its earlier values for keys the section
 * lacks. The averaging and display groups each share one mask bit and are saved and loaded whole
 * by their own helpers.
 */
#include "SpectrumPara.h"

#include "ProfileApp.h"
#include "WindowFunctions.h"

#include <cmath>
#include <mutex>
#include <cstring>

namespace {
// Indexed by the analysis type code, so its order must follow the ZV_STYPE enumeration; STypeName
// and STypeFromName both rely on that.
const char* const kTypeNames[ZV_STYPE_COUNT] = {"AMS", "PHS", "ACF", "CCF", "CHF", "GAP", "IPR"};

// Keys are plain ASCII literals here; they are widened through Latin-1 into the profile's QString
// keys.
void WriteInt(const QString& section, const char* key, int value)
{
    ProfileOwner()->WriteProfileInt(section, QString::fromLatin1(key), value);
}
// Passes the field's present value as the fallback, so a key absent from the profile leaves the
// field unchanged.
int ReadInt(const QString& section, const char* key, int current)
{
    return ProfileOwner()->GetProfileInt(section, QString::fromLatin1(key), current);
}
} // namespace

// A negative code or one at or past ZV_STYPE_COUNT gives null rather than reading past the table.
const char* STypeName(int type)
{
    return type >= 0 && type < ZV_STYPE_COUNT ? kTypeNames[type] : nullptr;
}

// Case-sensitive exact match against the table; a name not found gives -1.
int STypeFromName(const char* name)
{
    for (int i = 0; i < ZV_STYPE_COUNT; ++i) {
        if (std::strcmp(kTypeNames[i], name) == 0)
            return i;
    }
    return -1;
}

// Assigning a value-initialised record resets every member, including strSection, dwMask (back to
// all bits) and dwResetCount.
void stSpectrumPara::SetDefaults()
{
    *this = stSpectrumPara();
}

void stSpectrumPara::SaveAll()
{
    // The caller's mask is kept aside so the full write does not change which groups the next
    // SaveChanged writes.
    const std::uint32_t mask = dwMask;
    dwMask = SpecMask::All;
    // Passing -1 makes SaveChanged skip both line colours even though the line-colour bit is set;
    // the two writes after the restore cover them instead.
    SaveChanged(-1);
    dwMask = mask;
    WriteInt(strSection, "crLine1", static_cast<int>(crLine1));
    WriteInt(strSection, "crLine2", static_cast<int>(crLine2));
}

void stSpectrumPara::SaveChanged(int which)
{
    const QString& s = strSection;
    if (dwMask & SpecMask::Source)
        WriteInt(s, "Source", bySource);
    if (dwMask & SpecMask::SType)
        WriteInt(s, "SType", bySType);
    if (dwMask & SpecMask::Point)
        WriteInt(s, "Point", nPoint);
    if (dwMask & SpecMask::Window)
        WriteInt(s, "Window", byWindow);
    if (dwMask & SpecMask::Coordinate)
        WriteInt(s, "Coordinate", byCoordinate);
    if (dwMask & SpecMask::BackgroundColor)
        WriteInt(s, "crBackg", static_cast<int>(crBackg));
    if (dwMask & SpecMask::GridColor)
        WriteInt(s, "crGrid", static_cast<int>(crGrid));
    if (dwMask & SpecMask::XZoom)
        WriteProfileDouble(s, QStringLiteral("fXZoom"), fXZoom);
    if (dwMask & SpecMask::YZoom)
        WriteProfileDouble(s, QStringLiteral("fYZoom"), fYZoom);
    if (dwMask & SpecMask::Measure)
        SaveMeasureKeys();
    if (dwMask & SpecMask::Display)
        SaveDisplayKeys();
    // One mask bit covers both line colours, so which picks the one to write; any value other than
    // 0 or 1 writes neither.
    if (dwMask & SpecMask::LineColor) {
        if (which == 0)
            WriteInt(s, "crLine1", static_cast<int>(crLine1));
        else if (which == 1)
            WriteInt(s, "crLine2", static_cast<int>(crLine2));
    }
}

void stSpectrumPara::LoadAll()
{
    const QString& s = strSection;
    bySource = static_cast<std::uint8_t>(ReadInt(s, "Source", bySource));
    bySType = static_cast<std::uint8_t>(ReadInt(s, "SType", bySType));
    nPoint = ReadInt(s, "Point", nPoint);
    byWindow = static_cast<std::uint8_t>(ReadInt(s, "Window", byWindow));
    byCoordinate = static_cast<std::uint8_t>(ReadInt(s, "Coordinate", byCoordinate));
    crBackg = static_cast<COLORREF>(ReadInt(s, "crBackg", static_cast<int>(crBackg)));
    crGrid = static_cast<COLORREF>(ReadInt(s, "crGrid", static_cast<int>(crGrid)));
    fXZoom = ReadProfileDouble(s, QStringLiteral("fXZoom"), fXZoom);
    fYZoom = ReadProfileDouble(s, QStringLiteral("fYZoom"), fYZoom);
    crLine1 = static_cast<COLORREF>(ReadInt(s, "crLine1", static_cast<int>(crLine1)));
    crLine2 = static_cast<COLORREF>(ReadInt(s, "crLine2", static_cast<int>(crLine2)));
    // The measurement and display groups are read after the main keys, each whole, matching how
    // SaveChanged writes each under a single mask bit.
    LoadMeasureKeys();
    LoadDisplayKeys();
}

void stSpectrumPara::SaveDisplayKeys()
{
    const QString& s = strSection;
    WriteInt(s, "Unit", byUnit);
    WriteProfileDouble(s, QStringLiteral("DbTop"), fDbTop);
    WriteProfileDouble(s, QStringLiteral("DbRange"), fDbRange);
    WriteInt(s, "Columns", byColumns);
    WriteProfileDouble(s, QStringLiteral("fXPan"), fXPan);
}

void stSpectrumPara::LoadDisplayKeys()
{
    const QString& s = strSection;
    byUnit = static_cast<std::uint8_t>(ReadInt(s, "Unit", byUnit));
    fDbTop = ReadProfileDouble(s, QStringLiteral("DbTop"), fDbTop);
    fDbRange = ReadProfileDouble(s, QStringLiteral("DbRange"), fDbRange);
    byColumns = static_cast<std::uint8_t>(ReadInt(s, "Columns", byColumns));
    fXPan = ReadProfileDouble(s, QStringLiteral("fXPan"), fXPan);
}

// Worked example: window code 14 (ZV_WINDOW_RECTWIN) with n = 4096 gives a mean of 1, so the
// factor is 4 / (64 * 1) = 0.0625.
double DbfsFactor(int window, int n)
{
    // A zero or negative point count would make the square root zero or undefined, so the factor
    // falls back to 1.
    if (n <= 0)
        return 1.0;
    // The analysis asks every block and the display for each reference: the
    // last answer is kept (the worker and the user-interface thread both ask,
    // so under a lock, and never through the worker's window tables).
    static std::mutex lock;
    // A one-entry cache shared by all callers: only the most recent window and size are
    // remembered, so alternating between two pairs recomputes every time.
    static int lastWindow = -1, lastN = -1;
    static double lastFactor = 1.0;
    {
        std::lock_guard guard(lock);
        // The lock is released before WindowMean runs, so the O(n) mean is not computed under it;
        // two threads missing at once may both compute and both store the same result.
        if (window == lastWindow && n == lastN)
            return lastFactor;
    }
    // Samples reach the transform divided by 2^bits (full scale 0.5), windowed:
    // a sine of amplitude A against full scale peaks at A n g / 4 in a centred
    // bin, g the window's coherent gain (its mean), and the analysis divides the
    // magnitudes by sqrt(n).
    const double gain = WindowMean(window, n);
    // A zero, negative, NaN or infinite mean would make the quotient meaningless; the negated
    // comparison also catches NaN, and the factor falls back to 1.
    const double factor =
        !(gain > 0.0) || !std::isfinite(gain) ? 1.0 : 4.0 / (std::sqrt(static_cast<double>(n)) * gain);
    // Storing under the lock keeps the three cached values consistent, so a reader never sees one
    // pair's window and size with another pair's factor.
    std::lock_guard guard(lock);
    lastWindow = window;
    lastN = n;
    lastFactor = factor;
    return factor;
}

// Written together whenever the Measure bit is set, whichever of these fields actually changed.
void stSpectrumPara::SaveMeasureKeys()
{
    const QString& s = strSection;
    WriteInt(s, "AvgMode", byAvgMode);
    WriteInt(s, "AvgKind", byAvgKind);
    WriteInt(s, "AvgCount", nAvgCount);
    WriteProfileDouble(s, QStringLiteral("AvgTau"), fAvgTau);
    WriteInt(s, "PeakHold", byPeakHold);
    WriteInt(s, "MinHold", byMinHold);
    WriteProfileDouble(s, QStringLiteral("PeakDecay"), fPeakDecay);
    WriteProfileDouble(s, QStringLiteral("MinDecay"), fMinDecay);
    WriteInt(s, "Measure", byMeasure);
    WriteInt(s, "Harmonics", nHarmonics);
    WriteProfileDouble(s, QStringLiteral("BandLo"), fBandLo);
    WriteProfileDouble(s, QStringLiteral("BandHi"), fBandHi);
    WriteInt(s, "Weighting", byWeighting);
}

// Each key falls back to the field's current value; counts and band edges are taken as stored,
// without range checks.
void stSpectrumPara::LoadMeasureKeys()
{
    const QString& s = strSection;
    byAvgMode = static_cast<std::uint8_t>(ReadInt(s, "AvgMode", byAvgMode));
    byAvgKind = static_cast<std::uint8_t>(ReadInt(s, "AvgKind", byAvgKind));
    nAvgCount = ReadInt(s, "AvgCount", nAvgCount);
    fAvgTau = ReadProfileDouble(s, QStringLiteral("AvgTau"), fAvgTau);
    byPeakHold = static_cast<std::uint8_t>(ReadInt(s, "PeakHold", byPeakHold));
    byMinHold = static_cast<std::uint8_t>(ReadInt(s, "MinHold", byMinHold));
    fPeakDecay = ReadProfileDouble(s, QStringLiteral("PeakDecay"), fPeakDecay);
    fMinDecay = ReadProfileDouble(s, QStringLiteral("MinDecay"), fMinDecay);
    byMeasure = static_cast<std::uint8_t>(ReadInt(s, "Measure", byMeasure));
    nHarmonics = ReadInt(s, "Harmonics", nHarmonics);
    fBandLo = ReadProfileDouble(s, QStringLiteral("BandLo"), fBandLo);
    fBandHi = ReadProfileDouble(s, QStringLiteral("BandHi"), fBandHi);
    byWeighting = static_cast<std::uint8_t>(ReadInt(s, "Weighting", byWeighting));
}

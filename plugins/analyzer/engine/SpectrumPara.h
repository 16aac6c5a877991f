// The analyzer's settings record: one instance per loaded library, read by the
// analysis, the intake, the renderer and the panel, changed by the panel on the
// user-interface thread. Stored in section "SpectrumAnalyzer" of the profile owner.
#pragma once
#include "DataFrame.h"
#include "ParamMessages.h"
#include "ZvTypes.h"

#include <QString>
#include <cstdint>

namespace SpecMask {
constexpr std::uint32_t Source = 1, SType = 2, Point = 4, Window = 8, Coordinate = 16,
    BackgroundColor = 32, GridColor = 64, XZoom = 128, YZoom = 256, LineColor = 512;
// The averaging, hold and figure keys, written together.
constexpr std::uint32_t Measure = 1024;
// The amplitude spectrum's unit, its level axis in that unit, how a pixel
// column shows the values it covers and the frequency axis' pan, written together.
constexpr std::uint32_t Display = 2048;
constexpr std::uint32_t All = 0xFFFFFFFFu;
}

// Analysis types, in the order of the "SType" list.
enum : std::uint8_t {
    ZV_STYPE_AMS = 0,
    ZV_STYPE_PHS = 1,
    ZV_STYPE_ACF = 2,
    ZV_STYPE_CCF = 3,
    ZV_STYPE_CHF = 4,
    ZV_STYPE_GAP = 5,
    ZV_STYPE_IPR = 6,
    ZV_STYPE_COUNT = 7,
};

// Bits of "Coordinate".
constexpr std::uint8_t ZV_COORD_HLOG = 1;
constexpr std::uint8_t ZV_COORD_VLOG = 2;

// Units of the amplitude spectrum ("Unit"). Native: the analysis' own scaling
// (the transform's magnitude over the square root of the points, so a sine's
// peak rises 3 dB per doubling of "Point"); dBFS: the peak of a sine reads its
// amplitude against full scale whatever the points and the window. Levels of a
// calibrated input (dB SPL, dBV) are further codes to come.
enum : std::uint8_t {
    ZV_UNIT_NATIVE = 0,
    ZV_UNIT_DBFS = 1,
    ZV_UNIT_COUNT = 2,
};
// How a pixel column shows the several values it covers ("Columns").
enum : std::uint8_t {
    ZV_COLUMNS_LARGEST = 0,   // the largest (spectra), the value of largest magnitude (bipolar)
    ZV_COLUMNS_AVERAGE = 1,   // the values' average, weighted by how much of each it covers
};
// The dBFS level axis: its top and its range in dB.
constexpr double ZV_DB_TOP_MIN = 0.0, ZV_DB_TOP_MAX = 20.0;
constexpr double ZV_DB_RANGE_MIN = 40.0, ZV_DB_RANGE_MAX = 200.0;

// Range of "Point" offered by the panel.
constexpr std::int32_t ZV_POINT_MIN = 128;
constexpr std::int32_t ZV_POINT_MAX = 8388608;

struct stSpectrumPara {
    std::uint8_t byClass = ZV_MSG_PARAMETER;
    std::uint8_t byKind = ZV_KIND_SPECTRUM;
    QString strSection = QStringLiteral("SpectrumAnalyzer");
    std::uint32_t dwMask = SpecMask::All;
    std::uint8_t bySource = ZV_SOURCE_SOUNDCARD;
    std::uint8_t bySType = ZV_STYPE_AMS;
    std::int32_t nPoint = 4096;
    std::uint8_t byWindow = 14;
    std::uint8_t byCoordinate = 0;
    COLORREF crBackg = ZvRGB(230, 230, 250);
    COLORREF crGrid = ZvRGB(192, 192, 192);
    double fXZoom = 1.0;
    double fYZoom = 1.0;
    COLORREF crLine1 = ZvRGB(255, 0, 0);
    COLORREF crLine2 = ZvRGB(0, 255, 0);

    // Averaging, holds and distortion and noise figures (mask bit Measure).
    // Off by default: then the display is exactly the plain analysis.
    std::uint8_t byAvgMode = 0;        // ZV_AVG_OFF, _FIFO, _EXP, _INFINITE
    std::uint8_t byAvgKind = 0;        // ZV_AVG_POWER, ZV_AVG_COMPLEX
    std::int32_t nAvgCount = 16;       // FIFO blocks, 2 to 256
    double fAvgTau = 1.0;              // exponential time constant, 0.1 to 60 s
    std::uint8_t byPeakHold = 0;
    std::uint8_t byMinHold = 0;
    double fPeakDecay = 0.0;           // dB/s, 0: held for ever
    double fMinDecay = 0.0;
    std::uint8_t byMeasure = 0;        // the figures' line in the readout strip
    std::int32_t nHarmonics = 9;       // 2 to 20
    double fBandLo = 20.0;             // Hz
    double fBandHi = 20000.0;          // Hz
    std::uint8_t byWeighting = 0;      // ZV_WEIGHT_Z, _A, _C
    // The amplitude spectrum's unit and level axis, and the columns (mask bit Display).
    std::uint8_t byUnit = ZV_UNIT_NATIVE;
    double fDbTop = 0.0;               // dB, the top of the dBFS level axis
    double fDbRange = 120.0;           // dB the dBFS level axis spans
    std::uint8_t byColumns = ZV_COLUMNS_LARGEST;
    // Where a zoomed frequency axis starts: 0 at the lowest frequency, 1 with
    // the highest at the right edge (spectra only).
    double fXPan = 0.0;
    // Raised by the Reset button; the analysis clears its averages and holds
    // when it sees a new value. Not stored.
    std::uint32_t dwResetCount = 0;

    // The defaults, mask all bits.
    void SetDefaults();
    // Writes all keys.
    void SaveAll();
    // Reads all keys; a missing key leaves its field as it is. Values are
    // taken as stored (a u8 keeps the low byte); the analysis copes with any value.
    void LoadAll();
    // Writes the keys whose mask bit is set. For the line-colour bit, which = 0
    // writes "crLine1", 1 writes "crLine2", -1 neither.
    void SaveChanged(int which);

private:
    void SaveMeasureKeys();
    void LoadMeasureKeys();
    void SaveDisplayKeys();
    void LoadDisplayKeys();
};

// The factor that turns the amplitude spectrum's native magnitudes of an
// n-point block analysed with a window ("Window" code) into amplitudes against
// full scale: 1 is a full-scale sine's peak, whichever n and window.
double DbfsFactor(int window, int n);

// Names of the "SType" list ("AMS" ... "IPR"); null for other codes.
const char* STypeName(int type);
// The code of a type name, -1 when there is none.
int STypeFromName(const char* name);

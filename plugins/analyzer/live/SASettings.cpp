/*
 * Forces a settings record read from the store into the ranges the code accepts, one field at a
 * time. Doubles go through Within, which clamps finite values and replaces a value that is not
 * finite with a fallback. Out-of-range integer choices take the value of a default-constructed
 * record, and flags become 0 or 1.
 */
#include "SASettings.h"

#include <algorithm>
#include <cmath>

namespace {
// NaN or an infinity takes the fallback; any finite value is clamped, so Within(500, 1, 100, 1)
// gives 100.
double Within(double v, double lo, double hi, double fallback)
{
    if (!std::isfinite(v))
        return fallback;
    return std::clamp(v, lo, hi);
}
} // namespace

void ClampToRanges(stSpectrumPara& para)
{
    para.fXZoom = Within(para.fXZoom, 1.0, 100.0, 1.0);
    para.fYZoom = Within(para.fYZoom, 0.01, 1000.0, 1.0);
    // Keeps only the 24 colour bits of each colour.
    para.crBackg &= 0xFFFFFFu;
    para.crGrid &= 0xFFFFFFu;
    para.crLine1 &= 0xFFFFFFu;
    para.crLine2 &= 0xFFFFFFu;
    // Every bit other than HLOG and VLOG is cleared.
    para.byCoordinate &= ZV_COORD_HLOG | ZV_COORD_VLOG;
    // Averaging, holds and figures: a value out of range takes its default.
    const stSpectrumPara d;
    if (para.byAvgMode > 3)
        para.byAvgMode = d.byAvgMode;
    if (para.byAvgKind > 1)
        para.byAvgKind = d.byAvgKind;
    if (para.nAvgCount < 2 || para.nAvgCount > 256)
        para.nAvgCount = d.nAvgCount;
    para.fAvgTau = Within(para.fAvgTau, 0.1, 60.0, d.fAvgTau);
    // Any non-zero flag becomes 1.
    para.byPeakHold = para.byPeakHold ? 1 : 0;
    para.byMinHold = para.byMinHold ? 1 : 0;
    para.fPeakDecay = Within(para.fPeakDecay, 0.0, 1000.0, d.fPeakDecay);
    para.fMinDecay = Within(para.fMinDecay, 0.0, 1000.0, d.fMinDecay);
    para.byMeasure = para.byMeasure ? 1 : 0;
    if (para.nHarmonics < 2 || para.nHarmonics > 20)
        para.nHarmonics = d.nHarmonics;
    para.fBandLo = Within(para.fBandLo, 0.0, 1e6, d.fBandLo);
    para.fBandHi = Within(para.fBandHi, 0.0, 1e6, d.fBandHi);
    // Checked after both ends are clamped: an empty or inverted band, such as 5000 to 100,
    // restores both defaults together, never just one end.
    if (!(para.fBandHi > para.fBandLo)) {
        para.fBandLo = d.fBandLo;
        para.fBandHi = d.fBandHi;
    }
    if (para.byWeighting > 2)
        para.byWeighting = d.byWeighting;
    if (para.byUnit >= ZV_UNIT_COUNT)
        para.byUnit = d.byUnit;
    para.fDbTop = Within(para.fDbTop, ZV_DB_TOP_MIN, ZV_DB_TOP_MAX, d.fDbTop);
    para.fDbRange = Within(para.fDbRange, ZV_DB_RANGE_MIN, ZV_DB_RANGE_MAX, d.fDbRange);
    para.fXPan = Within(para.fXPan, 0.0, 1.0, d.fXPan);
    if (para.byColumns > ZV_COLUMNS_AVERAGE)
        para.byColumns = d.byColumns;
}

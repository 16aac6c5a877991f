/*
 * Builds each channel's defaults, copies the masked fields from one record into another of the
 * same kind, and clamps record fields into the control ranges. ApplyMasked reads only the source's
 * mask, so the caller sets dwMask on the source to choose which fields reach the target. Fields
 * that are not named, including the target's own mask, strSection and nIndex, stay as they were.
 * Sanitise uses the clamp helpers: a non-finite double becomes the field's default, and an integer
 * outside its range becomes the nearest bound, except the draw type.
 */
#include "ScopeRecords.h"

#include <algorithm>
#include <cmath>

// strSection is built from the index in the initialiser list. Index 0 gets the 255,0,0 line and
// offset +0.25; every other index gets the 0,255,0 line and offset -0.25.
stChannelPara::stChannelPara(int index) : strSection(SectionFor(index)), nIndex(index)
{
    if (index == 0) {
        crLine = ZvRGB(255, 0, 0);
        crPoint = ZvRGB(255, 127, 127);
        dVOffset = 0.25;
    } else {
        crLine = ZvRGB(0, 255, 0);
        crPoint = ZvRGB(127, 255, 127);
        dVOffset = -0.25;
    }
}

QString stChannelPara::SectionFor(int index)
{
    // Index 1 gives "Channel1", the section name ScopeSettings.cpp reads and writes.
    return QStringLiteral("Channel%1").arg(index);
}

void ApplyMasked(stShowPara& t, const stShowPara& s)
{
    // The mask comes only from the source, so a source with mask 0 copies nothing.
    const std::uint32_t m = s.dwMask;
    if (m & ShowMask::MixType) t.byMixType = s.byMixType;
    if (m & ShowMask::Fluor) t.byFluor = s.byFluor;
    if (m & ShowMask::Channels) t.wChannels = s.wChannels;
    if (m & ShowMask::BackgroundColor) t.crBackground = s.crBackground;
    if (m & ShowMask::GridColor) t.crGrid = s.crGrid;
    if (m & ShowMask::Zoom) t.dZoom = s.dZoom;
    if (m & ShowMask::Calibration) t.dCalibration = s.dCalibration;
}

void ApplyMasked(stTriggerPara& t, const stTriggerPara& s)
{
    const std::uint32_t m = s.dwMask;
    if (m & TrigMask::TriggerChannel) t.byTriggerChannel = s.byTriggerChannel;
    if (m & TrigMask::TriggerMode) t.byTriggerMode = s.byTriggerMode;
    if (m & TrigMask::TriggerEdge) t.byTriggerEdge = s.byTriggerEdge;
    if (m & TrigMask::TrigValue) t.dTrigValue = s.dTrigValue;
    if (m & TrigMask::TrigDelay) t.nTrigDelay = s.nTrigDelay;
}

void ApplyMasked(stChannelPara& t, const stChannelPara& s)
{
    const std::uint32_t m = s.dwMask;
    if (m & ChanMask::Valid) t.bValid = s.bValid;
    if (m & ChanMask::LineColor) t.crLine = s.crLine;
    if (m & ChanMask::PointColor) t.crPoint = s.crPoint;
    if (m & ChanMask::LineWidth) t.nLineWidth = s.nLineWidth;
    if (m & ChanMask::PointRadius) t.nPointRadius = s.nPointRadius;
    if (m & ChanMask::Amplify) t.dAmplify = s.dAmplify;
    if (m & ChanMask::VOffset) t.dVOffset = s.dVOffset;
    if (m & ChanMask::DrawType) t.byDrawType = s.byDrawType;
}

// Non-finite values are tested first because std::clamp returns NaN unchanged. For example, (NaN,
// 0.03, 100, 1.0) gives 1.0, and (250, 0.03, 100, 1.0) gives 100.
double ClampFinite(double v, double lo, double hi, double fallback)
{
    if (!std::isfinite(v))
        return fallback;
    return std::clamp(v, lo, hi);
}

namespace {
// The clamp is done in long long before the cast, so a stored 300 becomes the upper bound instead
// of wrapping to 44 in a uint8_t.
template <typename T>
T ClampInt(long long v, long long lo, long long hi)
{
    return static_cast<T>(std::clamp(v, lo, hi));
}
} // namespace

std::uint8_t ClampMixType(long long v) { return ClampInt<std::uint8_t>(v, 0, ZV_MIX_LISSAJOUS); }
std::uint8_t ClampTriggerChannel(long long v) { return ClampInt<std::uint8_t>(v, 0, 2); }
std::uint8_t ClampTriggerMode(long long v) { return ClampInt<std::uint8_t>(v, 0, ZV_TRIGMODE_AUTO); }
std::uint8_t ClampTriggerEdge(long long v) { return ClampInt<std::uint8_t>(v, 0, 4); }
std::int32_t ClampTrigDelay(long long v)
{
    return ClampInt<std::int32_t>(v, ScopeRange::TrigDelayMin, ScopeRange::TrigDelayMax);
}
// The draw type is a set of three bits, so 0..7 pass unchanged, 0 included. Anything outside falls
// back to ZV_DRAW_LINE, not to the nearest bound: 9 gives 2, not 7.
std::uint8_t ClampDrawType(long long v)
{
    return static_cast<std::uint8_t>((v < 0 || v > 7) ? static_cast<long long>(ZV_DRAW_LINE) : v);
}

// Only mix type, zoom, calibration and the two colours are checked; byFluor and wChannels pass
// unchanged. Colours keep their low 24 bits, so 0xFF123456 becomes 0x123456.
void Sanitise(stShowPara& p)
{
    p.byMixType = ClampMixType(p.byMixType);
    p.dZoom = ClampFinite(p.dZoom, ScopeRange::ZoomMin, ScopeRange::ZoomMax, 1.0);
    p.dCalibration = ClampFinite(p.dCalibration, ScopeRange::CalibrationMin,
                                 ScopeRange::CalibrationMax, 0.0);
    p.crBackground &= 0xFFFFFFu;
    p.crGrid &= 0xFFFFFFu;
}

void Sanitise(stTriggerPara& p)
{
    p.byTriggerChannel = ClampTriggerChannel(p.byTriggerChannel);
    p.byTriggerMode = ClampTriggerMode(p.byTriggerMode);
    p.byTriggerEdge = ClampTriggerEdge(p.byTriggerEdge);
    p.dTrigValue = ClampFinite(p.dTrigValue, ScopeRange::TrigValueMin, ScopeRange::TrigValueMax, 0.0);
    p.nTrigDelay = ClampTrigDelay(p.nTrigDelay);
}

// bValid becomes 0 or 1, so any nonzero value reads as 1. The offset fallback repeats the
// constructor's per-index default, so a NaN offset on channel 1 becomes -0.25.
void Sanitise(stChannelPara& p)
{
    p.bValid = p.bValid ? 1 : 0;
    p.crLine &= 0xFFFFFFu;
    p.crPoint &= 0xFFFFFFu;
    p.nLineWidth = std::clamp(p.nLineWidth, ScopeRange::LineWidthMin, ScopeRange::LineWidthMax);
    p.nPointRadius = std::clamp(p.nPointRadius, ScopeRange::PointRadiusMin, ScopeRange::PointRadiusMax);
    p.dAmplify = ClampFinite(p.dAmplify, ScopeRange::AmplifyMin, ScopeRange::AmplifyMax, 1.0);
    p.dVOffset = ClampFinite(p.dVOffset, ScopeRange::VOffsetMin, ScopeRange::VOffsetMax,
                             p.nIndex == 0 ? 0.25 : -0.25);
    p.byDrawType = ClampDrawType(p.byDrawType);
}

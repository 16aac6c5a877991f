// The oscilloscope's three parameter records and their masked copies.
//
// The display record (stShowPara, kind 3) and the trigger record (stTriggerPara,
// kind 5) travel between deliverables and are declared with the hub's records;
// the channel record stays inside the oscilloscope. Every record carries a change
// mask: ApplyMasked copies exactly the fields whose bits are set in the source's
// mask. The Sanitise functions bring values from outside (the store, a message)
// into the ranges the controls offer, non-finite numbers to their defaults.
#pragma once
#include "ParamMessages.h"

#include <QString>
#include <cstdint>

namespace ChanMask {
constexpr std::uint32_t Valid = 0x01, LineColor = 0x02, PointColor = 0x04, LineWidth = 0x08,
                        PointRadius = 0x10, Amplify = 0x20, VOffset = 0x40, DrawType = 0x80;
constexpr std::uint32_t All = 0xFFFFFFFFu;
}

// DrawType bits: dots at the samples, straight lines, the band-limited curve.
enum : std::uint8_t { ZV_DRAW_POINT = 1, ZV_DRAW_LINE = 2, ZV_DRAW_SINE = 4 };

struct stChannelPara {
    std::uint8_t byClass = ZV_MSG_PARAMETER;
    std::uint8_t byKind = ZV_KIND_CHANNEL;
    QString strSection;                 // "Channel%d", formatted from nIndex
    std::uint32_t dwMask = ChanMask::All;
    std::int32_t nIndex = 0;
    std::int32_t bValid = 1;
    COLORREF crLine = 0;
    COLORREF crPoint = 0;
    std::int32_t nLineWidth = 1;
    std::int32_t nPointRadius = 2;
    double dAmplify = 1.0;
    double dVOffset = 0.0;
    std::uint8_t byDrawType = ZV_DRAW_LINE;

    // The defaults of channel 0 or 1 (any other index gets channel 1's colours).
    explicit stChannelPara(int index = 0);
    static QString SectionFor(int index);
};

// Copies the fields named by src's mask. The channel copy leaves nIndex alone.
void ApplyMasked(stShowPara& target, const stShowPara& src);
void ApplyMasked(stTriggerPara& target, const stTriggerPara& src);
void ApplyMasked(stChannelPara& target, const stChannelPara& src);

// Ranges of the controls.
namespace ScopeRange {
constexpr double ZoomMin = 0.03, ZoomMax = 100.0;
constexpr double AmplifyMin = 0.01, AmplifyMax = 1000.0;
constexpr double VOffsetMin = -0.5, VOffsetMax = 0.5;
constexpr double CalibrationMin = -30.0, CalibrationMax = 30.0;
constexpr double TrigValueMin = -0.5, TrigValueMax = 0.5;
constexpr int TrigDelayMin = -10000, TrigDelayMax = 10000;
constexpr int LineWidthMin = 1, LineWidthMax = 4;
constexpr int PointRadiusMin = 1, PointRadiusMax = 4;
}

// Clamps a value to [lo, hi]; NaN and infinities give fallback.
double ClampFinite(double v, double lo, double hi, double fallback);

void Sanitise(stShowPara& para);
void Sanitise(stTriggerPara& para);
void Sanitise(stChannelPara& para);

// Raw integers read from the store, clamped before they are narrowed.
std::uint8_t ClampMixType(long long v);
std::uint8_t ClampTriggerChannel(long long v);  // 0 A, 1 B, 2 each its own
std::uint8_t ClampTriggerMode(long long v);
std::uint8_t ClampTriggerEdge(long long v);
std::int32_t ClampTrigDelay(long long v);
std::uint8_t ClampDrawType(long long v);        // bit set 0..7; larger: the default

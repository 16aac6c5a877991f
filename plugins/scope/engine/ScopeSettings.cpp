/*
 * Loads the oscilloscope's display, trigger and channel records from the profile into a
 * CScopeCore, and writes channel keys back. Each read starts from the record the core currently
 * holds, so a missing key keeps the held value. Integer keys are clamped as they are read; doubles
 * are passed to the core as read. ReloadScopeSettings pushes each record with a full mask, then
 * resets the core's frame state. RestoreScopeDefaults writes defaults first and then runs the same
 * reload, so the core ends up with whatever the store holds.
 */
#include "ScopeSettings.h"

#include "CalibrationRule.h"
#include "ProfileApp.h"

#include <algorithm>

namespace {
// Without a profile owner the held value comes back, so a read never fails. The store works in
// int, so callers clamp the widened result themselves.
long long ReadInt(const QString& section, const char* key, long long current)
{
    CProfileApp* owner = ProfileOwner();
    if (!owner)
        return current;
    return owner->GetProfileInt(section, QString::fromLatin1(key), static_cast<int>(current));
}

// Without an owner, the write is dropped with no error.
void WriteInt(const QString& section, const char* key, long long value)
{
    if (CProfileApp* owner = ProfileOwner())
        owner->WriteProfileInt(section, QString::fromLatin1(key), static_cast<int>(value));
}

double ReadDouble(const QString& section, const char* key, double current)
{
    return ReadProfileDouble(section, QString::fromLatin1(key), current);
}

void WriteDouble(const QString& section, const char* key, double value)
{
    WriteProfileDouble(section, QString::fromLatin1(key), value);
}

// Colours are stored as ints; masking keeps only the 24 colour bits, so a stored -1 reads back as
// 0xFFFFFF.
COLORREF ReadColour(const QString& section, const char* key, COLORREF current)
{
    return static_cast<COLORREF>(ReadInt(section, key, current)) & 0xFFFFFFu;
}
} // namespace

void ReloadScopeSettings(CScopeCore& core)
{
    stShowPara show = core.Show();
    const QString s = show.strSection;
    show.byMixType = ClampMixType(ReadInt(s, "MixType", show.byMixType));
    // Fluor and Channels have no clamp helper, so they are bounded to their field widths here: a
    // stored 300 for Fluor becomes 255.
    show.byFluor = static_cast<std::uint8_t>(std::clamp(ReadInt(s, "Fluor", show.byFluor), 0LL, 255LL));
    show.wChannels =
        static_cast<std::uint16_t>(std::clamp(ReadInt(s, "Channels", show.wChannels), 0LL, 65535LL));
    show.crBackground = ReadColour(s, "BackgroundColor", show.crBackground);
    show.crGrid = ReadColour(s, "GridColor", show.crGrid);
    show.dZoom = ReadDouble(s, "Zoom", show.dZoom);
    // Migration runs before the Calibration key is read, so the read sees the section as the
    // migration leaves it.
    MigrateCalibrationRule(s, ScopeRange::CalibrationMin, ScopeRange::CalibrationMax);
    show.dCalibration = ReadDouble(s, "Calibration", show.dCalibration);
    // A full mask names every field of the record as changed, not only the keys read above.
    show.dwMask = 0xFFFFFFFFu;
    core.ApplyShow(show, false);

    stTriggerPara trig = core.Trigger();
    const QString t = trig.strSection;
    trig.byTriggerChannel = ClampTriggerChannel(ReadInt(t, "TriggerChannel", trig.byTriggerChannel));
    // Without a stored mode (the first start) the trace triggers on "Auto".
    trig.byTriggerMode = ClampTriggerMode(ReadInt(t, "TriggerMode", ZV_TRIGMODE_AUTO));
    trig.byTriggerEdge = ClampTriggerEdge(ReadInt(t, "TriggerEdge", trig.byTriggerEdge));
    trig.dTrigValue = ReadDouble(t, "TrigValue", trig.dTrigValue);
    trig.nTrigDelay = ClampTrigDelay(ReadInt(t, "TrigDelay", trig.nTrigDelay));
    trig.dwMask = TrigMask::All;
    core.ApplyTrigger(trig, false);

    // Only channels 0 and 1 are loaded. c starts with the index's defaults and goes through
    // GetChannel before any key is read, so whatever it holds afterwards serves as the fallback.
    for (int i = 0; i < 2; ++i) {
        stChannelPara c(i);
        core.GetChannel(c);
        const QString cs = stChannelPara::SectionFor(i);
        c.bValid = ReadInt(cs, "Valid", c.bValid) != 0;
        c.dAmplify = ReadDouble(cs, "Amplify", c.dAmplify);
        c.dVOffset = ReadDouble(cs, "VOffset", c.dVOffset);
        // The value is clamped in long long before narrowing, as the other integer keys are: a
        // stored LineWidth of 9 gives 4.
        c.nLineWidth = static_cast<std::int32_t>(std::clamp<long long>(
            ReadInt(cs, "LineWidth", c.nLineWidth), ScopeRange::LineWidthMin, ScopeRange::LineWidthMax));
        c.nPointRadius = static_cast<std::int32_t>(
            std::clamp<long long>(ReadInt(cs, "PointRadius", c.nPointRadius), ScopeRange::PointRadiusMin,
                                  ScopeRange::PointRadiusMax));
        c.byDrawType = ClampDrawType(ReadInt(cs, "DrawType", c.byDrawType));
        c.crLine = ReadColour(cs, "LineColor", c.crLine);
        c.crPoint = ReadColour(cs, "PointColor", c.crPoint);
        c.dwMask = ChanMask::All;
        core.SetChannel(c, false);
    }
    // Runs once, after all three records have been applied.
    core.ResetFrameState();
}

// Only the display and channel keys are written, so the reload reads back the trigger keys already
// stored. Each default channel is also set in the core, so the reload's fallback for a channel is
// its default.
void RestoreScopeDefaults(CScopeCore& core)
{
    WriteShowPara(stShowPara{});
    for (int i = 0; i < 2; ++i) {
        const stChannelPara defaults(i);
        core.SetChannel(defaults, false);
        WriteChannelPara(defaults);
    }
    ReloadScopeSettings(core);
}

// The section comes from nIndex, not from the mask. A record whose mask is only VOffset writes a
// single key. Colours go through WriteInt and are stored as ints.
void WriteChannelPara(const stChannelPara& p)
{
    const QString s = stChannelPara::SectionFor(p.nIndex);
    const std::uint32_t m = p.dwMask;
    if (m & ChanMask::Valid) WriteInt(s, "Valid", p.bValid);
    if (m & ChanMask::Amplify) WriteDouble(s, "Amplify", p.dAmplify);
    if (m & ChanMask::VOffset) WriteDouble(s, "VOffset", p.dVOffset);
    if (m & ChanMask::LineWidth) WriteInt(s, "LineWidth", p.nLineWidth);
    if (m & ChanMask::PointRadius) WriteInt(s, "PointRadius", p.nPointRadius);
    if (m & ChanMask::DrawType) WriteInt(s, "DrawType", p.byDrawType);
    if (m & ChanMask::LineColor) WriteInt(s, "LineColor", p.crLine);
    if (m & ChanMask::PointColor) WriteInt(s, "PointColor", p.crPoint);
}

// The comparison uses the store's "%f" text, which has six decimals. Offsets 0.1234561 and
// 0.1234564 both print 0.123456, so nothing is written. With no key stored, the read returns the
// channel default, so an unchanged default is not written either.
void WriteOffsetIfChanged(int channel, double offset)
{
    stChannelPara p(channel);
    const double stored = ReadDouble(stChannelPara::SectionFor(channel), "VOffset", p.dVOffset);
    // As the store writes doubles: "%f".
    if (QString::asprintf("%f", stored) == QString::asprintf("%f", offset))
        return;
    // The one-bit mask limits WriteChannelPara to the VOffset key.
    p.dwMask = ChanMask::VOffset;
    p.dVOffset = offset;
    WriteChannelPara(p);
}

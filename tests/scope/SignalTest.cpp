// Sample arithmetic: normalisation, calibration, the three mixes on 8- and
// 16-bit samples, and the records' masked copies and clamping.
#include "ScopeFrames.h"
#include "ScopeRecords.h"
#include "ScopeSignal.h"

#include <gtest/gtest.h>

#include <limits>

// Normalise maps a sample to a fraction of full scale. With 16 bits it divides by 65536, so 16384
// gives 0.25. With 8 bits it subtracts 128 and divides by 256, so 192 gives 64/256 = 0.25. Both
// widths therefore span -0.5 to just under 0.5.
TEST(ScopeSignal, NormaliseKnownValues)
{
    EXPECT_DOUBLE_EQ(Normalise(16384, 16), 0.25);     // reads as 250 mV
    EXPECT_DOUBLE_EQ(Normalise(192, 8), 0.25);        // 8-bit zero is 128
    EXPECT_DOUBLE_EQ(Normalise(128, 8), 0.0);
    EXPECT_DOUBLE_EQ(Normalise(-32768, 16), -0.5);
    EXPECT_DOUBLE_EQ(Normalise(0, 8), -0.5);
}

// Each row gives the sample width, the gain in dB, one input sample, the expected result and a
// message printed on failure.
struct CalCase {
    int bits;
    double dB;
    int in;
    int out;
    const char* why;
};

TEST(ScopeSignal, CalibrationTable)
{
    // The gain in dB becomes an amplitude factor of 10^(dB/20). For example, 10 dB gives 3.1623,
    // so 1000 becomes 3162.3, which truncates to 3162. A gain of -6.0206 dB gives 0.5. The 8-bit
    // rows scale around 127, not the 128 that Normalise uses.
    const CalCase cases[] = {
        {16, 20, 1000, 10000, "20 dB multiplies an amplitude by 10"},
        {16, 10, 1000, 3162, "10 dB is an amplitude ratio of 3.16, not a power ratio"},
        {16, 20, 20000, 32767, "clamped at the top"},
        {16, 20, -20000, -32768, "clamped at the bottom"},
        {16, 0, -123, -123, "0 dB changes nothing"},
        {16, -6.0206, 1001, 500, "half the amplitude, truncated toward zero"},
        {16, -6.0206, -1001, -500, "truncated toward zero, not down"},
        {8, 20, 137, 227, "8-bit scales around 127: 10*(137-127)+127"},
        {8, 20, 117, 27, "below zero level"},
        {8, 20, 160, 255, "clamped to 255"},
        {8, 20, 100, 0, "clamped to 0"},
        {8, 20, 127, 127, "127 is the 8-bit zero of the calibration"},
        {24, 20, 100000, 1000000, "24 bits: the same amplitude ratio"},
        {24, 20, 1000000, 8388607, "clamped at the 24-bit top"},
        {24, 20, -1000000, -8388608, "clamped at the 24-bit bottom"},
        {24, -6.0206, -1000001, -500000, "24 bits truncate toward zero too"},
    };
    for (const CalCase& c : cases) {
        // Both channels hold the same input. For 8 and 16 bits, the read below takes sample 1,
        // which is the second copy, so calibration must reach beyond the first sample.
        auto f = MakeFrame({c.in, c.in}, 2, c.bits);
        Calibrate(*f, CalibrationFactor(c.dB));
        const int got = c.bits == 8 ? Sample8(*f, 1) : c.bits == 16 ? Sample16(*f, 1) : SampleAt(f->hdr.lpData, 3, 24);
        EXPECT_EQ(got, c.out) << c.why;
    }
}

struct MixCase {
    int bits;
    int op;
    int a, b;
    int out;
    const char* why;
};

TEST(ScopeSignal, MixTable)
{
    // Sum and difference halve each raw value first. For example, 200 and 50 become 100 - 25, plus
    // 127 for 8 bits. Product works on offsets from the zero level and scales by 2/full scale:
    // 100*200*2/32767 = 1.22, which truncates to 1. With -32768 squared, the doubled product is
    // 2^31, which overflows a 32-bit int.
    const MixCase cases[] = {
        {8, ZV_MIXOP_DIFF, 200, 50, 202, "100 - 25 + 127"},
        {8, ZV_MIXOP_SUM, 255, 255, 254, "each halved first"},
        {8, ZV_MIXOP_SUM, 3, 3, 2, "1 + 1: the halving truncates"},
        {8, ZV_MIXOP_PRODUCT, 227, 227, 255, "100*100*2/127+127 clamped"},
        {8, ZV_MIXOP_PRODUCT, 127, 255, 127, "zero level 127 times anything is zero"},
        {8, ZV_MIXOP_PRODUCT, 137, 117, 125, "10 * -10 * 2 / 127 + 127 = 125.4, truncated"},
        {16, ZV_MIXOP_SUM, -3, -3, -2, "-1 + -1: toward zero"},
        {16, ZV_MIXOP_DIFF, 1001, -1001, 1000, "500 - (-500)"},
        {16, ZV_MIXOP_PRODUCT, 32767, 32767, 32767, "2 * 32767 before clamping"},
        {16, ZV_MIXOP_PRODUCT, -32768, -32768, 32767, "needs 64-bit arithmetic"},
        {16, ZV_MIXOP_PRODUCT, -32768, 32767, -32768, "clamped at the bottom"},
        {16, ZV_MIXOP_PRODUCT, 100, 200, 1, "40000 / 32767, truncated"},
        {24, ZV_MIXOP_SUM, -3, -3, -2, "24 bits: toward zero"},
        {24, ZV_MIXOP_DIFF, 1000001, -1000001, 1000000, "500000 - (-500000)"},
        {24, ZV_MIXOP_PRODUCT, 8388607, 8388607, 8388607, "2 * 8388607 before clamping"},
        {24, ZV_MIXOP_PRODUCT, -8388608, 8388607, -8388608, "clamped at the 24-bit bottom"},
        {24, ZV_MIXOP_PRODUCT, 4194304, 4194304, 4194304, "half times half, doubled: half"},
    };
    for (const MixCase& c : cases) {
        // Four values on two channels make two stereo sample frames. After mixing, one mono
        // channel keeps two samples, and the byte rate set to 400 is expected to halve to 200.
        auto f = MakeFrame({c.a, c.b, c.a, c.b}, 2, c.bits);
        f->wfx.nAvgBytesPerSec = 400;
        MixChannels(*f, c.op);
        ASSERT_EQ(f->wfx.nChannels, 1) << c.why;
        EXPECT_EQ(f->hdr.dwBytesRecorded, 2u * (c.bits / 8)) << c.why;
        const std::uint32_t avg = f->wfx.nAvgBytesPerSec;   // packed field, read by value
        EXPECT_EQ(avg, 200u) << c.why;
        const int got = c.bits == 8 ? Sample8(*f, 1) : c.bits == 16 ? Sample16(*f, 1) : SampleAt(f->hdr.lpData, 3, 24);
        EXPECT_EQ(got, c.out) << c.why;
    }
}

// A mono frame has nothing to mix, so its channel count, byte count and samples stay as they were.
TEST(ScopeSignal, MixLeavesOneChannelFrameAlone)
{
    auto f = MakeFrame({10, 20, 30}, 1, 16);
    MixChannels(*f, ZV_MIXOP_SUM);
    EXPECT_EQ(f->wfx.nChannels, 1);
    EXPECT_EQ(f->hdr.dwBytesRecorded, 6u);
    EXPECT_EQ(Sample16(*f, 2), 30);
}

// The rows accept only 1 or 2 channels, widths of 8, 16 or 24 bits, a non-zero rate, and at least
// one whole sample frame of data.
TEST(ScopeSignal, UsableFrameTable)
{
    struct Case {
        int channels, bits;
        std::uint32_t rate;
        int samples;
        bool usable;
    } cases[] = {
        {1, 16, 44100, 10, true}, {2, 8, 8000, 2, true},   {0, 16, 44100, 10, false},
        {3, 16, 44100, 12, false}, {2, 12, 44100, 10, false}, {2, 24, 44100, 12, true},
        {2, 32, 44100, 12, false}, {1, 24, 44100, 1, false},   // two bytes: less than one 24-bit sample
        {2, 16, 0, 10, false},     {2, 16, 44100, 1, false},  // one sample: not a whole frame
    };
    for (const Case& c : cases) {
        // The buffer is built with 8- or 16-bit samples, and the width field is overwritten
        // afterwards. For example, one 16-bit sample declared as 24 bits is two bytes, which is
        // too short for one sample.
        auto f = MakeFrame(std::vector<int>(c.samples, 0), c.channels, c.bits == 8 ? 8 : 16, c.rate);
        f->wfx.wBitsPerSample = static_cast<std::uint16_t>(c.bits);
        EXPECT_EQ(UsableFrame(*f), c.usable) << c.channels << "ch " << c.bits << "bit " << c.rate;
    }
    // A byte count with no buffer behind it must still be rejected.
    stDataFrame empty;
    empty.wfx.nChannels = 1;
    empty.wfx.wBitsPerSample = 16;
    empty.wfx.nSamplesPerSec = 44100;
    empty.hdr.dwBytesRecorded = 100;   // bytes claimed, no data
    EXPECT_FALSE(UsableFrame(empty));
}

// ApplyMasked copies only the fields whose bits are set in the source mask. dAmplify, nIndex and
// the constructed colour keep the target's values.
TEST(ScopeRecords, MaskedCopyTakesOnlyNamedFields)
{
    stChannelPara target(1);
    stChannelPara src(0);
    src.dwMask = ChanMask::LineWidth | ChanMask::DrawType;
    src.nLineWidth = 3;
    src.byDrawType = 5;
    src.dAmplify = 7;
    ApplyMasked(target, src);
    EXPECT_EQ(target.nLineWidth, 3);
    EXPECT_EQ(target.byDrawType, 5);
    EXPECT_EQ(target.dAmplify, 1.0);
    EXPECT_EQ(target.nIndex, 1);
    EXPECT_EQ(target.crLine, ZvRGB(0, 255, 0));

    stShowPara show;
    stShowPara msg;
    msg.dwMask = ShowMask::Calibration;
    msg.dCalibration = 12.5;
    msg.byMixType = 3;
    ApplyMasked(show, msg);
    EXPECT_EQ(show.dCalibration, 12.5);
    EXPECT_EQ(show.byMixType, 0);

    stTriggerPara trig;
    stTriggerPara tmsg;
    tmsg.dwMask = TrigMask::TrigDelay;
    tmsg.nTrigDelay = -40;
    tmsg.byTriggerEdge = 3;
    ApplyMasked(trig, tmsg);
    EXPECT_EQ(trig.nTrigDelay, -40);
    EXPECT_EQ(trig.byTriggerEdge, 0);
}

// The defaults depend on the index. Line colour 65280 equals ZvRGB(0, 255, 0) from the test above.
// Channel 0 sits a quarter up and channel 1 a quarter down. Index 1 gives section "Channel1".
TEST(ScopeRecords, ChannelDefaults)
{
    const stChannelPara a(0), b(1);
    EXPECT_EQ(a.crLine, 255u);
    EXPECT_EQ(b.crLine, 65280u);
    EXPECT_EQ(a.crPoint, 8355839u);
    EXPECT_EQ(b.crPoint, 8388479u);
    EXPECT_EQ(a.dVOffset, 0.25);
    EXPECT_EQ(b.dVOffset, -0.25);
    EXPECT_EQ(b.strSection, QStringLiteral("Channel1"));
}

// Finite values outside a range are clamped to its bound. For example, zoom 0 becomes 0.03, delay
// becomes -10000 and amplify becomes 1000. A NaN becomes a fixed value instead: zoom becomes 1.0,
// trigger level becomes 0.0, and channel 1's offset becomes its constructed -0.25.
TEST(ScopeRecords, SanitiseGarbage)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    stShowPara s;
    s.dZoom = 0;
    s.dCalibration = inf;
    s.byMixType = 9;
    Sanitise(s);
    EXPECT_EQ(s.dZoom, 0.03);
    EXPECT_EQ(s.dCalibration, 0.0);
    EXPECT_EQ(s.byMixType, 4);
    s.dZoom = nan;
    Sanitise(s);
    EXPECT_EQ(s.dZoom, 1.0);

    stTriggerPara t;
    t.byTriggerChannel = 7;
    t.dTrigValue = 1e300;
    t.nTrigDelay = std::numeric_limits<std::int32_t>::min();
    Sanitise(t);
    EXPECT_EQ(t.byTriggerChannel, 2);
    EXPECT_EQ(t.dTrigValue, 0.5);
    EXPECT_EQ(t.nTrigDelay, -10000);
    t.dTrigValue = nan;
    Sanitise(t);
    EXPECT_EQ(t.dTrigValue, 0.0);

    stChannelPara c(1);
    c.dAmplify = 1e300;
    c.dVOffset = nan;
    c.nLineWidth = 1000000;
    c.nPointRadius = -5;
    Sanitise(c);
    EXPECT_EQ(c.dAmplify, 1000.0);
    EXPECT_EQ(c.dVOffset, -0.25);
    EXPECT_EQ(c.nLineWidth, 4);
    EXPECT_EQ(c.nPointRadius, 1);
}

/*
 * Moves values between the generator's settings record and the synthesiser's settings: a masked
 * copy from a message into the record, the record's translation into wave settings, and the record
 * of a first start.
 */
#include "GeneratorRecord.h"

void ApplyGeneratorValues(stGeneratorPara& t, const stGeneratorPara& m)
{
    using namespace GenMask;
    const std::uint32_t mask = m.dwMask;
    // Each mask bit covers one field or field group; a zero mask copies nothing and an all-ones
    // mask copies every field.
    auto take = [mask](std::uint32_t bit) { return (mask & bit) != 0; };
    if (take(SampleRate)) t.dwSampleRate = m.dwSampleRate;
    if (take(Bits)) t.wBits = m.wBits;
    if (take(Channel)) t.wChannel = m.wChannel;
    if (take(Calibration)) t.dCalibration = m.dCalibration;
    if (take(BackgroundColor)) t.crBackground = m.crBackground;
    if (take(GridColor)) t.crGrid = m.crGrid;
    if (take(Zoom)) t.dZoom = m.dZoom;
    if (take(Amplify)) t.dAmplify = m.dAmplify;
    if (take(LineWidth)) t.nLineWidth = m.nLineWidth;
    if (take(PointRadius)) t.nPointRadius = m.nPointRadius;
    if (take(DrawType)) t.byDrawType = m.byDrawType;
    if (take(TriggerChannel)) t.byTriggerChannel = m.byTriggerChannel;
    // Each per-channel bit is tested inside the loop, so a bit set for a change of channel A also
    // copies channel B's value from the message.
    for (int c = 0; c < 2; ++c) {
        if (take(Type)) t.wType[c] = m.wType[c];
        if (take(Frequency)) t.nFrequency[c] = m.nFrequency[c];
        if (take(Scope)) t.dScope[c] = m.dScope[c];
        if (take(DutyCycle)) t.dDutyCycle[c] = m.dDutyCycle[c];
        if (take(Phase)) t.dPhase[c] = m.dPhase[c];
        if (take(VOffset)) t.dVOffset[c] = m.dVOffset[c];
        if (take(LineColor)) t.crLine[c] = m.crLine[c];
        if (take(PointColor)) t.crPoint[c] = m.crPoint[c];
    }
}

stWaveSettings WaveSettingsOf(const stGeneratorPara& p)
{
    stWaveSettings s;
    s.dwRate = p.dwSampleRate;
    s.wBits = p.wBits;
    s.wChannels = p.wChannel;
    s.dCalibration = p.dCalibration;
    for (int c = 0; c < 2; ++c) {
        s.channel[c].wType = p.wType[c];
        // The record keeps whole hertz; the synthesiser takes a double.
        s.channel[c].dFrequency = p.nFrequency[c];
        s.channel[c].dAmplitude = p.dScope[c];
        s.channel[c].dDuty = p.dDutyCycle[c];
        s.channel[c].dPhase = p.dPhase[c];
    }
    return s;
}

stGeneratorPara GeneratorDefaults()
{
    stGeneratorPara p;
    // Only the amplitudes differ from the message's own defaults.
    p.dScope[0] = p.dScope[1] = ZV_GEN_FIRST_AMPLITUDE;
    return p;
}

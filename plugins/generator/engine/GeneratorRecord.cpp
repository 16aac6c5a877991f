#include "GeneratorRecord.h"

#include "ProfileApp.h"

#include <string>

namespace {

// Reads or writes one key when its bit is in the mask.
class CKeyWalk {
public:
    CKeyWalk(const QString& section, std::uint32_t mask, bool write)
        : m_section(section), m_mask(mask), m_write(write) {}

    template <typename T>
    void Int(const std::string& key, std::uint32_t bit, T& value)
    {
        if (!(m_mask & bit))
            return;
        const QString k = QString::fromStdString(key);
        if (m_write)
            ProfileOwner()->WriteProfileInt(m_section, k, static_cast<int>(value));
        else
            value = static_cast<T>(ProfileOwner()->GetProfileInt(m_section, k, static_cast<int>(value)));
    }
    void Double(const std::string& key, std::uint32_t bit, double& value)
    {
        if (!(m_mask & bit))
            return;
        const QString k = QString::fromStdString(key);
        if (m_write)
            WriteProfileDouble(m_section, k, value);
        else
            value = ReadProfileDouble(m_section, k, value);
    }

private:
    QString m_section;
    std::uint32_t m_mask;
    bool m_write;
};

void WalkKeys(stGeneratorPara& p, int channel, bool write)
{
    using namespace GenMask;
    CKeyWalk io(p.strSection, p.dwMask, write);
    io.Int("SampleRate", SampleRate, p.dwSampleRate);
    io.Int("Bits", Bits, p.wBits);
    io.Int("Channel", Channel, p.wChannel);
    io.Double("Calibration", Calibration, p.dCalibration);
    io.Int("BackgroundColor", BackgroundColor, p.crBackground);
    io.Int("GridColor", GridColor, p.crGrid);
    io.Double("Zoom", Zoom, p.dZoom);
    io.Double("Amplify", Amplify, p.dAmplify);
    io.Int("LineWidth", LineWidth, p.nLineWidth);
    io.Int("PointRadius", PointRadius, p.nPointRadius);
    io.Int("DrawType", DrawType, p.byDrawType);
    io.Int("TriggerChannel", TriggerChannel, p.byTriggerChannel);
    if (channel != 0 && channel != 1)
        return;
    const int c = channel;
    const std::string n = std::to_string(c + 1);
    auto key = [&](const char* base) { return base + n; };
    io.Int(key("Type"), Type, p.wType[c]);
    io.Int(key("Frequency"), Frequency, p.nFrequency[c]);
    io.Double(key("Scope"), Scope, p.dScope[c]);
    io.Double(key("DutyCycle"), DutyCycle, p.dDutyCycle[c]);
    io.Double(key("Phase"), Phase, p.dPhase[c]);
    io.Double(key("VOffset"), VOffset, p.dVOffset[c]);
    io.Int(key("LineColor"), LineColor, p.crLine[c]);
    io.Int(key("PointColor"), PointColor, p.crPoint[c]);
}

} // namespace

void ReadGeneratorRecord(stGeneratorPara& para, int channel)
{
    WalkKeys(para, channel, false);
}

void WriteGeneratorRecord(const stGeneratorPara& para, int channel)
{
    stGeneratorPara copy = para;
    WalkKeys(copy, channel, true);
}

void ApplyGeneratorValues(stGeneratorPara& t, const stGeneratorPara& m)
{
    using namespace GenMask;
    const std::uint32_t mask = m.dwMask;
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
        s.channel[c].dFrequency = p.nFrequency[c];
        s.channel[c].dAmplitude = p.dScope[c];
        s.channel[c].dDuty = p.dDutyCycle[c];
        s.channel[c].dPhase = p.dPhase[c];
    }
    return s;
}

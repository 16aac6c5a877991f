/*
 * Reads or writes the selected keys of a generator or display record through ProfileOwner.
 * GeneratorKeys and ShowKeys walk each record's keys in a fixed order. A KeyIo bound to the
 * record's section, mask and direction does the work for each key, skipping any key whose mask bit
 * is clear. Reading and writing share one walk, chosen by the write flag.
 */
#include "ParamStore.h"

#include "CalibrationRule.h"
#include "ProfileApp.h"

#include <string>

namespace {

// One key of a record: how it is read and written, and its mask bit.
class KeyIo {
public:
    KeyIo(const QString& section, std::uint32_t mask, bool write)
        : m_section(section), m_mask(mask), m_write(write) {}

    template <typename T>
    void Int(const std::string& key, std::uint32_t bit, T& value)
    {
        // A clear mask bit leaves both the profile and the member untouched.
        if (!(m_mask & bit))
            return;
        const QString k = QString::fromStdString(key);
        // Every integer-like member, colours included, is written and read as an int and cast back
        // to its own type.
        if (m_write)
            ProfileOwner()->WriteProfileInt(m_section, k, static_cast<int>(value));
        else
            value = static_cast<T>(ProfileOwner()->GetProfileInt(m_section, k, static_cast<int>(value)));
    }
    void Double(const std::string& key, std::uint32_t bit, double& value)
    {
        if (!(m_mask & bit))
            return;
        // A calibration goes out with the rule it is stored under.
        if (m_write && key == "Calibration")
            MarkCalibrationRule(m_section);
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

template <typename Para>
void GeneratorKeys(Para& p, int channel, bool write)
{
    using namespace GenMask;
    KeyIo io(p.strSection, p.dwMask, write);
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
    // The per-channel keys index the record's arrays with the channel, so only channels 0 and 1 go
    // on.
    if (channel != 0 && channel != 1)
        return;
    const int c = channel;
    // Key names carry the channel plus one: channel 0 uses "Type1", "Frequency1" and so on, and
    // channel 1 uses "Type2".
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

template <typename Para>
void ShowKeys(Para& p, bool write)
{
    using namespace ShowMask;
    KeyIo io(p.strSection, p.dwMask, write);
    // The display record has no per-channel keys; its section and mask come from the record
    // itself.
    io.Int("MixType", MixType, p.byMixType);
    io.Int("Fluor", Fluor, p.byFluor);
    io.Int("Channels", Channels, p.wChannels);
    io.Int("BackgroundColor", BackgroundColor, p.crBackground);
    io.Int("GridColor", GridColor, p.crGrid);
    io.Double("Zoom", Zoom, p.dZoom);
    io.Double("Calibration", Calibration, p.dCalibration);
}

} // namespace

void ReadGeneratorPara(stGeneratorPara& para, int channel)
{
    GeneratorKeys(para, channel, false);
}

void WriteGeneratorPara(const stGeneratorPara& para, int channel)
{
    stGeneratorPara copy = para;   // the key walk takes the values by reference
    GeneratorKeys(copy, channel, true);
}

void ReadShowPara(stShowPara& para)
{
    ShowKeys(para, false);
}

void WriteShowPara(const stShowPara& para)
{
    stShowPara copy = para;
    ShowKeys(copy, true);
}

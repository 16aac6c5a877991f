// Parameter messages (class 1) that the host sends, and the catalogue of kinds.
// Each record of kinds 1 to 6 doubles as the settings record of its section: the
// change mask says which values a message carries, and which keys a store access
// reads or writes. Mask bit n stands for the value 1 << n.
#pragma once
#include "DataFrame.h"
#include "ZvTypes.h"

#include <QString>
#include <cstdint>

class CProfileApp;

enum : std::uint8_t {
    ZV_KIND_SYSTEM = 0,
    ZV_KIND_CAPTURE = 1,     // "AudioCapturer"
    ZV_KIND_GENERATOR = 2,   // "SignalGenerator"
    ZV_KIND_SCOPE = 3,       // "Oscilloscope"
    ZV_KIND_CHANNEL = 4,     // "Channel%d", never sent
    ZV_KIND_TRIGGER = 5,     // "Trigger"
    ZV_KIND_SPECTRUM = 6,    // "SpectrumAnalyzer", never sent
};

constexpr std::uint32_t ZvBit(int n) { return 1u << n; }

// Kind 0, the system command. It has no section.
constexpr std::uint32_t ZV_SYSCMD_COMMAND_VALID = 1;
constexpr std::uint32_t ZV_SYSCMD_OWNER_VALID = 2;
enum : std::uint8_t {
    ZV_SYSCMD_RESET = 0,    // restore defaults, write them to the store, refresh
    ZV_SYSCMD_RELOAD = 1,   // reload every setting from the store, refresh
};

struct stSystemCmd {
    std::uint8_t byClass = ZV_MSG_PARAMETER;
    std::uint8_t byKind = ZV_KIND_SYSTEM;
    std::uint32_t dwFlags = 0;
    std::uint8_t byCommand = 0;
    CProfileApp* pOwner = nullptr;   // the host's application object; null is ignored
};

// Kinds 1 and 5, the capturer's messages: capture (section "AudioCapturer")
// and trigger (section "Trigger"). The top panel sends them on the
// user-interface thread; the capturer and the instruments receive them.

// Store mask of the capture message: the values the panel has just written.
namespace CapMask {
constexpr std::uint32_t SamplesPerSec = 2, BitsPerSample = 4, Channels = 8;
// The input device's name; a capture message carrying it sets the device the
// next start opens.
constexpr std::uint32_t Device = 16;
constexpr std::uint32_t All = 0xFFFFFFFFu;
}

// Command bits of the capture message, applied in this order by the capturer.
namespace CapCmd {
constexpr std::uint16_t TakeChannels = 0x01, TakeBits = 0x02, TakeRate = 0x04, Stop = 0x10,
                        Start = 0x20;
// The values the panel sends.
constexpr std::uint16_t NewFormat = 7;    // take all three, while idle
constexpr std::uint16_t StopPressed = 16;
constexpr std::uint16_t ToGenerator = 23; // take all three, stop
constexpr std::uint16_t StartPressed = 39;
constexpr std::uint16_t Restart = 55;     // take all three, stop, start
}

// Channels value 0: the generator is the source and the sound card stays idle.
constexpr std::uint16_t ZV_CHANNELS_GENERATOR = 0;

struct stCapturePara {
    std::uint8_t byClass = ZV_MSG_PARAMETER;
    std::uint8_t byKind = ZV_KIND_CAPTURE;
    QString strSection = QStringLiteral("AudioCapturer");
    std::uint32_t dwMask = CapMask::All;
    std::uint16_t wCommand = 0;
    std::uint32_t dwSamplesPerSec = 44100;
    std::uint16_t wBitsPerSample = 16;
    std::uint16_t wChannels = 2;
    QString strDevice;   // as listed by AudioInputDevices; empty: the system's default
};

namespace TrigMask {
constexpr std::uint32_t TriggerChannel = 1, TriggerMode = 2, TriggerEdge = 4, TrigValue = 8,
                        TrigDelay = 16;
constexpr std::uint32_t All = 0xFFFFFFFFu;
}

// Trigger mode 3, "Auto": the trace starts at the trigger edge when the block holds
// one and runs free when it does not. The workbench's first start uses it; a
// stTriggerPara (and the command line) still starts with mode 0.
constexpr std::uint8_t ZV_TRIGMODE_AUTO = 3;
struct stTriggerPara {
    std::uint8_t byClass = ZV_MSG_PARAMETER;
    std::uint8_t byKind = ZV_KIND_TRIGGER;
    QString strSection = QStringLiteral("Trigger");
    std::uint32_t dwMask = TrigMask::All;
    std::uint8_t byTriggerChannel = 0;   // 0 = A, 1 = B
    std::uint8_t byTriggerMode = 0;      // 0 "None"/"Automatic" (free run), 1 "Normal", 2 "Single", 3 "Auto"
    std::uint8_t byTriggerEdge = 0;      // "Rise", "Descend", "UD", "JP", "DF"
    double dTrigValue = 0.0;             // level: percent / 200
    std::int32_t nTrigDelay = 0;         // -10000 to 10000
};

// Kind 2, generator settings. The host changes only the calibration value.
namespace GenMask {
constexpr std::uint32_t SampleRate = ZvBit(1), Bits = ZvBit(2), Channel = ZvBit(3),
    Type = ZvBit(4), Frequency = ZvBit(5), Scope = ZvBit(6), DutyCycle = ZvBit(7),
    Phase = ZvBit(8), Calibration = ZvBit(9), BackgroundColor = ZvBit(12),
    GridColor = ZvBit(13), Zoom = ZvBit(14), LineWidth = ZvBit(15), PointRadius = ZvBit(16),
    Amplify = ZvBit(17), DrawType = ZvBit(18), TriggerChannel = ZvBit(19),
    LineColor = ZvBit(20), PointColor = ZvBit(21), VOffset = ZvBit(22);
}
// Bit 1 of the state bits asks the capturer to re-apply its channel selection.
constexpr std::uint16_t ZV_GENSTATE_REAPPLY_CHANNELS = 2;

struct stGeneratorPara {
    std::uint8_t byClass = ZV_MSG_PARAMETER;
    std::uint8_t byKind = ZV_KIND_GENERATOR;
    QString strSection = QStringLiteral("SignalGenerator");
    std::uint16_t wState = 0;
    std::uint32_t dwMask = 0xFFFFFFFFu;
    std::uint32_t dwSampleRate = 44100;
    std::uint16_t wBits = 16;
    std::uint16_t wChannel = 2;
    double dCalibration = 0.0;
    std::uint16_t wType[2] = {1, 1};
    std::int32_t nFrequency[2] = {1000, 1000};
    double dScope[2] = {1.0, 1.0};
    double dDutyCycle[2] = {0.5, 0.5};
    double dPhase[2] = {0.0, 0.0};
    COLORREF crBackground = ZvRGB(230, 230, 250);
    COLORREF crGrid = ZvRGB(192, 192, 192);
    double dZoom = 1.0;
    std::int32_t nLineWidth = 1;
    std::int32_t nPointRadius = 2;
    double dAmplify = 1.0;
    std::uint8_t byDrawType = 2;
    std::uint8_t byTriggerChannel = 0;
    COLORREF crLine[2] = {ZvRGB(255, 0, 0), ZvRGB(0, 255, 0)};
    COLORREF crPoint[2] = {ZvRGB(255, 127, 127), ZvRGB(127, 255, 127)};
    double dVOffset[2] = {0.25, -0.25};
};

// Kind 3, oscilloscope display settings.
namespace ShowMask {
constexpr std::uint32_t MixType = ZvBit(0), Fluor = ZvBit(1), Channels = ZvBit(2),
    BackgroundColor = ZvBit(3), GridColor = ZvBit(4), Zoom = ZvBit(5), Calibration = ZvBit(6);
}
enum : std::uint8_t { ZV_MIX_AB = 0, ZV_MIX_SUM = 1, ZV_MIX_DIFF = 2, ZV_MIX_PRODUCT = 3, ZV_MIX_LISSAJOUS = 4 };

struct stShowPara {
    std::uint8_t byClass = ZV_MSG_PARAMETER;
    std::uint8_t byKind = ZV_KIND_SCOPE;
    QString strSection = QStringLiteral("Oscilloscope");
    std::uint32_t dwMask = 0xFFFFFFFFu;
    std::uint8_t byMixType = ZV_MIX_AB;
    std::uint8_t byFluor = 0;
    std::uint16_t wChannels = 2;
    COLORREF crBackground = ZvRGB(230, 230, 250);
    COLORREF crGrid = ZvRGB(192, 192, 192);
    double dZoom = 1.0;
    double dCalibration = 0.0;
};

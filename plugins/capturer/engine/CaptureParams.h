// The capturer's parameter messages: capture (kind 1, section "AudioCapturer")
// and trigger (kind 5, section "Trigger"). The top panel sends them on the
// user-interface thread; each record doubles as the settings record of its
// section, its mask choosing the keys a store access reads or writes.
#pragma once
#include "DataFrame.h"
#include "ParamMessages.h"

#include <QString>
#include <cstdint>

// Store mask of the capture message: the values the panel has just written.
namespace CapMask {
constexpr std::uint32_t SamplesPerSec = 2, BitsPerSample = 4, Channels = 8;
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
};

namespace TrigMask {
constexpr std::uint32_t TriggerChannel = 1, TriggerMode = 2, TriggerEdge = 4, TrigValue = 8,
                        TrigDelay = 16;
constexpr std::uint32_t All = 0xFFFFFFFFu;
}

struct stTriggerPara {
    std::uint8_t byClass = ZV_MSG_PARAMETER;
    std::uint8_t byKind = ZV_KIND_TRIGGER;
    QString strSection = QStringLiteral("Trigger");
    std::uint32_t dwMask = TrigMask::All;
    std::uint8_t byTriggerChannel = 0;   // 0 = A, 1 = B
    std::uint8_t byTriggerMode = 0;      // 0 "None"/"Automatic", 1 "Normal", 2 "Single"
    std::uint8_t byTriggerEdge = 0;      // "Rise", "Descend", "UD", "JP", "DF"
    double dTrigValue = 0.0;             // level: percent / 200
    std::int32_t nTrigDelay = 0;         // -10000 to 10000
};

// Store access through the profile owner, one key per mask bit. Reading keeps
// the record's current value as the default of each key.
void LoadCapturePara(stCapturePara& para, std::uint32_t dwMask = CapMask::All);
void SaveCapturePara(const stCapturePara& para, std::uint32_t dwMask = CapMask::All);
void LoadTriggerPara(stTriggerPara& para, std::uint32_t dwMask = TrigMask::All);
void SaveTriggerPara(const stTriggerPara& para, std::uint32_t dwMask = TrigMask::All);

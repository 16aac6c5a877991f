// The capturer's parameter messages: capture (kind 1, section "AudioCapturer")
// and trigger (kind 5, section "Trigger") are declared with the hub's records,
// since the instruments read them too. This file adds their store access.
#pragma once
#include "ParamMessages.h"

#include <cstdint>

// Store access through the profile owner, one key per mask bit. Reading keeps
// the record's current value as the default of each key.
void LoadCapturePara(stCapturePara& para, std::uint32_t dwMask = CapMask::All);
void SaveCapturePara(const stCapturePara& para, std::uint32_t dwMask = CapMask::All);
void LoadTriggerPara(stTriggerPara& para, std::uint32_t dwMask = TrigMask::All);
void SaveTriggerPara(const stTriggerPara& para, std::uint32_t dwMask = TrigMask::All);

// The oscilloscope's settings in the profile: sections "Oscilloscope",
// "Channel0", "Channel1" (written by the oscilloscope) and "Trigger" (written by
// the capturer, only read here). Every access goes to the current profile owner.
// A key that is missing keeps the value held; every value read is brought into
// the controls' ranges. User-interface thread.
#pragma once
#include "ParamStore.h"   // WriteShowPara, shared with the host
#include "ScopeCore.h"

// Reads the display, trigger and channel keys into the core and resets its
// frame state (two channels, sound card).
void ReloadScopeSettings(CScopeCore& core);
// Writes the display and channel defaults (not the trigger keys), then reloads.
void RestoreScopeDefaults(CScopeCore& core);
// Writes exactly the keys whose bits are set in the record's mask.
void WriteChannelPara(const stChannelPara& para);
// Writes a channel's offset unless the store already holds it (or holds nothing
// and it is the default): closing the panel writes only what the user changed.
void WriteOffsetIfChanged(int channel, double offset);

// The generator's settings record (kind 2, section "SignalGenerator") in the
// settings store, and its translation into the synthesiser's settings.
// User-interface thread only (the store is).
#pragma once
#include "ParamMessages.h"
#include "ParamStore.h"
#include "WaveSynth.h"

// Masked read and write through the profile owner: ReadGeneratorPara and
// WriteGeneratorPara of ParamStore.h.

// Copies the masked values of a message into a record (the mask of the target
// is left alone). Values of both channels travel under one bit.
void ApplyGeneratorValues(stGeneratorPara& target, const stGeneratorPara& message);

// The synthesiser's view of a record: rate, bits, channels, calibration and the
// two channels' wave values.
stWaveSettings WaveSettingsOf(const stGeneratorPara& para);

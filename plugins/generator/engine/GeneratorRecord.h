// The generator's settings record (kind 2, section "SignalGenerator") in the
// settings store, and its translation into the synthesiser's settings.
// User-interface thread only (the store is).
#pragma once
#include "ParamMessages.h"
#include "ParamStore.h"
#include "WaveSynth.h"

// Masked read and write through the profile owner: ReadGeneratorPara and
// WriteGeneratorPara of ParamStore.h.

// The amplitude of both channels on a first start and after a reset: 0.1 of
// full scale (-20 dBFS), a safe level for whatever is connected.
constexpr double ZV_GEN_FIRST_AMPLITUDE = 0.1;
// Amplitudes above this (-6 dBFS) ask once per session before playback starts.
constexpr double ZV_GEN_CONFIRM_AMPLITUDE = 0.5012;

// The record of a first start: the message's defaults at the safe amplitude.
stGeneratorPara GeneratorDefaults();

// Copies the masked values of a message into a record (the mask of the target
// is left alone). Values of both channels travel under one bit.
void ApplyGeneratorValues(stGeneratorPara& target, const stGeneratorPara& message);

// The synthesiser's view of a record: rate, bits, channels, calibration and the
// two channels' wave values.
stWaveSettings WaveSettingsOf(const stGeneratorPara& para);

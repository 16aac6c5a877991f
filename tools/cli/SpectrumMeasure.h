// corvanta-cli spectrum --measure: distortion and noise figures per channel over
// consecutive blocks of a WAV file, averaged or held as the analyzer would.
#pragma once
#include "SAAverage.h"
#include "SAMeasure.h"
#include "SpectrumPara.h"

#include <string>

struct stCliMeasure {
    bool on = false;
    stMeasureSettings measure;
    stAverageSettings average;
    long blocks = 0;          // 0: as many as the averaging asks for (see the .cpp)
    bool optionSeen = false;  // a measurement option was given
};

// Takes `arg` (with its value) when it is a measurement option: sets `handled`,
// returns an empty text or the complaint.
std::string ParseMeasureOption(const std::string& arg, const char* value, stCliMeasure& m,
                               bool& handled);

// Reads the blocks and prints one line per channel; writes the CSV when asked.
// Returns the command's exit status.
int RunSpectrumMeasure(const char* input, double start, const stSpectrumPara& para,
                       const stCliMeasure& m, const char* csv);

#define ZV_MEASURE_USAGE                                                                       \
    "spectrum --measure [--harmonics H] [--band LO,HI] [--weighting Z|A|C] "                  \
    "[--average power:N|complex:N|exp:TAU|peak|min] [--blocks N] [--window NAME] "             \
    "[--point N] [--start SECONDS] [--csv OUT.csv] IN.wav"

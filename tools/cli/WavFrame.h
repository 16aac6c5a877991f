// Reading a stretch of a PCM WAV file (8, 16, 24 or 32-bit integers, 32-bit
// floats) into a data frame, as the capturer would have delivered it (8-bit
// unsigned, 16-bit signed little-endian, interleaved, channel A first; wider
// samples are converted to 16 bits), or as full-resolution samples for the
// measurements. Shared by the commands that take WAV input.
#pragma once
#include "DataFrame.h"

#include <functional>
#include <string>
#include <vector>

struct stWavRequest {
    const char* path = nullptr;
    double startSeconds = 0.0;                 // first sample frame: start x rate, rounded
    int minRate = 1;                           // a lower rate is refused
    bool requireFrames = false;                // an empty file is refused
    std::function<long long(int rate)> count;  // how many sample frames to read at most
};

// Fills `frame` with its own sample buffer (empty when `start` lies past the end).
// Returns an empty text, or what is wrong with the file in one line.
std::string ReadWavFrame(const stWavRequest& request, stDataFrame& frame);

// Samples at full resolution, interleaved, full scale 1.
struct stWavSamples {
    int channels = 0;
    int rate = 0;
    std::vector<double> values;
};

// As ReadWavFrame, into `samples` (no values when `start` lies past the end).
std::string ReadWavSamples(const stWavRequest& request, stWavSamples& samples);

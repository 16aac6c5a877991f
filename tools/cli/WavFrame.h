// Reading a stretch of an 8- or 16-bit PCM WAV file into a data frame, as the
// capturer would have delivered it (8-bit unsigned, 16-bit signed little-endian,
// interleaved, channel A first). Shared by the commands that take WAV input.
#pragma once
#include "DataFrame.h"

#include <functional>
#include <string>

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

// WAV files of the sweep instrument's command-line tool (the sweep, the impulse
// responses). The file is made in memory, written to a temporary file in the
// target's folder and renamed over the target only once every byte is on the
// disk: a failed write (a full disk, an unwritable folder) leaves no partial
// file behind and an older file of that name as it was. Any thread.
#pragma once
#include <string>
#include <vector>

struct stWavOut {
    int rate = 48000;
    int channels = 1;
    int format = 0;            // libsndfile's subtype (SF_FORMAT_PCM_16, ..., SF_FORMAT_FLOAT)
    std::string comment;       // kept in the file when not empty
    std::vector<double> interleaved;
};

// An empty text on success, else the reason in one line ("No space left on device").
std::string WriteWavFile(const std::string& path, const stWavOut& wav);
// The same for text.
std::string WriteTextFile(const std::string& path, const std::string& text);

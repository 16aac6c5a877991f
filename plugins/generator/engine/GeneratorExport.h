// The generator's plotted data as CSV: "time_ms,a_fs,b_fs", the samples the
// page shows, from the trace's start (its first rising zero crossing), as
// fractions of full scale (1 = full scale). A mono signal's b_fs is empty.
#pragma once
#include <QString>

#include <cstdint>
#include <vector>

struct stGeneratorShown {
    std::uint32_t rate = 0;
    int channels = 0;
    std::vector<double> values;   // interleaved, `channels` per sample frame
};

// An empty text on success, else the message for the user (no file is left).
QString WriteGeneratorCsv(const QString& path, const stGeneratorShown& shown);

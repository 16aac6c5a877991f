// The response instrument's plotted data. The views against frequency
// (magnitude, phase, group delay, distortion) write the whole table as CSV
// (kResponseTableHeader, one row per channel and frequency) or,
// for a file ending in ".frd", FRD text (frequency, magnitude in dB, phase in
// degrees). The views against time write "time_ms,<series>" over the span the
// plot shows: "impulse" and "step" (linear, 1 = unchanged level), "etc_db".
#pragma once
#include "ResponseResult.h"

#include <QString>

#include <utility>
#include <vector>

// The series a view against time plots: (time in ms from the impulse
// response's peak, value). Empty for the views against frequency.
std::vector<std::pair<double, double>> ResponseTimeSeries(const stResponseResult& r, int view);
// Whether a view is drawn against time (impulse, step, ETC).
bool ResponseViewAgainstTime(int view);

// An empty text on success, else the message for the user (no file is left).
QString WriteResponseCsv(const QString& path, const stResponseResult& r, int view);
// The table of one or more channels, as the views against frequency and the
// command-line tool write it: a row per channel and frequency, a value that
// does not exist (a harmonic out of reach) an empty cell.
constexpr const char* kResponseTableHeader =
    "channel,frequency_hz,magnitude_db,phase_deg,group_delay_ms,thd_db,h2_db,h3_db,h4_db,h5_db";
QString WriteResponseTable(const QString& path, const std::vector<const stResponseResult*>& results);
QString WriteResponseFrd(const QString& path, const stResponseResult& r);

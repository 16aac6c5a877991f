// The oscilloscope's plotted data as CSV: "time_ms,a_mv,b_mv", one row per
// shown sample, time from the left edge of the plot, values in mV of the input
// (full scale +-500 mV, as the readout gives them), before the display's amplification
// and offset. A channel the display does not show (a mono input's B, a hidden
// channel) has empty cells, so the columns are always the same three.
#pragma once
#include "ScopeCore.h"

#include <QString>

// An empty text on success, else the message for the user (no file is left).
QString WriteScopeCsv(const QString& path, const stScopeShown& shown);

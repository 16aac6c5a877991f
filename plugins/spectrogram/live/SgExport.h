// The spectrogram's plotted data as CSV: "channel,time_s,frequency_hz,level_db",
// one row per pixel of the picture that holds a level, pane by pane, column by
// column from the oldest (left) to the newest, each column from the lowest
// frequency up. time_s is negative: seconds before the newest column, as the
// display's readout gives it; the frequency is the row's, as in the readout.
#pragma once
#include "SgPicture.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// paneNames: the channel of each pane ("A", "B"). An empty text on success,
// else the message for the user (no file is left).
QString WriteSpectrogramCsv(const QString& path, const CSgPicture& picture, double rate,
                            bool logarithmic, const std::vector<std::string>& paneNames);
// Whether any pane holds a level.
bool SpectrogramHasData(const CSgPicture& picture);

/*
 * Writes every pixel of the picture that holds a level to a CSV file through CExportFile. The
 * writer reports its outcome as an empty string, or as a message for the user when nothing is
 * plotted or the write fails.
 */
#include "SgExport.h"

#include "DataExport.h"

#include <cmath>

bool SpectrogramHasData(const CSgPicture& picture)
{
    for (int pane = 0; pane < picture.Panes(); ++pane) {
        if (picture.ColumnsWritten(pane) > 0)
            return true;
    }
    return false;
}

QString WriteSpectrogramCsv(const QString& path, const CSgPicture& picture, double rate,
                            bool logarithmic, const std::vector<std::string>& paneNames)
{
    // A zero or negative rate would make every time value infinite or meaningless, so it is
    // refused here together with an empty picture.
    if (!SpectrogramHasData(picture) || rate <= 0)
        return ExportText("Nothing is plotted to write yet.");
    const int w = picture.Width(), h = picture.Height();
    std::vector<double> frequency(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        frequency[static_cast<std::size_t>(y)] = RowFrequency(y, h, rate, logarithmic);
    CExportFile f(path);
    f.Line("channel,time_s,frequency_hz,level_db");
    for (int pane = 0; pane < picture.Panes() && f.Ok(); ++pane) {
        // Panes beyond the given names fall back to their index, so pane 1 without a second name
        // is written as "1".
        const std::string name = pane < static_cast<int>(paneNames.size())
            ? paneNames[static_cast<std::size_t>(pane)] : std::to_string(pane);
        for (int x = 0; x < w && f.Ok(); ++x) {
            // The rightmost column is 0 s and each column to the left is one column's worth of
            // samples earlier: with w = 100, 1000 samples per column and 50000 Hz, x = 0 gives -99
            // × 1000 / 50000 = -1.98 s.
            const double seconds = -(w - 1 - x) * picture.SamplesPerColumn() / rate;
            // Rows are walked from the bottom row (h - 1) to the top.
            for (int y = h - 1; y >= 0; --y) {
                const float level = picture.LevelAt(pane, x, y);
                // NaN marks a pixel no block has reached; such a pixel gets no row.
                if (std::isnan(level))
                    continue;
                f.Text(name).Value(seconds).Frequency(frequency[static_cast<std::size_t>(y)]);
                f.Value(static_cast<double>(level)).EndRow();
            }
        }
    }
    return f.Commit() ? QString() : f.Error();
}

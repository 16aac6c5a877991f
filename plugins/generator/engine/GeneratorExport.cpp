/*
 * Turns the page's shown samples into a CSV file, one row per sample frame: time in milliseconds,
 * channel A, and channel B or an empty cell.
 */
#include "GeneratorExport.h"

#include "DataExport.h"

QString WriteGeneratorCsv(const QString& path, const stGeneratorShown& shown)
{
    if (shown.channels < 1 || shown.values.empty() || shown.rate == 0)
        return ExportText("Nothing is plotted to write yet.");
    const auto channels = static_cast<std::size_t>(shown.channels);
    // A trailing partial frame is dropped; for example, 5 values in stereo give 2 rows.
    const std::size_t frames = shown.values.size() / channels;
    CExportFile f(path);
    f.Line("time_ms,a_fs,b_fs");
    for (std::size_t k = 0; k < frames && f.Ok(); ++k) {
        f.Value(static_cast<double>(k) * 1000.0 / shown.rate).Value(shown.values[k * channels]);
        channels > 1 ? f.Value(shown.values[k * channels + 1]) : f.Empty();
        f.EndRow();
    }
    return f.Commit() ? QString() : f.Error();
}

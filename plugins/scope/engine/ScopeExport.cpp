/*
 * Writes the plotted samples as CSV rows: time in milliseconds from the plot's left edge, then
 * each channel's value times 1000, with empty cells once a shorter channel runs out.
 */
#include "ScopeExport.h"

#include "DataExport.h"

#include <algorithm>

QString WriteScopeCsv(const QString& path, const stScopeShown& shown)
{
    if (shown.Empty())
        return ExportText("Nothing is plotted to write yet.");
    CExportFile f(path);
    f.Line("time_ms,a_mv,b_mv");
    const std::size_t rows = std::max(shown.values[0].size(), shown.values[1].size());
    // A zero rate puts every row at time 0 instead of dividing by zero.
    const double msPerSample = shown.rate ? 1000.0 / shown.rate : 0.0;
    for (std::size_t k = 0; k < rows && f.Ok(); ++k) {
        f.Value(static_cast<double>(k) * msPerSample);
        for (const auto& v : shown.values)
            k < v.size() ? f.Value(v[k] * 1000.0) : f.Empty();
        f.EndRow();
    }
    return f.Commit() ? QString() : f.Error();
}

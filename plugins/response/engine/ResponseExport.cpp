/*
 * Turns one measured channel's result into the series that the time views plot, and into CSV and
 * FRD files. ResponseTimeSeries rebuilds each sample's time in ms from the impulse response's peak
 * using llImpulseStart and llDelaySamples. It then derives the step response (a running sum) or
 * the ETC (held energy in dB against the peak), and clips impulse and step to -2..30 ms.
 * WriteResponseCsv sends views against time through that series and views against frequency to
 * WriteResponseTable. Each writer fills a CExportFile and returns an empty text when Commit
 * succeeds, else the file's error.
 */
#include "ResponseExport.h"

#include "DataExport.h"
#include "ResponseSettings.h"

#include <algorithm>
#include <cmath>

bool ResponseViewAgainstTime(int view)
{
    return view == RV_IMPULSE || view == RV_STEP || view == RV_ETC;
}

std::vector<std::pair<double, double>> ResponseTimeSeries(const stResponseResult& r, int view)
{
    std::vector<std::pair<double, double>> out;
    if (!ResponseViewAgainstTime(view) || r.impulse.empty() || r.dwRate == 0)
        return out;
    const double rate = r.dwRate;
    // Example: an impulse stored from lag 100 with its peak at 148, at 48000 Hz, gives first =
    // -48, so impulse[0] sits at -1 ms.
    const long long first = r.llImpulseStart - r.llDelaySamples;   // lag of impulse[0] from the peak
    double from = first * 1000.0 / rate;
    double to = (first + static_cast<long long>(r.impulse.size())) * 1000.0 / rate;
    if (view != RV_ETC) {
        // Impulse and step: 2 ms before the peak to 30 ms after it.
        from = std::max(from, -2.0);
        to = std::min(to, 30.0);
    }
    // Keeps `to` at least 1e-3 ms past `from`, so an impulse lying wholly outside -2..30 ms still
    // gives an ordered range, whose series then comes out empty.
    to = std::max(to, from + 1e-3);
    std::vector<double> values(r.impulse.begin(), r.impulse.end());
    if (view == RV_STEP) {
        double sum = 0;
        // The step at sample i is the sum of impulse[0..i], so the step starts from the first
        // stored sample and not from the clipped start.
        for (double& v : values)
            v = (sum += v);
    } else if (view == RV_ETC) {
        // The energy-time curve: 10 log of the squared response, held over a
        // short stretch (its envelope), against the peak.
        double peak = 0;
        for (double v : values)
            peak = std::max(peak, v * v);
        // The half-width of the hold window. At 48000 Hz hold = 12, so each point takes the
        // largest square over 25 samples, about 0.5 ms.
        const std::size_t hold = std::max<std::size_t>(1, static_cast<std::size_t>(rate / 4000));
        std::vector<double> env(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            double e = 0;
            for (std::size_t j = i >= hold ? i - hold : 0; j <= std::min(values.size() - 1, i + hold); ++j)
                e = std::max(e, values[j] * values[j]);
            // The 1e-300 guard keeps an all-zero response from dividing by zero. The 1e-16 floor
            // keeps the curve at or above -160 dB instead of reaching log10(0).
            env[i] = 10.0 * std::log10(std::max(e / std::max(peak, 1e-300), 1e-16));
        }
        values.swap(env);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double t = (first + static_cast<long long>(i)) * 1000.0 / rate;
        // The ETC's span is the whole stored impulse, so only impulse and step lose samples here.
        if (t < from || t > to)
            continue;
        out.emplace_back(t, values[i]);
    }
    return out;
}

QString WriteResponseCsv(const QString& path, const stResponseResult& r, int view)
{
    if (ResponseViewAgainstTime(view)) {
        const auto series = ResponseTimeSeries(r, view);
        if (series.empty())
            return ExportText("Nothing is plotted to write yet.");
        CExportFile f(path);
        f.Line(view == RV_STEP ? "time_ms,step" : view == RV_ETC ? "time_ms,etc_db" : "time_ms,impulse");
        for (const auto& [t, v] : series)
            f.Value(t).Value(v).EndRow();
        return f.Commit() ? QString() : f.Error();
    }
    // Views against frequency write the full table for this single channel.
    return WriteResponseTable(path, {&r});
}

QString WriteResponseTable(const QString& path, const std::vector<const stResponseResult*>& results)
{
    bool any = false;
    for (const stResponseResult* r : results)
        any = any || (r && !r->points.empty());
    if (!any)
        return ExportText("Nothing is plotted to write yet.");
    CExportFile f(path);
    f.Line(kResponseTableHeader);
    for (const stResponseResult* r : results) {
        if (!r)
            continue;
        // Rows carry the channel letter, and the channels follow one another as blocks in the
        // order given.
        const std::string channel(1, r->cChannel);
        for (const stResponsePoint& p : r->points) {
            f.Text(channel).Frequency(p.dFrequency).Value(p.dMagnitudeDb).Value(p.dPhaseDeg).Value(p.dGroupDelayMs);
            f.Value(p.dThdDb);
            for (double h : p.dHarmonicDb)
                f.Value(h);
            f.EndRow();
        }
    }
    return f.Commit() ? QString() : f.Error();
}

QString WriteResponseFrd(const QString& path, const stResponseResult& r)
{
    if (r.points.empty())
        return ExportText("Nothing is plotted to write yet.");
    // FRD text separates its columns with spaces rather than commas.
    CExportFile f(path, ' ');
    f.Line("* Zentavia response, channel " + std::string(1, r.cChannel) + ", "
           + std::to_string(r.dwRate) + " Hz, delay " + ExportNumber(r.dDelayMs) + " ms removed");
    f.Line("* frequency_hz magnitude_db phase_deg");
    for (const stResponsePoint& p : r.points) {
        // Rows with a non-finite or non-positive frequency, or a non-finite magnitude, are
        // dropped. A non-finite phase is written as 0 so the row keeps three columns.
        if (!std::isfinite(p.dFrequency) || !std::isfinite(p.dMagnitudeDb) || p.dFrequency <= 0)
            continue;
        f.Frequency(p.dFrequency).Value(p.dMagnitudeDb).Value(std::isfinite(p.dPhaseDeg) ? p.dPhaseDeg : 0.0);
        f.EndRow();
    }
    return f.Commit() ? QString() : f.Error();
}

// The analyzer's export: writing a plotted spectrum as CSV (two channels of N/2
// bins) into a temporary folder, and what keeping the plotted series costs the
// worker per analysis (the copy of each series into the keeper).
#include "SAExport.h"
#include "SpectrumPara.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

stSAPlot Plot(int point)
{
    stSAPlot plot;
    plot.type = ZV_STYPE_AMS;
    plot.rate = 48000;
    for (int c = 0; c < 2; ++c) {
        stSAPlot::Series s;
        s.channel = c;
        s.name = "live";
        s.values.resize(static_cast<std::size_t>(point / 2));
        for (std::size_t i = 0; i < s.values.size(); ++i)
            s.values[i] = std::fabs(std::sin(0.001 * static_cast<double>(i))) * 16.0;
        plot.series.push_back(std::move(s));
    }
    return plot;
}

void BM_WriteSpectrumCsv(benchmark::State& state)
{
    const stSAPlot plot = Plot(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.csv"));
    for (auto _ : state) {
        const QString error = WriteSpectrumCsv(path, plot);
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));   // rows: 2 x N/2
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_WriteSpectrumCsv)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// One analysis' worth of keeping: two channels' series handed through the
// keeper and published.
void BM_KeepPerAnalysis(benchmark::State& state)
{
    const stSAPlot plot = Plot(static_cast<int>(state.range(0)));
    CSAPlotKeeper keeper;
    for (auto _ : state) {
        keeper.Begin(ZV_STYPE_AMS, 48000, false);
        for (const auto& s : plot.series)
            keeper.PlotSeries(s.channel, s.values.data(), static_cast<int>(s.values.size()), 0, s.channel);
        keeper.Publish();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KeepPerAnalysis)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

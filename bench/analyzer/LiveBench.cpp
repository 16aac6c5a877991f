// The live analyzer's costs: what the publishing thread pays per frame, a whole
// block analysed and drawn at 1280 pixels, and a readout format looked up in a
// large language file. Built, not run in CI.
#include "IniReader.h"
#include "LangCipher.h"
#include "SAChannel.h"
#include "SAIntake.h"
#include "SARenderer.h"
#include "TextTable.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// A stereo 16-bit frame of `frames` sample frames: two sines.
std::unique_ptr<stDataFrame> StereoFrame(std::size_t frames, std::uint32_t rate)
{
    auto f = std::make_unique<stDataFrame>();
    f->wfx.wFormatTag = ZV_WAVE_FORMAT_PCM;
    f->wfx.nChannels = 2;
    f->wfx.nSamplesPerSec = rate;
    f->wfx.wBitsPerSample = 16;
    f->wfx.nBlockAlign = 4;
    f->wfx.nAvgBytesPerSec = rate * 4;
    std::vector<std::int16_t> s(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        s[2 * i] = static_cast<std::int16_t>(12000 * std::sin(i * 0.0731));
        s[2 * i + 1] = static_cast<std::int16_t>(9000 * std::sin(i * 0.0731 + 0.4));
    }
    f->hdr.lpData = new char[s.size() * 2];
    std::memcpy(f->hdr.lpData, s.data(), s.size() * 2);
    f->hdr.dwBufferLength = f->hdr.dwBytesRecorded = static_cast<std::uint32_t>(s.size() * 2);
    return f;
}

// OnFrame of a 0.1 s frame at 192 kHz stereo while the worker analyses.
void BM_OnFrame192k(benchmark::State& state)
{
    CSASettings settings;
    settings.Para().nPoint = static_cast<std::int32_t>(state.range(0));
    CSARenderer renderer;
    renderer.Resize(1280, 720, settings.Para().crBackg);
    CSAIntake intake(settings, renderer);
    auto frame = StereoFrame(19200, 192000);
    for (int k = 0; k < 4; ++k)
        intake.OnFrame(*frame);   // worker started, buffers made
    for (auto _ : state)
        intake.OnFrame(*frame);
    state.counters["analyses"] = static_cast<double>(intake.Analyses());
}
BENCHMARK(BM_OnFrame192k)->Arg(4096)->Arg(65536)->Arg(1048576)->Arg(8388608)
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

// One block (2 x Point sample frames) analysed on both channels and drawn into
// 1280-pixel layers, then handed over.
void BM_BlockAnalysedAndDrawn(benchmark::State& state)
{
    stSpectrumPara para;
    para.SetDefaults();
    para.nPoint = static_cast<std::int32_t>(state.range(0));
    para.bySType = static_cast<std::uint8_t>(state.range(1));
    CSARenderer renderer;
    renderer.Resize(1280, 720, para.crBackg);
    CSAChannel ch0(0, &para, &renderer), ch1(1, &para, &renderer);
    auto block = StereoFrame(2 * static_cast<std::size_t>(para.nPoint), 44100);
    // One analysis first: the series and layers are then made and touched, as
    // they are on the display after its first block.
    renderer.BeginAnalysis(&para, 44100, 2);
    ch0.AnalyseFrame(*block, block->hdr.lpData);
    ch1.AnalyseFrame(*block, block->hdr.lpData + 2);
    renderer.Publish();
    for (auto _ : state) {
        renderer.BeginAnalysis(&para, 44100, 2);
        ch0.AnalyseFrame(*block, block->hdr.lpData);
        ch1.AnalyseFrame(*block, block->hdr.lpData + 2);
        benchmark::DoNotOptimize(renderer.Publish());
    }
}
BENCHMARK(BM_BlockAnalysedAndDrawn)
    ->ArgsProduct({{4096, 65536, 8388608}, {ZV_STYPE_AMS, ZV_STYPE_GAP}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// A language file of about 20 MB: many sections of many entries.
std::string LargeLanguageFile()
{
    const std::string path =
        (std::filesystem::temp_directory_path() / "zv-bench-mmlng.dat").string();
    if (std::filesystem::exists(path))
        return path;
    std::ofstream out(path, std::ios::binary);
    const std::string value = *zvlang::EncodeValue(u"Peak frequency: %.2f Hz");
    for (int s = 0; s < 40; ++s) {
        out << "[" << zvlang::Md5Hex("Section" + std::to_string(s)) << "]\r\n";
        for (int k = 0; k < 4000; ++k)
            out << zvlang::Md5Hex("Key" + std::to_string(k)) << "=" << value << "\r\n";
    }
    out << "[" << zvlang::Md5Hex("SpectrumAnalyzer_Eng") << "]\r\n"
        << zvlang::Md5Hex("IDLNG_PARAM_AMS") << "=" << value << "\r\n";
    return path;
}

// The readout format of every analysed block, from the kept language file.
void BM_ReadoutFormatLookup(benchmark::State& state)
{
    SetLanguageFilePath(QString::fromStdString(LargeLanguageFile()));
    SetLanguageSection(QStringLiteral("SpectrumAnalyzer_Eng"));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            LookupFormat(QStringLiteral("IDLNG_PARAM_AMS"), QStringLiteral("Peak frequency: %.2f Hz")));
}
BENCHMARK(BM_ReadoutFormatLookup)->Unit(benchmark::kMicrosecond);

// For comparison: the same value read from the file afresh, as every lookup did
// before the file was kept in memory.
void BM_ReadoutValueReadAfresh(benchmark::State& state)
{
    const std::string path = LargeLanguageFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadIniString(path, zvlang::Md5Hex("SpectrumAnalyzer_Eng"),
                                               zvlang::Md5Hex("IDLNG_PARAM_AMS"),
                                               zvlang::kReadBufferChars, IniNameMatch::Exact));
}
BENCHMARK(BM_ReadoutValueReadAfresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Frames of generated samples for the analyzer tests.
#pragma once
#include "DataFrame.h"
#include "SAChannel.h"
#include "SARecorder.h"
#include "SpectrumPara.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace zvtest {

constexpr double kPi = std::numbers::pi;

// A frame that owns a copy of the given bytes.
inline std::unique_ptr<stDataFrame> MakeFrame(const void* bytes, std::size_t size, int bits,
                                              int channels, std::uint32_t rate)
{
    auto f = std::make_unique<stDataFrame>();
    f->wfx.wFormatTag = ZV_WAVE_FORMAT_PCM;
    f->wfx.nChannels = static_cast<std::uint16_t>(channels);
    f->wfx.nSamplesPerSec = rate;
    f->wfx.wBitsPerSample = static_cast<std::uint16_t>(bits);
    // Bytes per sample frame: stereo 16-bit gives 4, so nAvgBytesPerSec at 48000 Hz is 192000.
    f->wfx.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f->wfx.nAvgBytesPerSec = rate * f->wfx.nBlockAlign;
    // At least one byte is allocated, so an empty frame still has a non-null data pointer while
    // both lengths stay 0.
    f->hdr.lpData = new char[size ? size : 1];
    if (size)
        std::memcpy(f->hdr.lpData, bytes, size);
    f->hdr.dwBufferLength = static_cast<std::uint32_t>(size);
    f->hdr.dwBytesRecorded = static_cast<std::uint32_t>(size);
    return f;
}

// 16-bit frame from interleaved samples (mono when b is empty).
inline std::unique_ptr<stDataFrame> Frame16(const std::vector<std::int16_t>& a,
                                            const std::vector<std::int16_t>& b = {},
                                            std::uint32_t rate = 48000)
{
    std::vector<std::int16_t> inter;
    const int channels = b.empty() ? 1 : 2;
    // Interleaves a and b sample by sample. For stereo, b is read at each index of a, so b needs
    // at least as many samples as a.
    for (std::size_t i = 0; i < a.size(); ++i) {
        inter.push_back(a[i]);
        if (channels == 2)
            inter.push_back(b[i]);
    }
    // Two bytes per 16-bit sample.
    return MakeFrame(inter.data(), inter.size() * 2, 16, channels, rate);
}

inline std::unique_ptr<stDataFrame> Frame8(const std::vector<std::uint8_t>& a,
                                           std::uint32_t rate = 48000)
{
    return MakeFrame(a.data(), a.size(), 8, 1, rate);
}

inline std::int16_t Clip16(double v)
{
    // Clamping before rounding keeps the result within int16: 40000 becomes 32767 and -40000
    // becomes -32768.
    return static_cast<std::int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v))));
}

// count samples of amp sin(2 pi cycles i / period + phase).
inline std::vector<std::int16_t> Sine16(std::size_t count, double period, double amp = 32767.0,
                                        double phase = 0.0)
{
    std::vector<std::int16_t> s(count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = Clip16(amp * std::sin(2 * kPi * static_cast<double>(i) / period + phase));
    return s;
}

// Deterministic white noise (a linear congruential generator), amplitude amp.
inline std::vector<std::int16_t> Noise16(std::size_t count, double amp, std::uint32_t seed = 1)
{
    std::vector<std::int16_t> s(count);
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < count; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top 24 bits of the state map to [0, 1), then to [-1, 1), so the samples lie within
        // plus or minus amp. The same seed always gives the same noise.
        s[i] = Clip16(amp * ((static_cast<double>(x >> 8) / 16777216.0) * 2.0 - 1.0));
    }
    return s;
}

// Runs the analysis as the display does: channel 0, then channel 1 of a stereo
// frame. Returns the two results (the second -1 for a mono frame).
struct Analysis {
    stSpectrumPara para;
    CSARecorder out;
    // Both channels share the one para and recorder. Those are declared first, so they are
    // constructed before the channels that keep their addresses.
    CSAChannel ch0{0, &para, &out};
    CSAChannel ch1{1, &para, &out};
    // -1 marks a channel that was not analysed.
    int drew[2] = {-1, -1};

    Analysis() = default;
    explicit Analysis(int type, int point = 4096, int window = 14)
    {
        para.bySType = static_cast<std::uint8_t>(type);
        para.nPoint = point;
        para.byWindow = static_cast<std::uint8_t>(window);
    }
    void Run(const stDataFrame& f)
    {
        drew[0] = ch0.AnalyseFrame(f, f.hdr.lpData);
        drew[1] = -1;
        if (f.wfx.nChannels == 2)
            drew[1] = ch1.AnalyseFrame(f, f.hdr.lpData + f.wfx.wBitsPerSample / 8);
    }
    const std::vector<double>& Series(int channel, std::size_t which = 0) const
    {
        // A static empty vector is returned for an index past the recorded series, so the
        // reference stays valid after the call.
        static const std::vector<double> none;
        const auto s = out.SeriesOf(channel);
        return which < s.size() ? s[which]->values : none;
    }
    const CSARecorder::Readout* Readout(int channel = 0) const { return out.ReadoutOf(channel); }
};

} // namespace zvtest

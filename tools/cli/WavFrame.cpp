#include "WavFrame.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {
// Opens the file and checks what every reader here needs: a WAV of 8, 16, 24 or
// 32-bit PCM or 32-bit float, one or two channels, a usable rate (and frames
// when asked). Null, with the reason in `problem`, when it cannot be used.
SNDFILE* OpenWav(const stWavRequest& r, const std::string& name, SF_INFO& info, std::string& problem)
{
    SNDFILE* f = sf_open(r.path, SFM_READ, &info);
    if (!f) {
        problem = "cannot read " + name + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX)
        problem = "is not a WAV file";
    else if (sub != SF_FORMAT_PCM_U8 && sub != SF_FORMAT_PCM_16 && sub != SF_FORMAT_PCM_24
             && sub != SF_FORMAT_PCM_32 && sub != SF_FORMAT_FLOAT)
        problem = "is not 8, 16, 24 or 32-bit PCM or 32-bit float";
    else if (info.channels < 1 || info.channels > 2)
        problem = "has " + std::to_string(info.channels) + " channels, not 1 or 2";
    else if (info.samplerate < std::max(r.minRate, 1))
        problem = "has no usable sample rate";
    else if (r.requireFrames && info.frames <= 0)
        problem = "has no sample frames";
    if (problem.empty())
        return f;
    sf_close(f);
    problem = name + " " + problem;
    return nullptr;
}
} // namespace

std::string ReadWavFrame(const stWavRequest& r, stDataFrame& frame)
{
    const std::string name = std::string("'") + r.path + "'";
    SF_INFO info{};
    std::string problem;
    SNDFILE* f = OpenWav(r, name, info, problem);
    if (!f)
        return problem;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    // 24 and 32-bit integers and floats reach the frame as 16 bits, converted by
    // the library (floats scaled so that 1.0 is full scale, and clipped).
    const int bits = sub == SF_FORMAT_PCM_U8 ? 8 : 16;
    if (sub == SF_FORMAT_FLOAT) {
        sf_command(f, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
        sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
    const int channels = info.channels;
    // The nearest sample: 0.7 s at 44100 Hz is sample 30870, though the product
    // comes out a hair below it in binary.
    const double startFrame = std::round(r.startSeconds * info.samplerate);
    std::vector<short> samples;
    sf_count_t got = 0;
    if (startFrame < static_cast<double>(info.frames)) {
        const auto first = static_cast<sf_count_t>(startFrame);
        const sf_count_t want =
            std::min<sf_count_t>(std::max<long long>(r.count(info.samplerate), 0), info.frames - first);
        if (first > 0 && sf_seek(f, first, SEEK_SET) < 0) {
            sf_close(f);
            return "cannot seek in " + name;
        }
        // A float sample that is not a number has no 16-bit value: the
        // library would turn it into one silently, so it is refused here.
        if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE) {
            std::vector<double> exact(static_cast<std::size_t>(want) * channels);
            const sf_count_t read = sf_readf_double(f, exact.data(), want);
            for (std::size_t i = 0; i < static_cast<std::size_t>(std::max<sf_count_t>(read, 0)) * channels; ++i) {
                if (!std::isfinite(exact[i])) {
                    const long long at = first + static_cast<long long>(i / channels);
                    sf_close(f);
                    return name + ": sample frame " + std::to_string(at) + " (" +
                           std::to_string(static_cast<double>(at) / info.samplerate) + " s) is not finite";
                }
            }
            if (sf_seek(f, first, SEEK_SET) < 0) {
                sf_close(f);
                return "cannot seek in " + name;
            }
        }
        samples.resize(static_cast<std::size_t>(want) * channels);
        got = sf_readf_short(f, samples.data(), want);
        if (got < want && sf_error(f) != SF_ERR_NO_ERROR) {
            const std::string why = sf_strerror(f);
            sf_close(f);
            return name + " is damaged: " + why;
        }
    }
    sf_close(f);

    const std::size_t values = static_cast<std::size_t>(got) * channels;
    const std::size_t bytes = values * (bits / 8);
    frame.Clear();
    frame.bySource = ZV_SOURCE_SOUNDCARD;
    frame.wfx.wFormatTag = ZV_WAVE_FORMAT_PCM;
    frame.wfx.nChannels = static_cast<std::uint16_t>(channels);
    frame.wfx.nSamplesPerSec = static_cast<std::uint32_t>(info.samplerate);
    frame.wfx.wBitsPerSample = static_cast<std::uint16_t>(bits);
    frame.wfx.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    frame.wfx.nAvgBytesPerSec = frame.wfx.nSamplesPerSec * frame.wfx.nBlockAlign;
    frame.hdr.lpData = new char[bytes ? bytes : 1];
    frame.hdr.dwBufferLength = static_cast<std::uint32_t>(bytes);
    frame.hdr.dwBytesRecorded = static_cast<std::uint32_t>(bytes);
    auto* out = reinterpret_cast<unsigned char*>(frame.hdr.lpData);
    for (std::size_t i = 0; i < values; ++i) {
        if (bits == 8) {
            // The library reads unsigned bytes as (u - 128) << 8.
            out[i] = static_cast<unsigned char>((samples[i] >> 8) + 128);
        } else {
            const auto v = static_cast<std::uint16_t>(samples[i]);
            out[2 * i] = static_cast<unsigned char>(v & 0xFF);
            out[2 * i + 1] = static_cast<unsigned char>(v >> 8);
        }
    }
    return {};
}

std::string ReadWavSamples(const stWavRequest& r, stWavSamples& out)
{
    const std::string name = std::string("'") + r.path + "'";
    SF_INFO info{};
    std::string problem;
    SNDFILE* f = OpenWav(r, name, info, problem);
    if (!f)
        return problem;
    // Integers scaled so that full scale is 1 (a sample of 2^(bits-1) reads 1).
    sf_command(f, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    out.channels = info.channels;
    out.rate = info.samplerate;
    out.values.clear();
    const double startFrame = std::floor(r.startSeconds * info.samplerate);
    if (startFrame < static_cast<double>(info.frames)) {
        const auto first = static_cast<sf_count_t>(startFrame);
        const sf_count_t want =
            std::min<sf_count_t>(std::max<long long>(r.count(info.samplerate), 0), info.frames - first);
        if (first > 0 && sf_seek(f, first, SEEK_SET) < 0) {
            sf_close(f);
            return "cannot seek in " + name;
        }
        out.values.resize(static_cast<std::size_t>(want) * info.channels);
        const sf_count_t got = sf_readf_double(f, out.values.data(), want);
        if (got < want && sf_error(f) != SF_ERR_NO_ERROR) {
            const std::string why = sf_strerror(f);
            sf_close(f);
            return name + " is damaged: " + why;
        }
        out.values.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * info.channels);
    }
    sf_close(f);
    return {};
}

// Frames of our own for the oscilloscope's tests: 8-, 16- or 24-bit PCM built from
// normalised values, owned by the frame (freed by its Clear).
#pragma once
#include "DataFrame.h"

#include <QGuiApplication>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Interleaved samples (A, B, A, B, ...) as raw integers.
inline std::unique_ptr<stDataFrame> MakeFrame(const std::vector<int>& samples, int channels, int bits,
                                              std::uint32_t rate = 44100,
                                              std::uint8_t source = ZV_SOURCE_SOUNDCARD)
{
    auto f = std::make_unique<stDataFrame>();
    f->bySource = source;
    f->wfx.nChannels = static_cast<std::uint16_t>(channels);
    f->wfx.wBitsPerSample = static_cast<std::uint16_t>(bits);
    f->wfx.nSamplesPerSec = rate;
    const std::size_t bytes = samples.size() * (bits / 8);
    f->hdr.lpData = new char[bytes ? bytes : 1];
    f->hdr.dwBufferLength = static_cast<std::uint32_t>(bytes);
    f->hdr.dwBytesRecorded = static_cast<std::uint32_t>(bytes);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (bits == 8) {
            f->hdr.lpData[i] = static_cast<char>(static_cast<unsigned char>(samples[i]));
        } else if (bits == 24) {
            const auto u = static_cast<std::uint32_t>(samples[i]);
            for (int k = 0; k < 3; ++k)
                f->hdr.lpData[3 * i + k] = static_cast<char>((u >> (8 * k)) & 0xFF);
        } else {
            const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(samples[i]));
            f->hdr.lpData[2 * i] = static_cast<char>(u & 0xFF);
            f->hdr.lpData[2 * i + 1] = static_cast<char>(u >> 8);
        }
    }
    return f;
}

// A 16-bit code for a normalised value (value * 65536, rounded).
inline int Code16(double v)
{
    return static_cast<int>(std::lround(v * 65536.0));
}

inline int Sample16(const stDataFrame& f, std::size_t i)
{
    const auto lo = static_cast<unsigned char>(f.hdr.lpData[2 * i]);
    const auto hi = static_cast<unsigned char>(f.hdr.lpData[2 * i + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

inline int Sample8(const stDataFrame& f, std::size_t i)
{
    return static_cast<unsigned char>(f.hdr.lpData[i]);
}

// Mono 16-bit: `before` up to index `at`, `after` from there on.
inline std::vector<int> Step16(int n, int at, double before, double after)
{
    std::vector<int> s(n);
    for (int i = 0; i < n; ++i)
        s[i] = Code16(i < at ? before : after);
    return s;
}

// Makes the painting of text work without a display.
inline void EnsureGuiApp(int& argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* app = nullptr;
    if (!app && !QGuiApplication::instance())
        app = new QGuiApplication(argc, argv);
}

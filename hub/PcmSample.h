// Reading and writing one PCM sample of a data frame, for every sample width the
// frames carry:
//   8 bits  unsigned, 128 is zero (one byte);
//   16 bits signed little-endian (two bytes);
//   24 bits signed little-endian, packed in three bytes (the layout of a 24-bit
//           WAV file and of PortAudio's paInt24), so that a sample frame is
//           channels * 3 bytes and channel B starts bits / 8 bytes into it.
// The raw value keeps the unsigned 8-bit form; ZvSampleFraction maps every width
// onto the same scale, -0.5 .. 0.5 at full scale, so that one signal reads the
// same at every width.
#pragma once
#include <cstdint>

// Whether frames of this width can be read.
constexpr bool ZvSampleBitsValid(int bits)
{
    return bits == 8 || bits == 16 || bits == 24;
}

// The raw sample at p: 0..255 at 8 bits, signed at 16 and 24.
inline std::int32_t ZvReadSample(const char* p, int bits)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    if (bits == 8)
        return u[0];
    if (bits == 16)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(u[0] | (u[1] << 8)));
    // Sign-extend the top byte of the three.
    const std::uint32_t v = u[0] | (std::uint32_t(u[1]) << 8) | (std::uint32_t(u[2]) << 16);
    return static_cast<std::int32_t>(v << 8) >> 8;
}

// Writes a raw value (clamped to the width's range) at p.
inline void ZvWriteSample(char* p, int bits, std::int64_t value)
{
    auto* u = reinterpret_cast<unsigned char*>(p);
    if (bits == 8) {
        u[0] = static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
        return;
    }
    const std::int64_t hi = bits == 16 ? 32767 : 8388607;
    const std::int64_t v = value < -hi - 1 ? -hi - 1 : value > hi ? hi : value;
    const auto w = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    u[0] = static_cast<unsigned char>(w & 0xFF);
    u[1] = static_cast<unsigned char>((w >> 8) & 0xFF);
    if (bits == 24)
        u[2] = static_cast<unsigned char>((w >> 16) & 0xFF);
}

// The largest positive raw value of a signed width (127 for the 8-bit offset form).
constexpr std::int32_t ZvSamplePeak(int bits)
{
    return bits == 8 ? 127 : bits == 16 ? 32767 : 8388607;
}

// The sample as a fraction of the full range: 8-bit v / 256 - 0.5, 16-bit
// v / 65536, 24-bit v / 16777216.
inline double ZvSampleFraction(std::int32_t raw, int bits)
{
    if (bits == 8)
        return raw / 256.0 - 0.5;
    return bits == 16 ? raw / 65536.0 : raw / 16777216.0;
}

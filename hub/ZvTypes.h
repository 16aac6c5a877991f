// Plain records shared by every deliverable: colours, the packed wave format and
// the buffer descriptor that travel inside a data frame.
#pragma once
#include <cstdint>

// A colour is 0x00BBGGRR: red in the low byte, then green, then blue.
using COLORREF = std::uint32_t;

constexpr COLORREF ZvRGB(unsigned r, unsigned g, unsigned b)
{
    return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16);
}
constexpr unsigned ZvGetR(COLORREF c) { return c & 0xFFu; }
constexpr unsigned ZvGetG(COLORREF c) { return (c >> 8) & 0xFFu; }
constexpr unsigned ZvGetB(COLORREF c) { return (c >> 16) & 0xFFu; }

constexpr std::uint16_t ZV_WAVE_FORMAT_PCM = 1;

#pragma pack(push, 1)
// The 18-byte wave format, field for field.
struct stWaveFormat {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(stWaveFormat) == 18, "the wave format is 18 packed bytes");

// Buffer descriptor of one capture buffer. Pointers take their native width.
struct stWaveHdr {
    char* lpData = nullptr;
    std::uint32_t dwBufferLength = 0;
    std::uint32_t dwBytesRecorded = 0;
    std::uintptr_t dwUser = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwLoops = 0;
    stWaveHdr* lpNext = nullptr;
    std::uintptr_t reserved = 0;
};

// Flags of a buffer descriptor, with the values the wave input uses.
constexpr std::uint32_t ZV_WHDR_DONE = 0x01;
constexpr std::uint32_t ZV_WHDR_PREPARED = 0x02;
constexpr std::uint32_t ZV_WHDR_INQUEUE = 0x10;

/*
 * Checks that a frame can be displayed, scales its samples for calibration in place, and folds two
 * channels into one. UsableFrame is the gate: it rejects frames the other steps cannot handle and
 * reports the shape they assume. Calibrate and MixChannels rewrite the frame's buffer, so they act
 * on a frame copy that owns its samples. MixChannels replaces that buffer with a new array and
 * frees the old one with delete[].
 */
#include "ScopeSignal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// A frame is refused if it has no data, a zero rate, zero or more than two channels, or less than
// one whole sample frame. For example, 16-bit stereo gives step 4, so 10 recorded bytes give total
// 2 and the last 2 bytes are ignored.
bool UsableFrame(const stDataFrame& frame, stFrameShape* pShape)
{
    const int channels = frame.wfx.nChannels;
    const int bits = frame.wfx.wBitsPerSample;
    if (channels < 1 || channels > 2 || !ZvSampleBitsValid(bits) || frame.wfx.nSamplesPerSec == 0
        || !frame.hdr.lpData)
        return false;
    const int bytesPerSample = bits / 8;
    const int step = bytesPerSample * channels;
    if (frame.hdr.dwBytesRecorded < static_cast<std::uint32_t>(step))
        return false;
    if (pShape) {
        pShape->channels = channels;
        pShape->bits = bits;
        pShape->bytesPerSample = bytesPerSample;
        pShape->step = step;
        pShape->total = frame.hdr.dwBytesRecorded / step;
        pShape->rate = frame.wfx.nSamplesPerSec;
    }
    return true;
}

// For example, 6 dB gives about 1.995 and -20 dB gives 0.1.
double CalibrationFactor(double dB)
{
    return std::pow(10.0, dB / 20.0);
}

// A non-finite factor leaves the frame untouched.
void Calibrate(stDataFrame& frame, double factor)
{
    char* data = frame.hdr.lpData;
    if (!data || !std::isfinite(factor))
        return;
    const std::uint32_t bytes = frame.hdr.dwBytesRecorded;
    // 8-bit samples are unsigned around 127. With factor 2, 200 becomes 2*73+127 = 273, clamped to
    // 255, and 50 becomes -27, clamped to 0.
    if (frame.wfx.wBitsPerSample == 8) {
        auto* p = reinterpret_cast<unsigned char*>(data);
        for (std::uint32_t i = 0; i < bytes; ++i) {
            const double v = factor * (p[i] - 127.0) + 127.0;
            p[i] = static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
        }
    } else if (frame.wfx.wBitsPerSample == 16) {
        // The loop bound skips a trailing odd byte. Each scaled value is written back low byte
        // first.
        for (std::uint32_t i = 0; i + 1 < bytes; i += 2) {
            const double v = factor * SampleAt(data, i, 16);
            const auto s = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
            const auto u = static_cast<std::uint16_t>(s);
            data[i] = static_cast<char>(u & 0xFF);
            data[i + 1] = static_cast<char>(u >> 8);
        }
    } else if (frame.wfx.wBitsPerSample == 24) {
        // The loop stops before a partial final three-byte sample, since i + 2 must fall inside
        // the recorded bytes.
        for (std::uint32_t i = 0; i + 2 < bytes; i += 3) {
            const double v = factor * ZvReadSample(data + i, 24);
            ZvWriteSample(data + i, 24,
                          static_cast<std::int64_t>(std::clamp(v, -8388608.0, 8388607.0)));
        }
    }
}

namespace {
// Sum halves each sample before adding so the result stays in 0..255, and difference re-centres on
// 127. Product multiplies the offsets from 127 and scales by 2/127: a = b = 254 gives 254+127 =
// 381, clamped to 255.
int Mix8(int a, int b, int op)
{
    switch (op) {
    case ZV_MIXOP_SUM:
        return a / 2 + b / 2;
    case ZV_MIXOP_DIFF:
        return a / 2 - b / 2 + 127;
    default: {
        const double v = (a - 127) * (b - 127) * 2.0 / 127.0 + 127.0;
        return static_cast<int>(std::clamp(v, 0.0, 255.0));
    }
    }
}

// Sum and difference halve first so they stay in range: 32767/2 + 32767/2 = 32766. The product is
// scaled by 2/32767, which reaches about twice full scale, and is then clamped.
int Mix16(int a, int b, int op)
{
    switch (op) {
    case ZV_MIXOP_SUM:
        return a / 2 + b / 2;
    case ZV_MIXOP_DIFF:
        return a / 2 - b / 2;
    default: {
        // 64 bits: -32768 * -32768 * 2 does not fit 32.
        const std::int64_t v = static_cast<std::int64_t>(a) * b * 2 / 32767;
        return static_cast<int>(std::clamp<std::int64_t>(v, -32768, 32767));
    }
    }
}

// The signed mixes at 24 bits: the product scaled like Mix16's, to the 24-bit peak.
std::int64_t Mix24(std::int64_t a, std::int64_t b, int op)
{
    switch (op) {
    case ZV_MIXOP_SUM:
        return a / 2 + b / 2;
    case ZV_MIXOP_DIFF:
        return a / 2 - b / 2;
    default:
        // a*b*2 at 24 bits peaks at 2^47, which fits in int64 before the clamp.
        return std::clamp<std::int64_t>(a * b * 2 / 8388607, -8388608, 8388607);
    }
}
} // namespace

void MixChannels(stDataFrame& frame, int op)
{
    // Only stereo frames are folded. The header is halved before the data check, so a stereo frame
    // with no data or an unsupported width still comes out as one channel with halved counts.
    if (frame.wfx.nChannels != 2)
        return;
    const int bits = frame.wfx.wBitsPerSample;
    const std::uint32_t bytes = frame.hdr.dwBytesRecorded;
    frame.wfx.nAvgBytesPerSec /= 2;
    frame.hdr.dwBufferLength /= 2;
    frame.hdr.dwBytesRecorded = bytes / 2;
    frame.wfx.nChannels = 1;
    if (frame.wfx.nBlockAlign)
        frame.wfx.nBlockAlign /= 2;
    const char* in = frame.hdr.lpData;
    if (!in || !ZvSampleBitsValid(bits)) {
        return;
    }
    const int bps = bits / 8;
    // There is one output sample per input pair: 16-bit stereo with 12 recorded bytes gives 3
    // pairs and 6 output bytes.
    const std::uint32_t pairs = bytes / (2 * bps);
    // At least one byte is allocated, so an empty frame still gets a buffer. The buffer is zeroed,
    // so any byte past the last pair reads as 0.
    char* out = new char[std::max<std::uint32_t>(frame.hdr.dwBytesRecorded, 1)];
    std::memset(out, 0, frame.hdr.dwBytesRecorded);
    for (std::uint32_t k = 0; k < pairs; ++k) {
        const std::int64_t off = static_cast<std::int64_t>(k) * 2 * bps;
        // At 24 bits, a and b arrive as ints; Mix24 takes them as int64 before multiplying.
        const int a = SampleAt(in, off, bits);
        const int b = SampleAt(in, off + bps, bits);
        if (bits == 8) {
            out[k] = static_cast<char>(static_cast<unsigned char>(Mix8(a, b, op)));
        } else if (bits == 24) {
            ZvWriteSample(out + 3 * k, 24, Mix24(a, b, op));
        } else {
            const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(Mix16(a, b, op)));
            out[2 * k] = static_cast<char>(u & 0xFF);
            out[2 * k + 1] = static_cast<char>(u >> 8);
        }
    }
    // The old block is released with delete[] and the new array takes its place as the frame's
    // data.
    delete[] frame.hdr.lpData;
    frame.hdr.lpData = out;
}

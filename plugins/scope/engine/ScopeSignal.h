// Sample arithmetic of the oscilloscope: normalised values, calibration and the
// channel mixes, on frame copies that own their samples. No locks: the caller
// holds the frame's owner lock.
#pragma once
#include "DataFrame.h"
#include "PcmSample.h"

#include <cstdint>

// 8-bit: value / 256 - 0.5; 16-bit: value / 65536; 24-bit: value / 16777216. A
// normalised 1.0 reads as 1000 mV, whatever the width.
inline double Normalise(int sample, int bits)
{
    return ZvSampleFraction(sample, bits);
}

// The shape of a frame the display can use: one or two channels of 8-, 16- or 24-bit
// samples at a rate above zero, a data block and at least one sample frame.
struct stFrameShape {
    int channels = 0;
    int bits = 0;
    int bytesPerSample = 0;
    int step = 0;                 // bytes between two samples of one channel
    std::int64_t total = 0;       // samples per channel
    std::uint32_t rate = 0;
};
bool UsableFrame(const stDataFrame& frame, stFrameShape* pShape = nullptr);

// Reads the sample at a byte offset (no range check).
inline int SampleAt(const char* data, std::int64_t offset, int bits)
{
    return ZvReadSample(data + offset, bits);
}

// The amplitude factor of a calibration in dB: 10^(dB / 20).
double CalibrationFactor(double dB);

// Scales the recorded samples in place: 8-bit k*(s-127)+127 in 0..255, 16-bit
// k*s in -32768..32767, 24-bit k*s in -8388608..8388607, truncated toward zero.
// A frame of other bits is left alone.
void Calibrate(stDataFrame& frame, double factor);

enum : int { ZV_MIXOP_SUM = 0, ZV_MIXOP_DIFF = 1, ZV_MIXOP_PRODUCT = 2 };

// Folds a two-channel frame into one channel (one output per pair A, B) and
// halves its byte counts; any other frame is left unchanged.
void MixChannels(stDataFrame& frame, int op);

// The mix operation of a MixType (1 sum, 2 difference, 3 product), or -1 when the
// frame stays two-channel ("A & B", "Lissajous").
inline int MixOpFor(int mixType)
{
    return (mixType >= 1 && mixType <= 3) ? mixType - 1 : -1;
}

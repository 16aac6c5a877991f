// The response instrument's settings (section "ResponseAnalyzer" of the
// settings store) and the file that keeps the last result across restarts.
// User-interface thread only (the store is).
#pragma once
#include "ResponseResult.h"
#include "SweepSignal.h"

#include <QString>

inline constexpr const char* ZV_KEY_RESPONSE = "ResponseAnalyzer";

enum eResponseView : int { RV_MAGNITUDE, RV_PHASE, RV_IMPULSE, RV_STEP, RV_ETC, RV_GROUP_DELAY, RV_DISTORTION, RV_COUNT };

// Smoothing choices: none, then 1/48 to 1/3 octave (the value is N of 1/N).
inline constexpr int kSmoothingChoices[] = {0, 48, 24, 12, 6, 3};

struct stResponseSettings {
    double dF1 = 20.0;
    double dF2 = 0.0;           // 0: the default for the rate (20 kHz or 0.45 x rate)
    double dSeconds = 5.0;      // 1 to 30
    double dLevelDb = -12.0;    // -40 to 0
    int nReference = 0;         // 0 the sweep as played, 1 channel A
    int nChannel = 0;           // measured channel: 0 A, 1 B
    int nSmoothing = 0;         // 1/N octave, one of kSmoothingChoices
    int nView = RV_MAGNITUDE;
    QString strOutput;          // the output the sweep plays on, as AudioOutputDevices names it; empty: the default

    // The sweep these settings play at a rate (F2 above the rate's reach comes down to it).
    stSweepShape Sweep(std::uint32_t rate) const;
};

// Values out of range or garbled in the store come back as the defaults
// (F1, F2 and the length) or clamped (the level); a choice outside its list
// as its default.
stResponseSettings ReadResponseSettings();
void WriteResponseSettings(const stResponseSettings& s);
// The store's defaults written back (the host's reset).
void ResetResponseSettings();

// The capture rate the capturer's settings hold (section "AudioCapturer").
std::uint32_t CaptureRateSetting();

// The input the capture strip records from (section "AudioCapturer", key
// "Device"; empty: the system's default).
QString CaptureDeviceSetting();

// The last result's file: Halvercorn/ZentaviaResponse.txt under the user's
// configuration folder. Saving replaces the file whole or not at all.
QString LastResultPath();
bool SaveLastResult(const stResponseResult& r, const QString& path = LastResultPath());
bool LoadLastResult(stResponseResult& r, const QString& path = LastResultPath());

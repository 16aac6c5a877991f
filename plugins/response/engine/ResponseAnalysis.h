// Deconvolution of a recorded sweep and the analyses of its impulse responses.
//
// The recording is divided by the reference in the frequency domain (the sweep
// as played, or the channel of the recording that carries the sweep through a
// plain wire), regularised outside F1..F2 so that noise where the sweep has no
// energy is not amplified. The linear impulse response sits at lag 0 plus the
// delay; the k-th harmonic's lands L ln k earlier and is windowed out on its
// own. Any thread; a worker may stop it through the flag.
#pragma once
#include "ResponseResult.h"
#include "SweepSignal.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct stResponseRequest {
    stSweepShape shape;                    // F1, F2, T and the rate of the sweep
    const std::vector<double>* reference = nullptr;   // the sweep as played, or the wire channel
    const std::vector<double>* recording = nullptr;   // the measured channel, same rate
    char cChannel = 'A';                 // for the result's label only
    int nSmoothing = 0;                  // 1/N octave (1 to 96), 0 = none
    const std::atomic<bool>* stop = nullptr;
    // When given: the linear impulse response from lag 0 (the recording's first
    // sample) to the end of its window, the delay included.
    std::vector<float>* wholeImpulse = nullptr;
};

enum class eResponseOutcome { Ok, Stopped, Silent, NoSweep, BadInput };

struct stResponseOutcome {
    eResponseOutcome outcome = eResponseOutcome::Ok;
    std::string message;   // what went wrong, one line, English
};

// Fills `result` only when the outcome is Ok.
stResponseOutcome AnalyseResponse(const stResponseRequest& request, stResponseResult& result);

// Below this peak (about -80 dBFS) a recording counts as silent.
constexpr double kSilentPeak = 1e-4;
// An impulse response whose peak stands less than this above its tail's noise
// is no measurement: the sweep is not in the recording.
constexpr double kMinimumSnrDb = 30.0;

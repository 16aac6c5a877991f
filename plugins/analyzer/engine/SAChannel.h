// One display channel of the spectrum analyzer: takes a block of samples out of
// an assembled frame and computes the selected analysis, handing the series and
// the readout to the output seam.
//
// AnalyseFrame runs on the display's worker thread and holds the channel's lock
// for the whole analysis; the renderer takes Lock() while it copies the layer.
// The settings record is read, never written (the visible flag is the channel's).
#pragma once
#include "DataFrame.h"
#include "Fft.h"
#include "SAMeter.h"
#include "SAOutput.h"
#include "SpectrumPara.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

class CSAChannel {
public:
    CSAChannel(int channelIndex, const stSpectrumPara* para, CSAOutput* output);
    ~CSAChannel();
    CSAChannel(const CSAChannel&) = delete;
    CSAChannel& operator=(const CSAChannel&) = delete;

    // Analyses this channel's samples of frame; data is the frame's data pointer
    // plus (wBitsPerSample / 8) times the channel index. Returns 1 when the
    // layer was redrawn, 0 when nothing was drawn for this frame.
    int AnalyseFrame(const stDataFrame& frame, const char* data);

    std::recursive_mutex& Lock() { return m_lock; }
    int ChannelIndex() const { return m_index; }
    // 0 once channel 1 has met a two-channel type, 1 otherwise.
    int Visible() const { return m_visible; }
    // The current block size, -1 while the channel holds no series.
    int BlockSize() const { return m_n; }

    // The next AnalyseFrame analyses the same block again (a setting changed):
    // it is not added to the averages a second time.
    void MarkRepeat() { m_repeat = true; }
    // The clock of the averages' time constants, the holds' decay and the
    // figures' update rate, in seconds (tests set their own).
    void SetClock(double (*clock)()) { m_clock = clock; }
    // Shortest interval between two updates of the figures' line (0.25 s).
    static constexpr double kFiguresInterval = 0.25;

private:
    // The frequency of a tone peaking in bin k of the magnitudes (half
    // values) of the display's window: from the ratio of the larger neighbour
    // to the peak, through the window's own transform, so within a small part
    // of a bin for every window.
    double TonePeakFrequency(const stDataFrame& frame, const double* mag, std::size_t half,
                             std::size_t k);
    std::vector<double> m_kernel;
    int m_kernelN = -1, m_kernelWindow = -1;
    int Analyse(const stDataFrame& frame, const char* data, int type);
    void SetBlockSize(int n);
    void FreeSeries();
    void AnalyseAMS(const stDataFrame& frame, int bytes, std::size_t stride);
    void AnalysePHS(const stDataFrame& frame);
    void AnalyseACF(const stDataFrame& frame);
    void AnalyseCCF(const stDataFrame& frame);
    void AnalyseCHF(const stDataFrame& frame);
    void AnalyseGAP(const stDataFrame& frame);
    void AnalyseIPR(const stDataFrame& frame);
    // Averaging, holds and figures around the "AMS" analysis.
    bool MeterBefore(const stDataFrame& frame, int bytes, std::size_t stride);
    void MeterAfter(double* magnitudes, std::size_t half, int modeBits);
    // With averaging on, "GAP" and "CHF" take averaged auto- and cross-spectra:
    // returns the averaged Gaa, Gbb, Re Gab, Im Gab (4 x half values, each run
    // of half in that order), or null with averaging off.
    const double* CrossAverage(const stDataFrame& frame, const double* pr, const double* pi,
                               const double* qr, const double* qi, std::size_t half, int type);

    int m_index;
    std::atomic<int> m_visible{1};   // read by the renderer on the window thread
    const stSpectrumPara* m_para;
    CSAOutput* m_output;
    std::recursive_mutex m_lock;

    double m_scale = 65536.0;
    double m_dcOffset = 0.0;
    const char* m_sync = nullptr;
    std::size_t m_remaining = 0;
    int m_n = -1;
    std::unique_ptr<double[]> m_first;    // N values: own channel (channel A)
    std::unique_ptr<double[]> m_second;   // N values: channel B of a stereo frame
    std::unique_ptr<double[]> m_result;   // 2N values
    std::unique_ptr<double[]> m_result2;  // N/2 values
    CFftRealBlock m_block;                // the amplitude spectrum's transform

    CSAMeter m_meter;
    CSAVectorAverage m_cross;
    std::vector<double> m_crossBlock;
    stMeterStream m_crossStream;
    std::uint32_t m_crossResetSeen = 0;
    bool m_repeat = false;
    bool m_meterOn = false;
    bool m_figuresShown = false;
    double m_seconds = 0.0;               // since the previous block
    double m_lastBlock = -1.0;            // clock time of the previous block
    double m_lastFigures = -1.0;          // clock time of the last figures' update
    std::uint32_t m_resetSeen = 0;
    double (*m_clock)() = nullptr;
};

// Largest value's first index (strictly larger values replace the running
// maximum, which starts at `start`); 0 when none exceeds it.
std::size_t FirstMaximum(const double* s, std::size_t n, double start);

// Refined peak position of series[0..n) near index, times the frame's sample rate
// divided by 2n, in Hz.
double PeakFrequency(const stDataFrame& frame, const double* series, std::size_t n,
                     std::size_t index);

// Resamples series (count values) by the spline at 0.99 j when frame channel c
// carries a generator waveform (codes 1 to 5) whose frequency times 2^k, k >= 1,
// is the sample rate; otherwise leaves it alone.
void ResampleIfLocked(const stDataFrame& frame, int c, double* series, std::size_t count);

// Frees the transform work area shared by the channels (display destruction).
void ReleaseFftWorkArea();

// The message and exception of a deconvolution at a spectral zero.
struct CDeconvolutionError {};

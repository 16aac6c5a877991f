// Distortion and noise figures of one block of samples (full scale 1, so a
// sine of peak amplitude a reads 20 log10(a) dBFS).
//
// The fundamental (the strongest tone in the band that stands clear of its
// neighbourhood) is found from a windowed spectrum and then fitted in the time
// domain by a four-parameter sine fit (amplitude of the cosine and sine parts,
// offset, frequency; Gauss-Newton from the interpolated spectral peak). The
// harmonics 2..H are fitted at the exact multiples of that frequency, and the
// fundamental and harmonics are removed together. The harmonics are their
// fitted powers (less the noise a fit holds); the noise is the band's power in
// the Blackman-Harris spectrum of the residual, with the chosen weighting, which
// applies to the harmonics and the noise but never to the fundamental. Because
// the tones are removed before any spectrum of the rest is taken, their leakage
// never reads as noise, and the figures do not depend on the display's window.
// A block whose fundamental lies below 8 bins is refused: its harmonics are not
// resolved.
//
// A CSAMeasure keeps its work buffers between blocks; it is used by one thread
// at a time (the display's worker or a command-line run).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

enum : int { ZV_WEIGHT_Z = 0, ZV_WEIGHT_A = 1, ZV_WEIGHT_C = 2, ZV_WEIGHT_COUNT = 3 };

// Limits of the settings (the panel and the command line refuse others).
constexpr int ZV_HARMONICS_MIN = 2;
constexpr int ZV_HARMONICS_MAX = 20;

struct stMeasureSettings {
    int harmonics = 9;        // highest harmonic of THD, 2 to 20
    double bandLo = 20.0;     // Hz
    double bandHi = 20000.0;  // Hz; capped at 0.95 x rate / 2
    int weighting = ZV_WEIGHT_Z;
};

// Power gain (not dB) of weighting Z, A or C at f Hz, by the IEC 61672 pole
// frequencies, normalised to exactly 1 at 1 kHz. Z and unknown codes give 1.
double WeightingGain(int weighting, double f);
// "Z", "A", "C"; null for other codes.
const char* WeightingName(int weighting);
// The code of a name, -1 when there is none.
int WeightingFromName(const char* name);

// The powers a measurement is made of (mean squares, full scale 1). Power
// averaging averages these across blocks; the figures follow from them.
struct stMeasurePowers {
    double f0 = 0.0;          // Hz
    double fundamental = 0.0; // P_1
    double fundamentalWeighted = 0.0;
    double harmonics = 0.0;   // sum of P_k, k = 2..H within the band
    double harmonicsWeighted = 0.0;
    double noise = 0.0;       // band power without the fundamental and the harmonics
    double noiseWeighted = 0.0;
    // The number of values above (for averaging them as a vector).
    static constexpr std::size_t kCount = 7;
    void ToArray(double* v) const;
    void FromArray(const double* v);
};

struct stMeasureResult {
    bool valid = false;
    std::string problem;      // why there are no figures (valid == false)
    double f0 = 0.0;
    double level_dbfs = 0.0;
    double thd_db = 0.0;
    double thd_pct = 0.0;
    double thdn_db = 0.0;
    double thdn_pct = 0.0;
    double sinad_db = 0.0;
    double snr_db = 0.0;
    double enob = 0.0;
    double noise_dbfs = 0.0;
};

// The figures from the powers (all finite: a zero power reads as -300 dB).
stMeasureResult FiguresFromPowers(const stMeasurePowers& p);

// The tone a measurement fitted: a[k] cos(k w t) + b[k] sin(k w t) for k = 1
// (the fundamental) to last, t = i - (n - 1) / 2 (the block's centre), in the
// samples' scale (full scale 1).
struct stToneModel {
    double w = 0.0;   // radians per sample
    int last = 0;     // 0: nothing fitted
    double a[ZV_HARMONICS_MAX + 1] = {};
    double b[ZV_HARMONICS_MAX + 1] = {};
    // The fundamental's phase at the block's centre (radians).
    double Phase() const;
};

class CSAMeasure {
public:
    // Measures n samples at `rate` Hz. On success fills `powers` and returns an
    // empty text; otherwise returns why nothing was measured (silence, no tone
    // in the band, an empty band, a block too short). Throws std::bad_alloc.
    std::string Measure(const double* x, std::size_t n, double rate, const stMeasureSettings& s,
                        stMeasurePowers& powers);

    // Measure and FiguresFromPowers in one.
    stMeasureResult MeasureFigures(const double* x, std::size_t n, double rate,
                                   const stMeasureSettings& s);

    // The tone of the last successful Measure (last == 0 after a failed one).
    const stToneModel& Model() const { return m_model; }
    // Turns the fitted tone of the last measured block (x, n samples in a
    // scale where full scale is `scale`) by theta at the fundamental and
    // k theta at harmonic k: the block as if it started a little later, for
    // its tone, while the rest of it stays as it was.
    void Rephase(double* x, std::size_t n, double theta, double scale = 1.0);

private:
    struct stSineFitState {
        double a = 0, b = 0, c = 0, w = 0;
    };
    bool FitFundamental(const double* y, std::size_t n, double wStart, bool fromSpectrum,
                        stSineFitState& fit);
    void Prepare(std::size_t n);
    stToneModel m_model;
    std::vector<double> m_hc, m_hs, m_r, m_h, m_y, m_pow, m_background;
    std::size_t m_n = 0;
    std::vector<double> m_bh;     // Blackman-Harris (4 terms)
    double m_bhSum = 0.0, m_bhSquares = 0.0;
    std::vector<double> m_work, m_re, m_im, m_residual;
    std::vector<double> m_c, m_s;   // cos and sin of w t
    // Weighting gains per bin for one weighting, rate and block size.
    const double* WeightTable(int weighting, double rate);
    std::vector<double> m_gain;
    int m_gainWeighting = -1;
    double m_gainRate = 0.0;
};

// The index of the first sample that cannot be measured: not finite, or
// beyond 1e15 (300 dB above full scale); n when there is none.
std::size_t FirstUnmeasurableSample(const double* x, std::size_t n);

// The cap of the band's top for a rate: 0.95 x rate / 2.
double BandTopLimit(double rate);

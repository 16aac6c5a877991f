// The analyzer's transform, computed by FFTW (double precision).
//
// Forward (inverse = 0): X[k] = sum over n of x[n] * e^(+2 pi i k n / N), not
// scaled. Inverse (inverse != 0): the opposite sign, both outputs divided by N.
// N must be a power of two of at least 2; realIn, realOut and imagOut must not
// be null, imagIn may be (zero imaginary input). On a bad argument a message goes
// to standard error and 0 is returned with the outputs untouched; 1 on success.
// The outputs receive all N bins. Inputs and outputs may be the same arrays.
//
// Plans are made once per size and kind and shared by all threads (see
// FftPlans.h); a failure to allocate a plan or a work array throws std::bad_alloc.
#pragma once
#include <atomic>
#include <cstddef>

int fft_double(unsigned N, int inverse, const double* realIn, const double* imagIn,
               double* realOut, double* imagOut);

// The same transform in single precision (computed in double).
int fft_float(unsigned N, int inverse, const float* realIn, const float* imagIn,
              float* realOut, float* imagOut);

// Stop requests around a large transform. While a CFftStopScope names a flag on
// the calling thread, a transform of at least kFftStopCheckPoints points looks at
// the flag before and after its passes and throws CFftStopped once it is
// non-zero, so that a worker asked to stop does not go on with long work.
struct CFftStopped {};
constexpr unsigned kFftStopCheckPoints = 65536;
class CFftStopScope {
public:
    explicit CFftStopScope(const std::atomic<int>* stopFlag);
    ~CFftStopScope();
    CFftStopScope(const CFftStopScope&) = delete;
    CFftStopScope& operator=(const CFftStopScope&) = delete;

private:
    const std::atomic<int>* m_previous;
};

// A real-input transform that keeps its own aligned arrays, for pipelines that
// write the samples and read the bins themselves (no copies around the
// transform). After Transform(), Bins() holds the bins k = 0 .. N/2 as pairs
// (re, im) of the complex conjugate of fft_double's forward bin k: the same
// magnitudes, the opposite phase. The input is left as it was.
class CFftRealBlock {
public:
    CFftRealBlock() = default;
    ~CFftRealBlock();
    CFftRealBlock(const CFftRealBlock&) = delete;
    CFftRealBlock& operator=(const CFftRealBlock&) = delete;

    // Makes the arrays hold n points (a power of two of at least 2; otherwise
    // std::invalid_argument). Throws std::bad_alloc and then holds nothing.
    void Resize(std::size_t n);
    std::size_t Size() const { return m_n; }
    double* Input() { return m_in; }
    const double* Bins() const { return m_bins; }
    // Obeys the stop scope like fft_double; throws std::bad_alloc when no plan
    // can be made.
    void Transform();
    // Frees the arrays (Size() 0).
    void Release();

private:
    std::size_t m_n = 0;
    double* m_in = nullptr;
    double* m_bins = nullptr;   // N/2 + 1 pairs
};

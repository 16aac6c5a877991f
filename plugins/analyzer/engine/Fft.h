// The analyzer's transform.
//
// Forward (inverse = 0): X[k] = sum over n of x[n] * e^(+2 pi i k n / N), not
// scaled. Inverse (inverse != 0): the opposite sign, both outputs divided by N.
// N must be a power of two of at least 2; realIn, realOut and imagOut must not
// be null, imagIn may be (zero imaginary input). On a bad argument a message goes
// to standard error and 0 is returned with the outputs untouched; 1 on success.
// The outputs receive all N bins. Inputs and outputs may be the same arrays.
//
// Twiddle tables are built once per stage size and shared by all threads; a
// failure to allocate one throws std::bad_alloc.
#pragma once

int fft_double(unsigned N, int inverse, const double* realIn, const double* imagIn,
               double* realOut, double* imagOut);

// The same transform in single precision (computed in double).
int fft_float(unsigned N, int inverse, const float* realIn, const float* imagIn,
              float* realOut, float* imagOut);

// Stop requests seen inside a large transform. While a CFftStopScope names a
// flag on the calling thread, a transform of at least kFftStopCheckPoints points
// looks at the flag between its passes and throws CFftStopped once it is
// non-zero, so that a worker asked to stop does not finish a long transform.
#include <atomic>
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

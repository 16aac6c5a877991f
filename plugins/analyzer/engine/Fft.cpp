// The transform's entry points over the shared FFTW plans (FftPlans.cpp).
//
// FFTW's forward kernel is e^(-2 pi i k n / N); ours is the conjugate one. The
// complex transform therefore conjugates on the way in and on the way out, the
// real one conjugates the half spectrum FFTW gives and fills the other half by
// symmetry; the inverse takes FFTW's kernel as it is and divides by N. The
// inputs are copied into FFTW-aligned arrays first, which also makes inputs that
// share memory with the outputs safe.
#include "Fft.h"

#include "FftPlans.h"

#include <fftw3.h>

#include <bit>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

// The stop flag of the calling thread's worker, if any (CFftStopScope).
thread_local const std::atomic<int>* t_stopFlag = nullptr;

// Before and after the passes of a large transform: leave when the worker is
// asked to stop (FFTW's own passes cannot be interrupted).
inline void SeeStopRequest(std::size_t n)
{
    if (n >= kFftStopCheckPoints && t_stopFlag && t_stopFlag->load(std::memory_order_relaxed) != 0)
        throw CFftStopped{};
}

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
using FftwArray = std::unique_ptr<double, FftwFree>;

FftwArray Allocate(std::size_t doubles)
{
    auto* p = static_cast<double*>(fftw_malloc(doubles * sizeof(double)));
    if (!p)
        throw std::bad_alloc();
    return FftwArray(p);
}

// The work arrays stay with the thread for its next transform (fresh memory for
// every large transform would cost more than the transform). They follow the
// size: arrays four times larger than needed and above a few megabytes are
// given back.
constexpr std::size_t kAlwaysKeptDoubles = 1u << 18;

class WorkArray {
public:
    double* Take(std::size_t doubles)
    {
        if (m_size < doubles || (m_size > kAlwaysKeptDoubles && m_size / 4 >= doubles)) {
            m_data.reset();
            m_size = 0;
            m_data = Allocate(doubles);
            m_size = doubles;
        }
        return m_data.get();
    }

private:
    FftwArray m_data;
    std::size_t m_size = 0;
};
thread_local WorkArray t_in, t_out;

template <typename T>
void Transform(std::size_t n, bool inverse, const T* realIn, const T* imagIn, T* realOut,
               T* imagOut)
{
    SeeStopRequest(n);
    struct {
        double* in;
        double* out;
    } w{t_in.Take(imagIn ? 2 * n : n), t_out.Take(imagIn ? 2 * n : n + 2)};
    const double scale = inverse ? 1.0 / static_cast<double>(n) : 1.0;
    if (!imagIn) {
        for (std::size_t i = 0; i < n; ++i)
            w.in[i] = realIn[i];
        FftExecuteReal(n, w.in, w.out);
        SeeStopRequest(n);
        const std::size_t half = n / 2;
        const double imScale = inverse ? scale : -1.0;
        for (std::size_t k = 0; k <= half; ++k) {
            realOut[k] = static_cast<T>(w.out[2 * k] * scale);
            imagOut[k] = static_cast<T>(w.out[2 * k + 1] * imScale);
        }
        imagOut[0] = 0;
        imagOut[half] = 0;
        for (std::size_t k = 1; k < half; ++k) {
            realOut[n - k] = realOut[k];
            imagOut[n - k] = -imagOut[k];
        }
        return;
    }
    const double sign = inverse ? 1.0 : -1.0;   // conjugation for the forward kernel
    for (std::size_t i = 0; i < n; ++i) {
        w.in[2 * i] = realIn[i];
        w.in[2 * i + 1] = sign * imagIn[i];
    }
    FftExecuteComplex(n, w.in, w.out);
    SeeStopRequest(n);
    const double imScale = sign * scale;
    for (std::size_t k = 0; k < n; ++k) {
        realOut[k] = static_cast<T>(w.out[2 * k] * scale);
        imagOut[k] = static_cast<T>(w.out[2 * k + 1] * imScale);
    }
}

bool CheckArguments(unsigned N, const void* realIn, const void* realOut, const void* imagOut)
{
    if (N < 2 || (N & (N - 1)) != 0) {
        std::fprintf(stderr, "Error in fft():  NumSamples=%u is not power of two\n", N);
        return false;
    }
    const char* missing = !realIn ? "RealIn" : !realOut ? "RealOut" : !imagOut ? "ImagOut" : nullptr;
    if (missing) {
        std::fprintf(stderr, "Error in fft_double():  %s == NULL\n", missing);
        return false;
    }
    return true;
}

} // namespace

CFftStopScope::CFftStopScope(const std::atomic<int>* stopFlag)
    : m_previous(t_stopFlag)
{
    t_stopFlag = stopFlag;
}

CFftStopScope::~CFftStopScope()
{
    t_stopFlag = m_previous;
}

int fft_double(unsigned N, int inverse, const double* realIn, const double* imagIn,
               double* realOut, double* imagOut)
{
    if (!CheckArguments(N, realIn, realOut, imagOut))
        return 0;
    Transform<double>(N, inverse != 0, realIn, imagIn, realOut, imagOut);
    return 1;
}

int fft_float(unsigned N, int inverse, const float* realIn, const float* imagIn,
              float* realOut, float* imagOut)
{
    if (!CheckArguments(N, realIn, realOut, imagOut))
        return 0;
    Transform<float>(N, inverse != 0, realIn, imagIn, realOut, imagOut);
    return 1;
}

CFftRealBlock::~CFftRealBlock()
{
    Release();
}

void CFftRealBlock::Release()
{
    fftw_free(m_in);
    fftw_free(m_bins);
    m_in = nullptr;
    m_bins = nullptr;
    m_n = 0;
}

void CFftRealBlock::Resize(std::size_t n)
{
    if (n < 2 || !std::has_single_bit(n))
        throw std::invalid_argument("CFftRealBlock: the size must be a power of two");
    if (n == m_n)
        return;
    Release();
    FftwArray in = Allocate(n);
    FftwArray bins = Allocate(n + 2);
    m_in = in.release();
    m_bins = bins.release();
    m_n = n;
}

void CFftRealBlock::Transform()
{
    if (m_n == 0)
        return;
    SeeStopRequest(m_n);
    FftExecuteReal(m_n, m_in, m_bins);
    SeeStopRequest(m_n);
}

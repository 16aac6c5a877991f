#include "RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace {

std::mutex& PlannerLock()
{
    static std::mutex lock;
    return lock;
}

struct stFftwBuffer {
    explicit stFftwBuffer(std::size_t bytes) : p(fftw_malloc(bytes))
    {
        if (!p)
            throw std::bad_alloc();
    }
    ~stFftwBuffer() { fftw_free(p); }
    stFftwBuffer(const stFftwBuffer&) = delete;
    stFftwBuffer& operator=(const stFftwBuffer&) = delete;
    void* p;
};

struct stPlan {
    explicit stPlan(fftw_plan p) : plan(p)
    {
        if (!plan)
            throw std::bad_alloc();
    }
    ~stPlan()
    {
        std::lock_guard lock(PlannerLock());
        fftw_destroy_plan(plan);
    }
    stPlan(const stPlan&) = delete;
    stPlan& operator=(const stPlan&) = delete;
    fftw_plan plan;
};

void MakePlannerSafe()
{
    // Other libraries in the process may plan on their own threads without our lock.
    static std::once_flag once;
    std::call_once(once, [] { fftw_make_planner_thread_safe(); });
}

} // namespace

std::size_t FftFriendlyLength(std::size_t n)
{
    if (n <= 2)
        return 2;
    for (std::size_t m = n + (n & 1);; m += 2) {
        std::size_t r = m;
        for (std::size_t p : {2, 3, 5, 7})
            while (r % p == 0)
                r /= p;
        if (r == 1)
            return m;
    }
}

std::vector<std::complex<double>> RealSpectrum(const double* x, std::size_t count, std::size_t N)
{
    MakePlannerSafe();
    const std::size_t bins = N / 2 + 1;
    stFftwBuffer in(sizeof(double) * N), out(sizeof(fftw_complex) * bins);
    auto* pIn = static_cast<double*>(in.p);
    auto* pOut = static_cast<fftw_complex*>(out.p);
    fftw_plan raw;
    {
        std::lock_guard lock(PlannerLock());
        raw = fftw_plan_dft_r2c_1d(static_cast<int>(N), pIn, pOut, FFTW_ESTIMATE);
    }
    stPlan plan(raw);
    const std::size_t n = std::min(count, N);
    std::memcpy(pIn, x, n * sizeof(double));
    std::fill(pIn + n, pIn + N, 0.0);
    fftw_execute(plan.plan);
    std::vector<std::complex<double>> result(bins);
    std::memcpy(static_cast<void*>(result.data()), pOut, bins * sizeof(fftw_complex));
    return result;
}

std::vector<double> RealSignal(const std::vector<std::complex<double>>& spectrum, std::size_t N)
{
    MakePlannerSafe();
    const std::size_t bins = N / 2 + 1;
    stFftwBuffer in(sizeof(fftw_complex) * bins), out(sizeof(double) * N);
    auto* pIn = static_cast<fftw_complex*>(in.p);
    auto* pOut = static_cast<double*>(out.p);
    fftw_plan raw;
    {
        std::lock_guard lock(PlannerLock());
        raw = fftw_plan_dft_c2r_1d(static_cast<int>(N), pIn, pOut, FFTW_ESTIMATE);
    }
    stPlan plan(raw);
    const std::size_t n = std::min(spectrum.size(), bins);
    std::memcpy(static_cast<void*>(pIn), spectrum.data(), n * sizeof(fftw_complex));
    std::memset(static_cast<void*>(pIn + n), 0, (bins - n) * sizeof(fftw_complex));
    fftw_execute(plan.plan);
    std::vector<double> result(pOut, pOut + N);
    const double scale = 1.0 / static_cast<double>(N);
    for (double& v : result)
        v *= scale;
    return result;
}

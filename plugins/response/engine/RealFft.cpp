#include "RealFft.h"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace {

std::mutex& PlannerLock()
{
    static std::mutex lock;
    return lock;
}

void MakePlannerSafe()
{
    // Other libraries of the process may plan on their own threads without our lock.
    static std::once_flag once;
    std::call_once(once, [] { fftw_make_planner_thread_safe(); });
}

// Plans for the given arrays (FFTW_ESTIMATE does not touch them), runs, destroys.
template <typename MakePlan>
void RunOnce(MakePlan make)
{
    MakePlannerSafe();
    fftw_plan plan;
    {
        std::lock_guard lock(PlannerLock());
        plan = make();
    }
    if (!plan)
        throw std::bad_alloc();
    fftw_execute(plan);
    std::lock_guard lock(PlannerLock());
    fftw_destroy_plan(plan);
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

void RealSpectrum(std::vector<double>& signal, std::vector<std::complex<double>>& spectrum)
{
    const std::size_t N = signal.size();
    spectrum.resize(N / 2 + 1);
    RunOnce([&] {
        // Out of place, a real-to-complex plan keeps its input.
        return fftw_plan_dft_r2c_1d(static_cast<int>(N), signal.data(),
                                    reinterpret_cast<fftw_complex*>(spectrum.data()), FFTW_ESTIMATE);
    });
}

void RealSignal(std::vector<std::complex<double>>& spectrum, std::size_t N, std::vector<double>& signal)
{
    spectrum.resize(N / 2 + 1);
    signal.resize(N);
    RunOnce([&] {
        return fftw_plan_dft_c2r_1d(static_cast<int>(N), reinterpret_cast<fftw_complex*>(spectrum.data()),
                                    signal.data(), FFTW_ESTIMATE);
    });
    const double scale = 1.0 / static_cast<double>(N);
    for (double& v : signal)
        v *= scale;
}

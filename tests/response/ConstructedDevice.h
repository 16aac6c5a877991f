// Devices built in software for the response tests: a biquad (the audio EQ
// cookbook's filters), a gain, a delay in whole samples, a square-law term
// after the filter and a little Gaussian noise, with the values a measurement
// of them must give, worked out from the construction.
#pragma once
#include <cmath>
#include <complex>
#include <random>
#include <vector>

struct stBiquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    static stBiquad Peaking(double rate, double f0, double q, double gainDb)
    {
        const double A = std::pow(10.0, gainDb / 40.0), w = 2 * M_PI * f0 / rate, al = std::sin(w) / (2 * q);
        const double a0 = 1 + al / A;
        return {(1 + al * A) / a0, -2 * std::cos(w) / a0, (1 - al * A) / a0, -2 * std::cos(w) / a0, (1 - al / A) / a0};
    }
    static stBiquad LowPass(double rate, double f0, double q)
    {
        const double w = 2 * M_PI * f0 / rate, al = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + al;
        return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - al) / a0};
    }
    static stBiquad HighPass(double rate, double f0, double q)
    {
        const double w = 2 * M_PI * f0 / rate, al = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + al;
        return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - al) / a0};
    }

    std::complex<double> At(double f, double rate) const
    {
        const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / rate), z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    }
    std::vector<double> Filter(const std::vector<double>& x) const
    {
        std::vector<double> y(x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            y[i] = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x[i], y2 = y1, y1 = y[i];
        }
        return y;
    }
};

struct stDevice {
    const char* name;
    stBiquad filter;
    double gainDb = 0;
    int delay = 0;           // whole samples
    double square = 0;       // y = g (u + square u^2), u the filtered input
    double noise = 0;        // rms of the added noise, full scale 1
    int extraSeconds = 1;    // recording beyond the sweep file's length

    std::vector<double> Play(const std::vector<double>& x, unsigned seed = 7) const
    {
        const double g = std::pow(10.0, gainDb / 20.0);
        const std::vector<double> u = filter.Filter(x);
        std::vector<double> y(x.size() + delay + 48000 * extraSeconds, 0.0);
        for (std::size_t i = 0; i < u.size(); ++i)
            y[i + delay] = g * (u[i] + square * u[i] * u[i]);
        std::mt19937 gen(seed);
        std::normal_distribution<double> n(0.0, noise);
        if (noise > 0)
            for (double& v : y)
                v += n(gen);
        return y;
    }
    // Where the device's impulse response peaks: the delay plus the filter's own peak.
    long long PeakLag() const
    {
        std::vector<double> impulse(4096, 0.0);
        impulse[0] = 1.0;
        const std::vector<double> h = filter.Filter(impulse);
        std::size_t best = 0;
        for (std::size_t i = 1; i < h.size(); ++i)
            if (std::fabs(h[i]) > std::fabs(h[best]))
                best = i;
        return delay + static_cast<long long>(best);
    }
    double MagnitudeDb(double f, double rate) const
    {
        return gainDb + 20.0 * std::log10(std::abs(filter.At(f, rate)));
    }
    // The phase with the impulse response's peak lag removed, degrees.
    double PhaseDeg(double f, double rate) const
    {
        const std::complex<double> h = filter.At(f, rate) *
                                       std::polar(1.0, 2 * M_PI * f / rate * static_cast<double>(PeakLag() - delay));
        return std::arg(h) * 180.0 / M_PI;
    }
    // H2 against the fundamental for a sweep of the given peak: the square of
    // |B| A sin gives (|B| A)^2 / 2 at twice the frequency.
    double H2Db(double f, double rate, double peak) const
    {
        return 20.0 * std::log10(square * std::abs(filter.At(f, rate)) * peak / 2.0);
    }
};

#include "Spline.h"

#include <algorithm>
#include <cmath>

CNaturalSpline::CNaturalSpline(const double* y, std::size_t n, double x0)
    : m_y(y, y + n), m_y2(n, 0.0), m_x0(x0)
{
    if (n < 3)
        return;
    // Tridiagonal system for unit spacing: y2[i-1] + 4 y2[i] + y2[i+1] =
    // 6 (y[i+1] - 2 y[i] + y[i-1]), with y2 = 0 at both ends; forward
    // elimination into u, then back substitution.
    std::vector<double> u(n, 0.0);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double p = 0.5 * m_y2[i - 1] + 2.0;
        m_y2[i] = -0.5 / p;
        const double d = m_y[i + 1] - 2.0 * m_y[i] + m_y[i - 1];
        u[i] = (3.0 * d - 0.5 * u[i - 1]) / p;
    }
    m_y2[n - 1] = 0.0;
    for (std::size_t k = n - 1; k-- > 0;)
        m_y2[k] = m_y2[k] * m_y2[k + 1] + u[k];
    m_y2[0] = 0.0;
}

double CNaturalSpline::operator()(double x) const
{
    const std::size_t n = m_y.size();
    if (n == 0)
        return 0.0;
    if (n == 1)
        return m_y[0];
    const double t = x - m_x0;
    // The piece that holds t; the end pieces reach beyond the points.
    double f = std::floor(t);
    if (!(f >= 0.0))
        f = 0.0;
    if (f > static_cast<double>(n - 2))
        f = static_cast<double>(n - 2);
    const std::size_t lo = static_cast<std::size_t>(f);
    const double b = t - f;
    const double a = 1.0 - b;
    return a * m_y[lo] + b * m_y[lo + 1]
        + ((a * a * a - a) * m_y2[lo] + (b * b * b - b) * m_y2[lo + 1]) / 6.0;
}

stExtremum RefineExtremum(const double* series, std::size_t n, std::size_t p, bool wantMaximum)
{
    if (n == 0 || p >= n)
        return {static_cast<double>(p), 0.0};
    const std::size_t lo = p >= 3 ? p - 3 : 0;
    const std::size_t hi = n <= p + 3 ? n - 1 : p + 3;
    if (p == lo || p == hi)
        return {static_cast<double>(p), series[p]};
    const CNaturalSpline spline(series + lo, hi - lo + 1, static_cast<double>(lo));
    const double sign = wantMaximum ? -1.0 : 1.0;
    auto f = [&](double x) { return sign * spline(x); };

    // Golden section on the bracket (lo, p, hi): p is the data's extreme in
    // the range, so f(p) is not above f(lo) or f(hi).
    constexpr double R = 0.61803399;
    constexpr double C = 1.0 - R;
    constexpr double tol = 3.0e-8;
    const double ax = static_cast<double>(lo), bx = static_cast<double>(p),
                 cx = static_cast<double>(hi);
    double x0 = ax, x3 = cx, x1, x2;
    if (std::fabs(cx - bx) > std::fabs(bx - ax)) {
        x1 = bx;
        x2 = bx + C * (cx - bx);
    } else {
        x2 = bx;
        x1 = bx - C * (bx - ax);
    }
    double f1 = f(x1), f2 = f(x2);
    // The width shrinks by R per step; 200 steps end any bracket of doubles.
    for (int step = 0; step < 200 && std::fabs(x3 - x0) > tol * (std::fabs(x1) + std::fabs(x2));
         ++step) {
        if (f2 < f1) {
            x0 = x1;
            x1 = x2;
            x2 = R * x2 + C * x3;
            f1 = f2;
            f2 = f(x2);
        } else {
            x3 = x2;
            x2 = x1;
            x1 = R * x1 + C * x0;
            f2 = f1;
            f1 = f(x1);
        }
    }
    double x = f1 < f2 ? x1 : x2;
    if (!(x > 0.0) || x >= static_cast<double>(n))
        x = static_cast<double>(p);
    return {x, spline(x)};
}

void ResampleBySpline(double* series, std::size_t count)
{
    if (count < 2)
        return;
    const CNaturalSpline spline(series, count);
    // The spline keeps its own copy of the points.
    for (std::size_t j = 0; j < count; ++j)
        series[j] = spline(0.99 * static_cast<double>(j));
}

// Natural cubic splines on unit spacing and the peak refinement built on them.
#pragma once
#include <cstddef>
#include <vector>

// A natural cubic spline (second derivative 0 at both ends) through the points
// (x0 + i, y[i]) for i < n. Outside the points the end pieces are extended.
class CNaturalSpline {
public:
    CNaturalSpline(const double* y, std::size_t n, double x0 = 0.0);
    double operator()(double x) const;

private:
    std::vector<double> m_y;
    std::vector<double> m_y2;   // second derivatives
    double m_x0;
};

struct stExtremum {
    double position;
    double value;
};

// Refines the extreme sample p of series[0..n) to the extremum of the natural
// cubic spline through the samples p - 3 .. p + 3 (clipped to the series).
// When p lies strictly inside that range the spline's extremum is searched in
// (lo, hi) by golden section, starting from the bracket (lo, p, hi); when p is
// an end of the range, or the search ends at 0 or below or at n or above, p
// itself is returned. The value is the spline's value at the position.
stExtremum RefineExtremum(const double* series, std::size_t n, std::size_t p, bool wantMaximum);

// Replaces series[j] by the value at 0.99 j of the natural cubic spline through
// (i, series[i]), for j < count.
void ResampleBySpline(double* series, std::size_t count);

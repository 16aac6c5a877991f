// The natural spline and the peak refinement, including the exact-bin case in
// which a bracketing search started from the range's ends runs away.
#include "Spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(Spline, PassesThroughPointsAndKeepsStraightLinesStraight)
{
    const std::vector<double> y = {1, 3, -2, 5, 4};
    // The third argument is the x of the first point: y[i] lies at x = 10 + i.
    const CNaturalSpline s(y.data(), y.size(), 10.0);
    for (std::size_t i = 0; i < y.size(); ++i)
        EXPECT_NEAR(s(10.0 + i), y[i], 1e-14);
    const std::vector<double> line = {0, 0.5, 1, 1.5, 2, 2.5};
    const CNaturalSpline l(line.data(), line.size());
    // -1.0 and 7.5 lie outside the knots 0..5, so the line must also hold when the spline is
    // extended past its ends.
    for (double x : {-1.0, 0.25, 2.7, 5.0, 7.5})
        EXPECT_NEAR(l(x), 0.5 * x, 1e-14) << "natural ends add no curvature to a line";
}

TEST(Spline, EndsHaveNoCurvature)
{
    const std::vector<double> y = {0, 1, 4, 9, 16, 25};
    const CNaturalSpline s(y.data(), y.size());
    const double h = 1e-3;
    // 2h inside each end keeps x - h within the range. The interior second difference of the
    // squares would be 2, so a value near 0 shows the end condition.
    for (double x : {0.0 + 2 * h, 5.0 - 2 * h}) {
        const double second = (s(x + h) - 2 * s(x) + s(x - h)) / (h * h);
        EXPECT_NEAR(second, 0.0, 0.1) << x;
    }
}

struct PeakCase {
    std::vector<double> series;
    // p is the starting index, maximum chooses a peak or a trough, and a NaN value would skip the
    // value check; a tolerance of 0 demands exact results.
    std::size_t p;
    bool maximum;
    double position;
    double value;
    double tolerance;
    const char* reason;
};

class Refine : public testing::TestWithParam<PeakCase> {};

TEST_P(Refine, FindsTheSplinesExtremumBetweenTheNeighbours)
{
    const PeakCase& c = GetParam();
    const stExtremum e = RefineExtremum(c.series.data(), c.series.size(), c.p, c.maximum);
    ASSERT_TRUE(std::isfinite(e.position) && std::isfinite(e.value)) << c.reason;
    EXPECT_NEAR(e.position, c.position, c.tolerance) << c.reason;
    if (!std::isnan(c.value)) {
        EXPECT_NEAR(e.value, c.value, c.tolerance) << c.reason;
    }
}

// sign (5 - (i - centre)^2) has its vertex at `centre` with value 5 sign, which is rarely on a
// sample.
std::vector<double> Parabola(double centre, double sign, std::size_t n)
{
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i)
        y[i] = sign * (5.0 - (i - centre) * (i - centre));
    return y;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refine,
    testing::Values(
        PeakCase{{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 5, true, 5.0, 1.0, 1e-6,
                 "a sine on an exact bin: zero neighbours, the peak stays on the bin"},
        PeakCase{{0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0}, 5, false, 5.0, -1.0, 1e-6,
                 "the same as a minimum"},
        PeakCase{Parabola(10.3, 1.0, 20), 10, true, 10.3, 5.0, 0.02,
                 "a parabola's vertex between samples"},
        PeakCase{Parabola(4.6, -1.0, 12), 5, false, 4.6, -5.0, 0.02, "a minimum between samples"},
        PeakCase{{3, 2, 1, 0, -1}, 0, true, 0.0, 3.0, 0.0, "a peak at the first index stays there"},
        PeakCase{{0, 1, 2, 3, 4}, 4, true, 4.0, 4.0, 0.0, "a peak at the last index stays there"},
        PeakCase{{7}, 0, true, 0.0, 7.0, 0.0, "a single value"},
        PeakCase{{1, 1, 1, 1, 1, 1, 1}, 3, true, 3.0, 1.0, 3.0,
                 "a plateau: any point of it, but a finite one"},
        PeakCase{{0, 0, 1, 0}, 2, true, 2.0572, 1.0057, 1e-3,
                 "the range clipped at the series' end makes the spline lopsided"}));

TEST(Resample, TakesTheSplineAtNinetyNineHundredths)
{
    std::vector<double> line(50);
    for (std::size_t i = 0; i < line.size(); ++i)
        line[i] = 3.0 * i - 1.0;
    ResampleBySpline(line.data(), line.size());
    for (std::size_t j = 0; j < line.size(); ++j)
        EXPECT_NEAR(line[j], 3.0 * 0.99 * j - 1.0, 1e-12);
}

} // namespace

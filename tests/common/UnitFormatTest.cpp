// Engineering formatting, one-digit rounding and the contrast colour.
#include "UnitFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One engineering-format case; a null format selects the default number format, and a null or
// empty unit adds no unit text.
struct EngCase {
    double value;
    const char* unit;
    const char* format;
    const char* expected;
};

// The table expects the mantissa kept below 1000 by the prefix: 1000 Hz becomes 1kHz, while 1e21
// is beyond the largest prefix E and stays 1000EHz; magnitudes below the smallest prefix, such as
// ±1e-22, print as 0 with no sign.
TEST(FormatEngineering, PrefixesAndUnits)
{
    const EngCase cases[] = {
        {1500, "Hz", nullptr, "1.5kHz"},
        {0.002, "s", nullptr, "2ms"},
        {999.9, "Hz", nullptr, "999.9Hz"},
        {1000, "Hz", nullptr, "1kHz"},
        {-2500, "Hz", nullptr, "-2.5kHz"},
        {1e21, "Hz", nullptr, "1000EHz"},
        {1e-22, "V", nullptr, "0V"},
        {-1e-22, "V", nullptr, "0V"},
        {0, "s", nullptr, "0s"},
        {2.5e18, "Hz", nullptr, "2.5EHz"},
        {3e15, "", nullptr, "3P"},
        {4e12, nullptr, nullptr, "4T"},
        {5e9, "Hz", nullptr, "5GHz"},
        {6e6, "Hz", nullptr, "6MHz"},
        {7e-18, "s", nullptr, "7as"},
        {8e-15, "s", nullptr, "8fs"},
        {9e-12, "s", nullptr, "9ps"},
        {1e-9, "s", nullptr, "1ns"},
        {2e-6, "s", nullptr, "2\xCE\xBCs"}, // Greek small letter mu
        {0.5, "V", nullptr, "500mV"},
        {1, "V", nullptr, "1V"},
        {22050, "Hz", "%.2f", "22.05kHz"},
        {0.0125, "s", "%.1f", "12.5ms"},
        // A number format that would not take one double falls back to "%g".
        {1500, "Hz", "%s", "1.5kHz"},
        {1500, "Hz", "%f %f", "1.5kHz"},
        // A unit is text, never a conversion.
        {50, "%", nullptr, "50%"},
        {50, "%s%n", nullptr, "50%s%n"},
    };
    // The streamed value and unit name the failing row; a null unit is printed as "(null)" because
    // streaming a null char pointer is undefined.
    for (const EngCase& c : cases)
        EXPECT_EQ(FormatEngineering(c.value, c.unit, c.format), QString::fromUtf8(c.expected))
            << c.value << " " << (c.unit ? c.unit : "(null)");
}

// "%070.1f" asks for a 70-character field, so expecting 63 characters with leading zeros shows the
// text is cut, not the format rejected; infinity takes the largest prefix, giving "infEHz".
TEST(FormatEngineering, TextIsLimitedLikeItsBuffer)
{
    // The fixed 64-character buffer kept 63 characters.
    const QString text = FormatEngineering(123.0, "Hz", "%070.1f");
    EXPECT_EQ(text.size(), 63);
    EXPECT_TRUE(text.startsWith(QStringLiteral("0000")));
    EXPECT_EQ(FormatEngineering(std::numeric_limits<double>::infinity(), "Hz"), QStringLiteral("infEHz"));
}

struct DigitCase {
    double value;
    double trunc;
    double round;
};

// Trunc keeps the leading digit and drops the rest toward zero, 347 to 300; Round rounds that
// digit half away from zero, 350 to 400 and -7.5 to -8, and 9.7 rounds up into the next decade,
// 10.
TEST(LeadingDigit, TruncAndRound)
{
    const DigitCase cases[] = {
        {0.0, 0.0, 0.0},
        {347, 300, 300},
        {350, 300, 400},
        {0.0968, 0.09, 0.1},
        {-0.0968, -0.09, -0.1},
        {0.96, 0.9, 1.0},
        {9.7, 9, 10},
        {0.05, 0.05, 0.05},
        {1000, 1000, 1000},
        {0.001, 0.001, 0.001},
        {1.36054, 1, 1},
        {181.4, 100, 200},
        {-7.5, -7, -8},
        {1e300, 1e300, 1e300},
    };
    for (const DigitCase& c : cases) {
        EXPECT_DOUBLE_EQ(LeadingDigitTrunc(c.value), c.trunc) << c.value;
        EXPECT_DOUBLE_EQ(LeadingDigitRound(c.value), c.round) << c.value;
    }
}

// A value a hair below a power of ten must not truncate to 0 (an axis step of 0).
TEST(LeadingDigit, JustBelowAPowerOfTenKeepsItsLeadingNine)
{
    for (double p : {1.0, 10.0, 1000.0, 1e-3, 1e6, 1e-9}) {
        // nextafter toward zero gives the largest double below p, whose leading digit is 9, so
        // Trunc must give 0.9 p and Round must reach p itself.
        const double below = std::nextafter(p, 0.0);
        const double t = LeadingDigitTrunc(below);
        EXPECT_GT(t, 0.0) << below;
        EXPECT_NEAR(t / p, 0.9, 1e-12) << below;
        EXPECT_DOUBLE_EQ(LeadingDigitRound(below), p) << below;
    }
}

// Infinities, NaN and the smallest denormal are expected back unchanged, sign included.
TEST(LeadingDigit, OddValuesComeBackUnchanged)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(LeadingDigitTrunc(inf), inf);
    EXPECT_EQ(LeadingDigitRound(-inf), -inf);
    EXPECT_TRUE(std::isnan(LeadingDigitTrunc(std::nan(""))));
    const double tiny = std::numeric_limits<double>::denorm_min();
    EXPECT_EQ(LeadingDigitTrunc(tiny), tiny);
    EXPECT_EQ(LeadingDigitRound(-tiny), -tiny);
}

// Read from the table: a channel sum above 512 gives black, below 255 gives white, and otherwise
// the pure primary of the weakest channel, ties going to red before green before blue.
TEST(ContrastColor, Rules)
{
    struct Case {
        COLORREF in;
        COLORREF out;
    };
    const Case cases[] = {
        {ZvRGB(255, 255, 255), ZvRGB(0, 0, 0)},     // sum 765 > 512
        {ZvRGB(255, 0, 0), ZvRGB(0, 255, 0)},       // green and blue tie, green first
        {ZvRGB(0, 0, 0), ZvRGB(255, 255, 255)},     // sum 0 < 255
        {ZvRGB(230, 230, 250), ZvRGB(0, 0, 0)},     // the default background, sum 710
        {ZvRGB(171, 171, 170), ZvRGB(0, 0, 255)},   // sum 512: blue is smallest
        {ZvRGB(171, 171, 171), ZvRGB(0, 0, 0)},     // sum 513: black
        {ZvRGB(100, 100, 54), ZvRGB(255, 255, 255)},// sum 254: white
        {ZvRGB(100, 100, 55), ZvRGB(0, 0, 255)},    // sum 255: blue weakest
        {ZvRGB(100, 56, 100), ZvRGB(0, 255, 0)},    // sum 256: green weakest
        {ZvRGB(85, 85, 85), ZvRGB(255, 0, 0)},      // all equal: red
        {ZvRGB(200, 50, 50), ZvRGB(0, 255, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContrastColor(c.in), c.out) << std::hex << c.in;
}

} // namespace

// StepDecimals is expected to give the fewest decimals that separate neighbouring lines, for
// example 0.025 needs 3 and 1/60 needs 3, and 1e-9 gives 5; AxisLabel formats the value with that
// count and appends the unit.
TEST(AxisLabel, FewestDecimalsThatTellTheLinesApart)
{
    const std::pair<double, int> steps[] = {
        {18, 0}, {0.5, 1}, {0.05, 2}, {0.025, 3}, {0.0125, 4}, {1.0 / 60, 3}, {0.0005, 4}, {1e-9, 5}, {250, 0}};
    for (auto [step, decimals] : steps)
        EXPECT_EQ(StepDecimals(step), decimals) << step;
    struct Case {
        double value, step;
        const char* unit;
        const char* text;
    } cases[] = {
        {-1.5, 0.1, "V", "-1.5V"},
        {-1e-12, 0.05, nullptr, "0.00"},   // no "-0.00" on the zero line
        {-500, 100, "mV", "-500mV"},
        {3.5, 0.5, "dB", "3.5dB"},
        {0.3333333, 1.0 / 60, nullptr, "0.333"},
    };
    // Compared as std::string so a mismatch prints both texts readably.
    for (const Case& c : cases)
        EXPECT_EQ(AxisLabel(c.value, c.step, c.unit).toStdString(), c.text);
}

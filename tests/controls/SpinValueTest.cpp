// The spin edit's arithmetic: shown text, typed and preset numbers, steps.
#include "SpinValue.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <optional>

using namespace zvspin;

TEST(SpinValue, FormatsWithTheOwnersFormatOrFallsBackToPlainNumber)
{
    struct Case {
        const char* format;
        double value;
        const char* shown;
    };
    const Case cases[] = {
        {"%g %%", 50.0, "50 %"},          // the trigger level field
        {"%2.2f dB", 12.5, "12.50 dB"},   // the calibration fields
        {"%2.2f dB", -30.0, "-30.00 dB"},
        {"%g", 0.03, "0.03"},
        {"", 7.5, "7.5"},                 // no format: plain %g
        {"%d dB", 3.0, "3"},              // an int conversion would misread the double
        {"%s", 3.0, "3"},                 // a string conversion would crash
        {"%g %g", 3.0, "3"},              // two conversions, one argument
        {"%n", 3.0, "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatValue(QString::fromLatin1(c.format), c.value), QString::fromLatin1(c.shown))
            << c.format;
}

TEST(SpinValue, TypedNumbersAreTakenWithOrWithoutTheUnit)
{
    struct Case {
        const char* text;
        const char* format;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"12.345", "%2.2f dB", 12.345},   // typed without the unit keeps every digit
        {"12.345 dB", "%2.2f dB", 12.345},
        {"12.345dB", "%2.2f dB", 12.345},
        {"  -7 DB ", "%2.2f dB", -7.0},   // blanks and case of the unit do not matter
        {"+3", "%2.2f dB", 3.0},
        {"50", "%g %%", 50.0},
        {"50 %", "%g %%", 50.0},
        {"50%", "%g %%", 50.0},
        {"1e2", "%g", 100.0},
        {".5", "%g", 0.5},
        {"12 Hz", "%2.2f dB", std::nullopt}, // another unit is not this field's
        {"abc", "%g", std::nullopt},
        {"", "%g", std::nullopt},
        {"--5", "%g", std::nullopt},
        {"inf", "%g", std::nullopt},
        {"nan", "%g", std::nullopt},
        {"1e999", "%g", std::nullopt},       // out of range for a double
        {"0x10", "%g", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> got =
            ParseTyped(QString::fromLatin1(c.text), QString::fromLatin1(c.format));
        EXPECT_EQ(got.has_value(), c.value.has_value()) << c.text;
        if (got && c.value) {
            EXPECT_DOUBLE_EQ(*got, *c.value) << c.text;
        }
    }
}

TEST(SpinValue, TypedNumbersIgnoreTheProcessLocale)
{
    // Qt applications take LC_NUMERIC from the environment; a decimal comma
    // locale must not change how "12.5" reads.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no decimal-comma locale installed";
    const std::optional<double> got = ParseTyped(QStringLiteral("12.5"), QStringLiteral("%g"));
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(got.has_value());
    EXPECT_DOUBLE_EQ(*got, 12.5);
}

TEST(SpinValue, PresetsReadTheirLeadingNumber)
{
    EXPECT_DOUBLE_EQ(*ParsePreset(QStringLiteral("-30.00 dB")), -30.0);
    EXPECT_DOUBLE_EQ(*ParsePreset(QStringLiteral("100 %")), 100.0);
    EXPECT_DOUBLE_EQ(*ParsePreset(QStringLiteral("7.5")), 7.5);
    EXPECT_FALSE(ParsePreset(QStringLiteral("Auto")).has_value());
}

TEST(SpinValue, ClampsToTheRange)
{
    EXPECT_EQ(Clamp(150.0, -100.0, 100.0), 100.0);
    EXPECT_EQ(Clamp(-150.0, -100.0, 100.0), -100.0);
    EXPECT_EQ(Clamp(42.0, -100.0, 100.0), 42.0);
    EXPECT_EQ(Clamp(INFINITY, 0.03, 100.0), 100.0);
}

TEST(SpinValue, StepKindsAddOrMultiply)
{
    struct Case {
        double value;
        int steps;
        unsigned char kind;
        double step;
        double expected;
    };
    const Case cases[] = {
        {0.25, 1, kStepAdd, 0.01, 0.26},      // offset: adds the step
        {0.25, -3, kStepAdd, 0.01, 0.22},
        {0.3, -3, kStepAdd, 0.1, 0.0},        // lands exactly on zero, no remainder
        {12.0, 10, kStepAdd, 0.01, 12.1},     // Page Up: ten steps
        {1.0, 1, kStepMultiply, 1.1, 1.1},    // zoom: multiplies by the step
        {1.0, 2, kStepMultiply, 1.1, 1.21},   // without the noise of 1.2100000000000002
        {1.21, -2, kStepMultiply, 1.1, 1.0},  // down divides
        {5.0, 1, 0, 1.0, 6.0},                // any other kind adds
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepValue(c.value, c.steps, c.kind, c.step), c.expected)
            << c.value << " " << c.steps << " kind " << int(c.kind);
}

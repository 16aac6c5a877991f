#include "UnitFormat.h"

#include "FormatCheck.h"

#include <algorithm>
#include <cmath>

namespace {

// The shown number is value / divisor * multiplier (one of them 1), or 0.
struct Scale {
    double divisor;
    double multiplier;
    const char* prefix;
};

Scale ChooseScale(double value)
{
    const double d = std::fabs(value);
    if (d < 1e-21)
        return {0.0, 0.0, ""};
    if (d >= 1e18)
        return {1e18, 1.0, "E"};
    if (d >= 1e15)
        return {1e15, 1.0, "P"};
    if (d >= 1e12)
        return {1e12, 1.0, "T"};
    if (d >= 1e9)
        return {1e9, 1.0, "G"};
    if (d >= 1e6)
        return {1e6, 1.0, "M"};
    if (d >= 1e3)
        return {1e3, 1.0, "k"};
    if (d < 1e-15)
        return {1.0, 1e18, "a"};
    if (d < 1e-12)
        return {1.0, 1e15, "f"};
    if (d < 1e-9)
        return {1.0, 1e12, "p"};
    if (d < 1e-6)
        return {1.0, 1e9, "n"};
    if (d < 1e-3)
        return {1.0, 1e6, "\xCE\xBC"}; // U+03BC
    if (d < 1)
        return {1.0, 1e3, "m"};
    return {1.0, 1.0, ""};
}

// The formatter's text holds 63 characters, as its fixed buffer did.
constexpr qsizetype kBufferChars = 64;

} // namespace

QString FormatEngineering(double dValue, const char* pszUnit, const char* pszFormat)
{
    const Scale scale = ChooseScale(dValue);
    const double shown = scale.divisor == 0.0 ? 0.0 : dValue / scale.divisor * scale.multiplier;

    // The number format takes one double; anything else would misread the argument.
    const char* format = "%g";
    if (pszFormat && zvfmt::SameArguments(pszFormat, "%g"))
        format = pszFormat;
    // Prefix and unit are appended as text: a '%' in a unit stays a '%'.
    QString text = QString::asprintf(format, shown) + QString::fromUtf8(scale.prefix)
        + (pszUnit ? QString::fromUtf8(pszUnit) : QString());
    if (text.size() > kBufferChars - 1)
        text.truncate(kBufferChars - 1);
    return text;
}

namespace {

// 10 to the power of the value's leading digit position, or 0 when there is none.
double LeadingPower(double x)
{
    double a = std::pow(10.0, std::floor(std::log10(x)));
    if (!(a > 0.0) || !std::isfinite(a))
        return 0.0;
    // log10 may round across a power of ten; keep x / a within [1, 10).
    if (x / a < 1.0)
        a /= 10.0;
    else if (x / a >= 10.0)
        a *= 10.0;
    return (a > 0.0 && std::isfinite(a)) ? a : 0.0;
}

// The value with everything below its leading digit rounded away by 'round',
// which gets the value in units of that digit. Zero, infinities, NaN and values
// too small for a power of ten come back unchanged.
template <typename Round>
double LeadingDigit(double dValue, Round round)
{
    if (dValue == 0.0 || !std::isfinite(dValue))
        return dValue;
    const double s = dValue < 0 ? -1.0 : 1.0;
    const double x = std::fabs(dValue);
    const double a = LeadingPower(x);
    if (a == 0.0)
        return dValue;
    return s * a * round(x / a);
}
} // namespace

double LeadingDigitTrunc(double dValue)
{
    return LeadingDigit(dValue, [](double q) { return std::trunc(q); });
}

double LeadingDigitRound(double dValue)
{
    return LeadingDigit(dValue, [](double q) { return std::floor(q + 0.5); });
}

COLORREF ContrastColor(COLORREF cr)
{
    const unsigned r = ZvGetR(cr);
    const unsigned g = ZvGetG(cr);
    const unsigned b = ZvGetB(cr);
    const unsigned sum = r + g + b;
    if (sum > 512)
        return ZvRGB(0, 0, 0);
    if (sum < 255)
        return ZvRGB(255, 255, 255);
    if (r <= g && r <= b)
        return ZvRGB(255, 0, 0);
    if (g <= b)
        return ZvRGB(0, 255, 0);
    return ZvRGB(0, 0, 255);
}

int StepDecimals(double step)
{
    step = std::fabs(step);
    if (!(step > 0) || !std::isfinite(step))
        return 2;
    const int magnitude = static_cast<int>(std::ceil(-std::log10(step)));
    // Exact with up to three significant digits of the step (0.0125: four
    // decimals); otherwise two significant digits are enough (1/60: 0.017).
    for (int d = 0; d <= std::clamp(magnitude + 2, 0, 5); ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * scaled)
            return d;
    }
    return std::clamp(magnitude + 1, 0, 5);
}

QString AxisLabel(double value, double step, const char* pszUnit)
{
    const int decimals = StepDecimals(step);
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0;
    QString text = QString::number(value, 'f', decimals);
    if (pszUnit)
        text += QString::fromUtf8(pszUnit);
    return text;
}

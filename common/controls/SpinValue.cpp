/*
 * Turns a display format into shown text and typed or preset text back into numbers, and does the
 * arrow-step arithmetic. UsableFormat guards the format; SplitFormat cuts it around its one
 * conversion so ParseTyped can strip that literal text from around a number read by LeadingNumber.
 * StepValue adds or multiplies, then Tidy removes rounding noise; clamping is left to the caller
 * through Clamp. All functions are free and keep no state.
 */
#include "SpinValue.h"

#include "FormatCheck.h"

#include <charconv>
#include <cmath>
#include <string>

namespace zvspin {

namespace {

// The format split at its one conversion: the literal text before and after it,
// with "%%" already turned into "%".
struct FormatParts {
    QString prefix;
    QString suffix;
};

QString Unescape(const QString& literal)
{
    QString out = literal;
    out.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return out;
}

// Example: "%2.2f dB" finds '%' at 0, skips "2.2" to the 'f' at 4, giving prefix "" and suffix "
// dB". With no conversion both parts stay empty.
FormatParts SplitFormat(const QString& usable)
{
    FormatParts parts;
    for (qsizetype i = 0; i < usable.size(); ++i) {
        if (usable[i] != QLatin1Char('%'))
            continue;
        // "%%" is literal text, so it is stepped over rather than taken as the conversion.
        if (i + 1 < usable.size() && usable[i + 1] == QLatin1Char('%')) {
            ++i;
            continue;
        }
        // The conversion runs to its letter (flags, width, precision, length first).
        qsizetype end = i + 1;
        while (end < usable.size() && !usable[end].isLetter())
            ++end;
        // A length letter such as the 'l' in "%lf" stops the first loop, so the actual conversion
        // letter is reached here.
        while (end < usable.size() && (usable[end] == QLatin1Char('l')
                                       || usable[end] == QLatin1Char('L')))
            ++end;
        parts.prefix = Unescape(usable.left(i));
        parts.suffix = Unescape(usable.mid(end + 1));
        return parts;
    }
    return parts;
}

// A number at the start of text; rest receives what follows it.
std::optional<double> LeadingNumber(const QString& text, QString* rest)
{
    // Works on UTF-8 bytes, so the remainder is cut at the byte where the number ended.
    const std::string bytes = text.toStdString();
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a leading '+'.
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    // from_chars reads the C notation whatever the process locale says, and
    // refuses hexadecimal and a second sign.
    if (begin == end || *begin == '+' || *begin == '-')
        return std::nullopt;
    double value = 0.0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    // "inf" and "nan" are parsed by from_chars but refused here as not finite.
    if (result.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    if (rest)
        *rest = QString::fromStdString(std::string(result.ptr, end));
    return negative ? -value : value;
}

} // namespace

QString UsableFormat(const QString& format)
{
    const std::string narrow = format.toStdString();
    // The format is kept only if it is not empty and zvfmt::SameArguments reports it takes the
    // same arguments as "%g".
    if (!format.isEmpty() && zvfmt::SameArguments(narrow, "%g"))
        return format;
    return QStringLiteral("%g");
}

QString FormatValue(const QString& format, double dValue)
{
    const QByteArray usable = UsableFormat(format).toUtf8();
    return QString::asprintf(usable.constData(), dValue);
}

std::optional<double> ParseTyped(const QString& text, const QString& format)
{
    const FormatParts parts = SplitFormat(UsableFormat(format));
    QString body = text.trimmed();
    const QString prefix = parts.prefix.trimmed();
    // The prefix is optional: "12.5" and "<prefix> 12.5" both pass.
    if (!prefix.isEmpty() && body.startsWith(prefix, Qt::CaseInsensitive))
        body = body.mid(prefix.size()).trimmed();
    QString rest;
    const std::optional<double> value = LeadingNumber(body, &rest);
    if (!value)
        return std::nullopt;
    rest = rest.trimmed();
    // An empty remainder or the format's unit, in any case, is allowed. Example with "%2.2f dB":
    // "12.5dB" gives 12.5, "12.5 Hz" gives nothing.
    if (!rest.isEmpty() && rest.compare(parts.suffix.trimmed(), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return value;
}

std::optional<double> ParsePreset(const QString& text)
{
    return LeadingNumber(text.trimmed(), nullptr);
}

double Clamp(double dValue, double dMinimum, double dMaximum)
{
    // The minimum is tested last, so with an inverted range it wins: Clamp(5, 10, 0) gives 0, then
    // 10.
    if (dValue > dMaximum)
        dValue = dMaximum;
    if (dValue < dMinimum)
        dValue = dMinimum;
    return dValue;
}

namespace {

double Tidy(double x)
{
    if (x == 0.0 || !std::isfinite(x))
        return x;
    // Rounds to 12 significant digits: for 12.100000000000001, floor(log10) is 1, scale 1e10,
    // result 12.1. A scale that overflows or underflows leaves x as it is.
    const double scale = std::pow(10.0, 11.0 - std::floor(std::log10(std::fabs(x))));
    if (!std::isfinite(scale) || scale == 0.0)
        return x;
    const double tidy = std::round(x * scale) / scale;
    return std::isfinite(tidy) ? tidy : x;
}

} // namespace

double StepValue(double dValue, int nSteps, unsigned char nKind, double dStep)
{
    // Negative nSteps divide: 10 with Step 1.1 and -1 step gives about 9.0909.
    if (nKind == kStepMultiply)
        return Tidy(dValue * std::pow(dStep, nSteps));
    const double sum = dValue + dStep * nSteps;
    // Stepping onto zero may leave a remainder far below the step: that is zero.
    if (std::fabs(sum) < std::fabs(dStep) * 1e-9)
        return 0.0;
    return Tidy(sum);
}

} // namespace zvspin

// The arithmetic of the spin edit, apart from its widget: the shown text, typed
// and preset texts read back as numbers, clamping and the arrow steps.
#pragma once
#include <QString>
#include <optional>

namespace zvspin {

// Step kinds of the spin edit's byte property 9.
// kStepAdd: an arrow step adds (or subtracts) Step: calibration, delay, offset.
// kStepMultiply: an arrow step multiplies (or divides) by Step: the logarithmic
// fields, zoom and gain, whose Step is 1.1.
// Any other kind steps like kStepAdd.
constexpr unsigned char kStepAdd = 1;
constexpr unsigned char kStepMultiply = 3;

// The owner's display format when it takes exactly one double ("%2.2f dB",
// "%g %%"), otherwise "%g": the format must never misread its argument.
QString UsableFormat(const QString& format);
// The value as shown: the usable format applied to it.
QString FormatValue(const QString& format, double dValue);

// A typed text: the number, with or without the format's literal text around the
// conversion (the unit), blanks allowed. Nothing for text that is not such a
// number, and for infinities and NaN.
std::optional<double> ParseTyped(const QString& text, const QString& format);
// A preset text: its leading number; whatever follows is its unit. Nothing when
// it does not begin with a finite number.
std::optional<double> ParsePreset(const QString& text);

// Above the maximum gives the maximum, below the minimum the minimum.
double Clamp(double dValue, double dMinimum, double dMaximum);
// nSteps arrow steps (negative: down) of the given kind, with the rounding noise
// of repeated steps removed (12 significant digits). Not clamped.
double StepValue(double dValue, int nSteps, unsigned char nKind, double dStep);

} // namespace zvspin

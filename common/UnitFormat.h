// Small stateless helpers: engineering formatting with SI prefixes, one-digit
// rounding for axis steps, and the contrast colour for text on a background.
#pragma once
#include "ZvTypes.h"
#include <QString>

// 1500 with unit "Hz" gives "1.5kHz"; a null format means "%g", a null unit none.
QString FormatEngineering(double dValue, const char* pszUnit = nullptr,
                          const char* pszFormat = nullptr);
double LeadingDigitTrunc(double dValue);
double LeadingDigitRound(double dValue);
COLORREF ContrastColor(COLORREF cr);

// The decimals an axis label needs to tell lines `step` apart: the fewest that
// write the step exactly with up to three significant digits, else two
// significant digits of it; at most five.
int StepDecimals(double step);
// value with StepDecimals(step) decimals and the unit after it ("-1.5V"); a value
// that rounds to zero is written without a sign.
QString AxisLabel(double value, double step, const char* pszUnit = nullptr);

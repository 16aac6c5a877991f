// Small stateless helpers: engineering formatting with SI prefixes, one-digit
// rounding for axis steps, and the contrast colour for text on a background.
#pragma once
#include "ZvTypes.h"
#include <QString>

// 1500 with unit "Hz" gives "1.5KHz"; a null format means "%g", a null unit none.
QString FormatEngineering(double dValue, const char* pszUnit = nullptr,
                          const char* pszFormat = nullptr);
double LeadingDigitTrunc(double dValue);
double LeadingDigitRound(double dValue);
COLORREF ContrastColor(COLORREF cr);

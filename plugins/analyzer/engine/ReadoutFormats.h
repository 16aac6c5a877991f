// The readout texts of the analysis types: the language key and the built-in
// English printf format, whose arguments are the doubles of ShowReadout in order.
#pragma once
#include <QString>

// Key "IDLNG_PARAM_AMS" etc.; null for types without a readout ("PHS", "ACF").
const char* ReadoutKey(int type);
// The English format of that key; null for types without a readout.
const char* ReadoutEnglishFormat(int type);
// How many numbers the readout of a type carries (0 to 3).
int ReadoutArgumentCount(int type);
// The readout text in the current language; empty for types without a readout.
// Uses the language table (LookupFormat), so only deliverables that link it call this.
QString FormatReadout(int type, double a, double b, double c);

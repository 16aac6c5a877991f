// The calibrations of the oscilloscope and the generator are gains in dB on
// amplitudes, 10^(dB / 20). Settings written before were applied as
// 10^(dB / 10); such a stored value is converted once (doubled, so the factor
// a user set stays the same) and the section is marked with the key
// "CalibrationRule" = 20. User-interface thread (the store is).
#pragma once
#include <QString>

constexpr int ZV_CALIBRATION_RULE = 20;

// Converts the section's stored "Calibration" when it is of the old rule,
// keeping the result within lo..hi, and marks the section. A section with no
// stored value is left as it is. Returns true when a value was converted.
bool MigrateCalibrationRule(const QString& section, double lo, double hi);
// Marks the section as of the amplitude rule; whoever writes "Calibration"
// writes this too, so a section without a stored value stays untouched.
void MarkCalibrationRule(const QString& section);

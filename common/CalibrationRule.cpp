/*
 * Converts a profile section's "Calibration" value once from the old power rule to the amplitude
 * rule. The check for the marker comes first, so calls after the section is marked return false
 * and change nothing. Example: an old 3 dB becomes 6 dB, clamped to lo..hi.
 */
#include "CalibrationRule.h"

#include "ProfileApp.h"

#include <algorithm>
#include <cmath>

bool MigrateCalibrationRule(const QString& section, double lo, double hi)
{
    CProfileApp* owner = ProfileOwner();
    if (!owner)
        return false;
    const QString rule = QStringLiteral("CalibrationRule"), key = QStringLiteral("Calibration");
    if (owner->GetProfileInt(section, rule, 0) == ZV_CALIBRATION_RULE)
        return false;
    if (owner->GetProfileString(section, key, QString()).isEmpty())
        return false;
    bool converted = false;
    const double old = ReadProfileDouble(section, key, 0.0);
    // A zero or non-finite value is not converted, yet the section is still marked below.
    if (std::isfinite(old) && old != 0.0) {
        WriteProfileDouble(section, key, std::clamp(2.0 * old, lo, hi));
        converted = true;
    }
    owner->WriteProfileInt(section, rule, ZV_CALIBRATION_RULE);
    return converted;
}

void MarkCalibrationRule(const QString& section)
{
    if (CProfileApp* owner = ProfileOwner())
        owner->WriteProfileInt(section, QStringLiteral("CalibrationRule"), ZV_CALIBRATION_RULE);
}

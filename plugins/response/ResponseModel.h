// What the response instrument's page and panel share: the settings, the
// result on show and the state of the measurement. Owned by the plug-in;
// user-interface thread only.
#pragma once
#include "ResponseSettings.h"

#include <QString>

#include <optional>

struct stResponseModel {
    stResponseSettings settings;
    std::optional<stResponseResult> result;   // stays until the next measurement succeeds
    bool bMeasuring = false;
    double dProgress = 0.0;
    QString strProblem;                       // the last failure, shown until the next Measure
};

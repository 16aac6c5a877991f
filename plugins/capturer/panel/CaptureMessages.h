// What the user is told when capture does not start or the device is lost: one
// text per cause, looked up in the capturer's language section when shown.
#pragma once
#include "WaveIn.h"

#include <QString>

// The language-table key of the text for a failed start with this result.
QString StartFailureKey(MMRESULT nResult);
// The text itself, in the current language; an unknown result names its code.
QString StartFailureText(MMRESULT nResult);
// The text for a device that stopped delivering while capture ran.
QString DeviceLostText();

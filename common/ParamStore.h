// Masked reads and writes of the generator and display records (kinds 2 and 3)
// through the profile owner; the host and the generator share them. Reading
// takes each selected key with the record's current value as the default, so a
// missing key leaves the value as it was; writing stores exactly the selected
// keys. Integers, colours and small values are profile integers, doubles "%f"
// text. User-interface thread only.
#pragma once
#include "ParamMessages.h"

// Channel 0 handles the channel-independent keys and those ending in 1, channel 1
// those ending in 2, any other channel only the channel-independent keys.
void ReadGeneratorPara(stGeneratorPara& para, int channel);
void WriteGeneratorPara(const stGeneratorPara& para, int channel);
void ReadShowPara(stShowPara& para);
void WriteShowPara(const stShowPara& para);

// SPDX-License-Identifier: GPL-3.0-or-later
// A library that can be told to keep itself loaded, as a plug-in does before it
// leaves a thread running its code.
#include "KeepLoaded.h"

namespace {
const char kHere = 0;
}

extern "C" __attribute__((visibility("default"))) void ZvKeepMe()
{
    KeepLibraryLoaded(&kHere);
}

// The process's hold on PortAudio, shared by the wave input and the device list:
// one lock around every library call that opens, closes or enumerates, and a
// count of users so that the library starts once and ends with the last user.
#pragma once
#include <portaudio.h>

#include <mutex>

std::mutex& PaMutex();
// Both with PaMutex held.
PaError AcquirePaLocked();
void ReleasePaLocked();

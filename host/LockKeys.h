// The states of the lock keys (Caps Lock, Num Lock, Scroll Lock) for the
// status bar's indicators.
#pragma once

// Fills on[0..2] with the Caps, Num and Scroll Lock states and returns true,
// or returns false and leaves them alone where the platform cannot tell.
bool ReadLockKeys(bool on[3]);

// The seventeen analysis windows. Each table holds gain times the window value
// and is cached per window for the last N it was built for. The tables are
// process-wide and used only by the display's worker thread (and by tools and
// tests on their own single thread); nothing here takes a lock.
#pragma once

constexpr int ZV_WINDOW_COUNT = 17;
constexpr int ZV_WINDOW_HAMMING = 8;
constexpr int ZV_WINDOW_RECTWIN = 14;

// Multiplies samples[i] by entry i of window `code` for i < N, building the
// table first when it was built for another N. "RectWin" and codes above 16
// leave the samples alone, as does N below 2. Throws std::bad_alloc when a
// table cannot be allocated; the window then holds no table.
void ApplyWindow(double* samples, int N, int code);

// The cached table of window `code` for N entries (built if needed); null for
// "RectWin", codes out of range and N below 2. Valid until the next call that
// rebuilds or releases that window's table.
const double* WindowTable(int code, int N);

// The mean of the table of `code` for N entries (1 for "RectWin", codes out of
// range and N below 2), worked out without the cache: any thread.
double WindowMean(int code, int N);

// The N the cached table of `code` was built for, -1 when it has none.
int WindowTableSize(int code);

// Frees every cached table.
void ReleaseWindowTables();

// "BartHannWin" ... "TukeyWin"; null for codes out of range.
const char* WindowName(int code);
// The code of a window name, -1 when there is none.
int WindowFromName(const char* name);
// The gain factor of a window; 1 for "RectWin" (no gain is applied).
double WindowGain(int code);

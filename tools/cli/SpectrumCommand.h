// `corvanta-cli spectrum` and `corvanta-cli window`: the analyzer's engine on a
// WAV file and the window tables, from the command line.
#pragma once
#include "SpectrumMeasure.h"

// Takes the command's own argument vector and returns an int that serves as the command's result.
int RunSpectrumCommand(int argc, char** argv);
int RunWindowCommand(int argc, char** argv);

// The window names that both usage texts list after NAME, separated by '|' like the other
// alternatives in the usage lines.
#define ZV_WINDOW_NAMES                                                                        \
    "BartHannWin|Bartlett|Blackman|BlackmanHarris|BlackmanNuttall|BohmanWin|FlatTopWin|"       \
    "GaussWin|Hamming|Hann|Kaiser1|Kaiser2|NuttallWin|ParzenWin|RectWin|Triang|TukeyWin"
// Built by joining string literals, so ZV_MEASURE_USAGE from SpectrumMeasure.h (the reason that
// header is included here) appears as a second usage line under the first. The trailing prose
// explains the defaults of --measure.
#define ZV_SPECTRUM_USAGE                                                                      \
    "spectrum [--type AMS|PHS|ACF|CCF|CHF|GAP|IPR] [--window NAME] [--point N] "               \
    "[--coordinate 0-3] [--start SECONDS] [--unit native|dbfs] [--csv OUT.csv] "               \
    "[--png OUT.png [--size WxH] [--xzoom X] [--yzoom Y]] IN.wav\n"                           \
    "       corvanta-cli " ZV_MEASURE_USAGE "\n"                                              \
    "      NAME: " ZV_WINDOW_NAMES "\n"                                                       \
    "      --measure prints f0, level, THD, THD+N, SINAD, SNR, ENOB and the noise per channel, "  \
    "with the blocks used and skipped; by default over the steady part of the whole file (a "  \
    "power average of its blocks), --start and --blocks choose the blocks. --average complex:N " \
    "turns each block's tone to the first block's phase before averaging the blocks as "       \
    "vectors: a steady tone keeps its level and only the noise averages down"
// The window command takes one window name from the list and a table length N.
#define ZV_WINDOW_USAGE "window NAME N\n      NAME: " ZV_WINDOW_NAMES

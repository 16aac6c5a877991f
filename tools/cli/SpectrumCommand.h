// `corvanta-cli spectrum` and `corvanta-cli window`: the analyzer's engine on a
// WAV file and the window tables, from the command line.
#pragma once

int RunSpectrumCommand(int argc, char** argv);
int RunWindowCommand(int argc, char** argv);

#define ZV_WINDOW_NAMES                                                                        \
    "BartHannWin|Bartlett|Blackman|BlackmanHarris|BlackmanNuttall|BohmanWin|FlatTopWin|"       \
    "GaussWin|Hamming|Hann|Kaiser1|Kaiser2|NuttallWin|ParzenWin|RectWin|Triang|TukeyWin"
#define ZV_SPECTRUM_USAGE                                                                      \
    "spectrum [--type AMS|PHS|ACF|CCF|CHF|GAP|IPR] [--window NAME] [--point N] "               \
    "[--coordinate 0-3] [--start SECONDS] [--unit native|dbfs] [--csv OUT.csv] "               \
    "[--png OUT.png [--size WxH] [--xzoom X] [--yzoom Y]] IN.wav\n"                           \
    "      NAME: " ZV_WINDOW_NAMES
#define ZV_WINDOW_USAGE "window NAME N\n      NAME: " ZV_WINDOW_NAMES

// `corvanta-cli spectrogram`: the spectrogram of a whole WAV file as a PNG.
#pragma once

// Parses from argv[1] on, so argv[0] may hold the command word; returns 2 for option errors, 1 for
// file, data or output problems and 0 on success.
int RunSpectrogramCommand(int argc, char** argv);

// Appended after "usage: corvanta-cli " by the spectrogram command's Fail when an option is
// refused.
#define ZV_SPECTROGRAM_USAGE                                                                   \
    "spectrogram --png OUT.png [--size WxH] [--channel A|B] [--point N] [--overlap PCT] "      \
    "[--window NAME] [--range LO,HI] [--map NAME] [--log-frequency] [--bare] IN.wav\n"         \
    "      N: 256 ... 65536 (a power of two, default 2048); PCT: 0|50|75|87.5 (default 75);\n" \
    "      NAME: a window of `corvanta-cli window` (default Hann); LO,HI: dB (default: the\n"  \
    "      loudest level rounded up to 5 dB, and 100 dB below); map: "                        \
    "inferno|viridis|gray|rainbow|cividis;\n"                                                  \
    "      --bare: the plot only, column x at time (x + 0.5) / W x the file's length"

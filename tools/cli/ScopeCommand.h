// `corvanta-cli scope`: one 0.1 s frame of a WAV file through the oscilloscope's
// calibration, mix, trigger and drawing, with the readouts on standard output and
// the composed display optionally as a PNG picture.
#pragma once

int RunScopeCommand(int argc, char** argv);

#define ZV_SCOPE_USAGE                                                                         \
    "scope [--start SECONDS] [--mix 0-4] [--trigger-channel 0-2] [--trigger-mode 0-3] "         \
    "[--edge 0-4] [--level L] [--delay D] [--zoom Z] [--amplify A0,A1] [--offset O0,O1] "       \
    "[--draw-type T0,T1] [--fluor F] [--calibration DB] [--size WxH] [--png OUT.png] IN.wav\n"  \
    "      mix: 0 A & B, 1 A + B, 2 A - B, 3 A * B, 4 Lissajous; trigger mode: 0 free run,\n"       \
    "      1 normal, 2 single, 3 auto; edge: 0 rise, 1 fall, 2 either, 3 step, 4 step of either sign;\n"\
    "      level: -0.5..0.5 of full scale; delay: -10000..10000 samples; draw type: bits\n"     \
    "      1 points, 2 lines, 4 band-limited curve"

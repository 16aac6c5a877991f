/*
 * Declares the response command's runner and the usage text describing its arguments.
 */
#pragma once

inline constexpr const char* ZV_RESPONSE_USAGE =
    "response --sweep SWEEP.wav [--reference sweep|A] [--channel A|B] [--smoothing N] [--csv OUT.csv] "
    "[--ir OUT.wav] REC.wav";

int RunResponseCommand(int argc, char** argv);

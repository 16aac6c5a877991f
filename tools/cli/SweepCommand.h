/*
 * Declares the sweep command's usage line and the function that runs it.
 */
#pragma once

inline constexpr const char* ZV_SWEEP_USAGE =
    "sweep --from F1 --to F2 --seconds T [--rate R] [--level DBFS] [--bits 16|24|32f] [--channels 1|2] OUT.wav";

int RunSweepCommand(int argc, char** argv);

// `corvanta-cli generate`: the signal generator's engine writing a WAV file.
#pragma once

int RunGenerateCommand(int argc, char** argv);

#define ZV_GENERATE_USAGE                                                                      \
    "generate --type T[,T2] --frequency F[,F2] [--amplitude A[,A2]] [--duty D[,D2]] "          \
    "[--phase P[,P2]] [--rate R] [--bits 8|16|24] [--channels 1|2] --seconds S OUT.wav"

// The wisdom file's format and its safe reading and writing, shared by the
// engine (FftPlans.cpp) and the planner helper program that measures the large
// sizes in a process of its own (FftWisdomHelper.cpp). No Qt here: the helper
// links FFTW alone.
//
// The file: three lines of header (our mark, FFTW's version, the processor),
// then FFTW's own wisdom text. A file is replaced only through a temporary file
// beside it and a rename, under an advisory lock (the file's name plus
// ".lock"), and whoever writes first merges what the file already holds, so
// that the workbench, the command-line tool and the helper never drop each
// other's plans.
//
// The caller serialises FFTW's planner around every function that imports or
// exports wisdom (the engine's plan lock; the helper has one thread).
#pragma once
#include "FftPlans.h"

#include <fftw3.h>

#include <cstddef>
#include <string>

namespace zvfft {

enum Kind { kReal = 0, kComplex = 1, kKinds = 2 };

// The name of the helper program, looked for beside the module that carries
// the engine (a plug-in or the command-line tool) and beside the executable.
constexpr const char* kHelperName = "corvanta-fft-planner";

// The header this build writes on this processor.
std::string WisdomHeader();

// Reads path: the state (None when there is no file, Loaded when it is ours
// and from this FFTW and processor, Foreign or Damaged otherwise) and, when
// Loaded, FFTW's text in *body. Loaded here means only that the header fits;
// ImportWisdom tells whether FFTW accepts the text.
EFftWisdom ReadWisdomFile(const std::string& path, const std::string& header, std::string* body);

// Adds FFTW's text to the wisdom in memory. On a refusal the wisdom in memory
// is as it was before the call (nothing half-read stays). Returns whether FFTW
// accepted the text.
bool ImportWisdom(const std::string& body);

// Writes the wisdom in memory, merged with what the file holds (when that is
// good wisdom of this header), atomically to path. Returns whether the file was
// replaced.
bool WriteWisdomMerged(const std::string& path, const std::string& header);

// A plan of the engine's shape: out of place on FFTW-aligned arrays, real input
// (n doubles in, n/2 + 1 complex out) or complex input (n complex in and out,
// forward sign). The arrays are overwritten when flags measure.
fftw_plan MakePlan(Kind kind, std::size_t n, double* in, double* out, unsigned flags);
// The doubles each array of a plan needs.
std::size_t InputDoubles(Kind kind, std::size_t n);
std::size_t OutputDoubles(Kind kind, std::size_t n);

// The helper's argument of one job ("r65536", "c131072") and back.
std::string JobArgument(Kind kind, std::size_t n);
bool ParseJobArgument(const char* text, Kind* kind, std::size_t* n);

} // namespace zvfft

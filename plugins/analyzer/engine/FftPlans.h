// The plans behind the transform, and the wisdom file that keeps them.
//
// One plan per size and kind (real input, complex input) is made once per
// process and shared by every thread; FFTW's planner runs under one lock, its
// plans are executed with the new-array interface from any thread.
//
// A size met for the first time gets a plan from the loaded wisdom at once if
// the wisdom knows it. Otherwise a quick FFTW_ESTIMATE plan serves at once and
// the planner thread (a low-priority background thread) has the size measured
// with FFTW_MEASURE. Up to 65536 points it measures in this process, within a
// time limit of 2 s (FFTW's planner is one per process, and a caller that needs
// a new size meanwhile waits for it), and the measured plan replaces the quick
// one; when the limit cut the measuring short (FFTW then keeps no wisdom of
// it), the helper below measures the size again without one. Above 65536
// points, measuring takes seconds to minutes, so the helper program
// corvanta-fft-planner (beside the plug-in or the executable) measures the size
// in a process of its own, without a time limit, and writes it to the wisdom
// file; this process goes on with the quick plan meanwhile, and once the helper
// is done takes the measured plan from the file, in place of the quick one when
// it runs faster. A helper that fails or is killed leaves the file as it was
// and the quick plan in use; the size is measured again at the next start.
// Without the helper (or without a wisdom file) the planner thread measures the
// large sizes itself within 3 s; FFTW keeps no wisdom of a plan whose measuring
// hit the limit. Measuring never happens on a caller's thread: the window
// thread, the frame thread and the analysis workers wait at most for a quick
// plan, or for the planner thread to end the measuring of one small size.
//
// Wisdom lives in the workbench's cache folder (QStandardPaths::CacheLocation of
// the workbench; the command-line tool uses the same file), is read before the
// first plan and written after the planner thread or the helper has measured,
// each write merged with what the file holds and made through a temporary file
// and a rename. A file from another FFTW or another processor, or one that is
// damaged, is ignored (and replaced at the next write).
#pragma once
#include <cstddef>
#include <string>

// Where the wisdom is read and written; call before the first transform (tests
// and tools). An empty path keeps no wisdom.
void FftSetWisdomFile(const std::string& path);
// The wisdom file in use (the default one until FftSetWisdomFile is called).
std::string FftWisdomFile();

// The helper program that measures the large sizes; call before the first
// transform (tests and tools). An empty path has the planner thread measure
// them itself.
void FftSetPlannerHelper(const std::string& path);
// The helper in use (the one found beside the plug-in or the executable until
// FftSetPlannerHelper is called; empty when there is none).
std::string FftPlannerHelper();
// Waits until the helper measures (returns its process id) or the planner
// thread has nothing left to do (returns 0).
int FftWaitForPlannerChild();

enum class EFftWisdom {
    NotRead,   // no plan has been asked for yet
    None,      // no file (or no path)
    Loaded,    // read and used
    Foreign,   // written by another FFTW or on another processor: ignored
    Damaged,   // unreadable as wisdom: ignored
};
EFftWisdom FftWisdomState();

// How the plans of this process came about.
struct CFftPlanCounts {
    unsigned long fromWisdom = 0;   // measured plans found in the wisdom
    unsigned long estimated = 0;    // quick plans made for a caller
    unsigned long measured = 0;     // plans measured (planner thread or helper)
    unsigned long replaced = 0;     // quick plans replaced by measured ones
    unsigned long wisdomWrites = 0; // wisdom files written (by this process)
    unsigned long childRuns = 0;    // helper programs started
    unsigned long childFailures = 0;// helpers that failed, were killed or did not start
};
CFftPlanCounts FftPlanCounts();

// Waits until the planner thread has nothing left to measure or write.
void FftWaitForPlanner();

// Forgets every plan and all wisdom in memory, as a fresh process would start,
// and reads the wisdom file again at the next plan. No transform may run during
// the call (benchmarks and tests only).
void FftForgetPlans();

// Runs the shared plan of n points (a power of two of at least 2) on arrays
// allocated with fftw_malloc (the new-array interface needs FFTW's alignment).
// Real: n doubles in, n/2 + 1 interleaved complex values out, FFTW's sign
// e^(-2 pi i k n / N). Complex: n interleaved complex values in and out, the
// same sign. Throws std::bad_alloc when no plan can be made.
void FftExecuteReal(std::size_t n, double* in, double* outComplex);
void FftExecuteComplex(std::size_t n, double* inComplex, double* outComplex);

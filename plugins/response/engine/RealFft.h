// Real transforms of any length through FFTW, for the response engine's long
// deconvolutions. Plans are made with FFTW_ESTIMATE under a lock (FFTW's
// planner is shared by every library of the process and is not reentrant);
// executing them is safe on any thread. The transforms work on the caller's
// vectors, so a long measurement allocates each buffer once.
#pragma once
#include <complex>
#include <cstddef>
#include <vector>

// The smallest even length >= n whose only prime factors are 2, 3, 5 and 7 (fast in FFTW).
std::size_t FftFriendlyLength(std::size_t n);

// Bins 0..N/2 of the N points of `signal` (N = signal.size(), even) into
// `spectrum`, resized to N/2 + 1. The signal is left as it was.
void RealSpectrum(std::vector<double>& signal, std::vector<std::complex<double>>& spectrum);
// The N real points of bins 0..N/2, divided by N (the round trip returns the
// input), into `signal`, resized to N. The spectrum is overwritten.
void RealSignal(std::vector<std::complex<double>>& spectrum, std::size_t N, std::vector<double>& signal);

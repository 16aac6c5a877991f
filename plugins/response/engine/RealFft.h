// Real transforms of any length through FFTW, for the response engine's long
// deconvolutions. Plans are made with FFTW_ESTIMATE under a lock (FFTW's
// planner is shared by every library of the process and is not reentrant);
// executing them is safe on any thread.
#pragma once
#include <complex>
#include <cstddef>
#include <vector>

// The smallest length >= n whose only prime factors are 2, 3, 5 and 7 (fast in FFTW).
std::size_t FftFriendlyLength(std::size_t n);

// Spectrum bins 0..N/2 of x zero-padded (or cut) to N points; N even.
std::vector<std::complex<double>> RealSpectrum(const double* x, std::size_t count, std::size_t N);
// The N real points of a spectrum given as bins 0..N/2, divided by N (so that
// the round trip returns the input).
std::vector<double> RealSignal(const std::vector<std::complex<double>>& bins, std::size_t N);

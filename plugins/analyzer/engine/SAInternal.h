// Pieces shared by the analyses' source files.
//
// The transform work area shared by both display channels (and every analyzer
// in the process). Holding a CSAWorkArea keeps it for one analysis.
#pragma once
#include <cstddef>
#include <memory>
#include <mutex>

class CSAWorkArea {
public:
    // Takes the area with at least `doubles` values; reallocates when the size
    // differs from the last one asked for. Throws std::bad_alloc, leaving no area.
    explicit CSAWorkArea(std::size_t doubles);
    double* Data() const { return m_data; }

private:
    std::unique_lock<std::mutex> m_guard;
    double* m_data;
};

// Phase of re + i im in cycles (-0.5 to 0.5) by the quadrant rules of "PHS".
double PhaseCycles(double re, double im);

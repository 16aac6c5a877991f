// The analyzer's markers and difference traces as plain functions: which trace
// point a click means (the nearest trace, snapped to a peak within a few
// pixels), where a marker is drawn, what it reads in the display's units, the
// deltas between two markers, and the live-minus-reference series. No painting.
#pragma once
#include "SAReference.h"
#include "SpectrumPara.h"

#include <QPoint>
#include <QString>

namespace zvsa {

// Columns either side of a click within which a peak takes the marker.
constexpr int kSnapColumns = 5;

struct stMarker {
    bool placed = false;
    int trace = -1;    // index into the trace set
    int index = 0;     // the series position
};

// The marker a click at (cx, cy) of a display of width x height places: on the
// trace whose drawn row in that column is nearest cy; at the column's own
// position, or at the highest local maximum of that trace within kSnapColumns
// columns (the largest value in that column's span). Not placed when the click
// misses the plot or no trace has a value near it.
stMarker PickMarker(const stSATraceSet& set, const stSpectrumPara& para, int width, int height,
                    int cx, int cy);

// The x (Hz or seconds) and the value of a marker in the display's units:
// "AMS" in dB (20 log10 of the amplitude, on either scale), "PHS" in degrees,
// the rest as plotted. Not a number for a marker not placed or off its trace.
double MarkerX(const stSATraceSet& set, const stMarker& m);
double MarkerValue(const stSATraceSet& set, const stMarker& m);
// The pixel a marker is drawn at (as its trace's point is drawn).
QPoint MarkerPixel(const stSATraceSet& set, const stSpectrumPara& para, int width, int height,
                   const stMarker& m);

// The readout: "M1 1.000kHz -6.02dB", and for two markers the deltas
// "Δ 1.000kHz -14.0dB" (Δx = x2 - x1, Δvalue = value2 - value1).
QString MarkerText(const stSATraceSet& set, int number, const stMarker& m);
QString DeltaText(const stSATraceSet& set, const stMarker& m1, const stMarker& m2);

// The live "AMS" traces minus a reference, in dB, plotted on the level scale
// so that its labels read the difference (0 dB: unchanged). Empty when the
// types are not both "AMS" (refused: the caller says so).
stSATraceSet DifferenceTraces(const stSATraceSet& live, const stSAReference& ref);

} // namespace zvsa

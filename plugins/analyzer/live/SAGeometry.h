// The spectrum display's geometry as plain functions: where a series value
// lands in pixels, and which grid lines and labels the axes carry. No painting;
// the renderer draws what these return, tests check them directly.
//
// For a client area W x H the plot is PW = W - 60 wide and PH = H - 28 high, its
// left edge at x = 30 and its top at y = 12. While the amplitude spectrum shows
// its distortion and noise figures, a band of two text lines between the
// readout strip and the plot carries them: the plot then starts that much lower
// and is that much less high, so the figures never cover a trace.
#pragma once
#include "SAOutput.h"
#include "SpectrumPara.h"

#include <QRect>
#include <QString>
#include <vector>

namespace zvsa {

constexpr int kPlotLeft = 30;
constexpr int kPlotTop = 12;
constexpr int kStripHeight = 12;
constexpr int kFiguresLine = 12;   // pixels per channel's line of figures
inline int PlotWidth(int w) { return w - 60; }
// The band of the figures' lines: two lines while "AMS" shows figures, else none.
int FiguresBand(const stSpectrumPara& para);
inline int PlotTop(const stSpectrumPara& para) { return kPlotTop + FiguresBand(para); }
inline int PlotHeight(int h, const stSpectrumPara& para) { return h - 28 - FiguresBand(para); }
// The rectangle traces are drawn in (clipped to): the plot, its bottom grid
// line included.
QRect PlotRect(int w, int h, const stSpectrumPara& para);

// The value of one pixel column covering series positions c - b/2 .. c + b/2:
// whole samples inside count fully, the samples cut by the edges by the part they
// cover. Positions outside 0 .. n-1 are not read; a column with nothing of the
// series in it, or touching a value that is not a number, is not a number.
double PixelValue(const double* s, int n, double b, double c);

// How a column covering several series values shows them (ColumnValue).
enum ColumnRule : int {
    kColumnAverage = 0,     // PixelValue
    kColumnLargest = 1,     // the largest value (a spectrum's peaks stay peaks)
    kColumnExtreme = 2,     // the value of largest magnitude, with its sign
    kColumnStrongest = 3,   // the value of largest weight (a phase: its strongest bin)
};
// The rule of a series plotted with modeBits under the "Columns" setting:
// averaging, or largest for single-sided series and extreme for bipolar ones
// (strongest where weights come with the series).
int ColumnRuleOf(std::uint8_t columns, int modeBits, bool weighted);
// The value of the column covering positions c - b/2 .. c + b/2 by a rule.
// The average rule takes PixelValue. The others look at the values whose
// positions lie in the column (lo <= i < hi, so each value belongs to one
// column): a column narrower than one value that holds none interpolates as
// PixelValue. Not a number as PixelValue (beside the series, or a value that
// is not a number among those it looks at).
double ColumnValue(const double* s, int n, double b, double c, int rule,
                   const double* weights = nullptr);

// The vertical divisor of the plotting modes (ZV_PLOT_...).
double VerticalDivisor(int modeBits);
// The row of value v: trunc(PH / d - v * yZoom * PH) + top, computed in double and
// kept within a band around the plot before it becomes an int.
int RowOf(double v, int plotHeight, double divisor, double yZoom, int top = kPlotTop);

// The horizontal mapping of a series of count values onto PW columns.
struct ColumnMapping {
    double valuesPerPixel = 0;
    double binsPerHz = 0;
    double offset = 0;
    bool logarithmic = false;
    double logStep = 0;
    double logStart = 0;   // the decade of the left edge (a panned axis)
    // The series position the centre of column l shows.
    double Position(int l) const;
    // The series positions column l covers (its width around Position(l)).
    double Width(int l) const;
};
// pan (0 to 1): where a zoomed frequency axis starts, for frequency series
// (ZV_PLOT_LOGFREQ) only.
ColumnMapping MapColumns(int count, int plotWidth, int modeBits, std::uint32_t rate,
                         double xZoom, std::uint8_t coordinate, double pan = 0.0);

// The frequency axis of the spectra, zoomed and panned: whether it is
// logarithmic, the frequency at the left edge and at column x (of a plot
// pw wide), and the pan that puts frequency f at column x at another zoom.
bool FrequencyAxisLogarithmic(const stSpectrumPara& para);
double FrequencyAt(const stSpectrumPara& para, std::uint32_t rate, int plotWidth, double column);
double PanFor(const stSpectrumPara& para, std::uint32_t rate, int plotWidth, double zoom,
              double column, double frequency);

// How a series of count values with modeBits is drawn into a plot of pw x ph:
// the column mapping, the column rule and the vertical scale (the dBFS level
// axis of "AMS" takes its top and range from the settings, the others the
// vertical zoom).
struct SeriesDrawing {
    ColumnMapping map;
    int rule = kColumnAverage;
    int ph = 0;
    int top = kPlotTop;
    double divisor = 1;
    double yZoom = 1;
    double Value(const double* s, int n, int l, const double* weights = nullptr) const;
    int Row(double v) const { return RowOf(v, ph, divisor, yZoom, top); }
};
SeriesDrawing DrawingOf(const stSpectrumPara& para, std::uint32_t rate, int count, int pw, int ph,
                        int modeBits, bool weighted = false);
// The divisor and zoom of RowOf for a series plotted with modeBits.
void VerticalScale(const stSpectrumPara& para, int modeBits, double& divisor, double& yZoom);

// "Nice" value: x rounded to one significant digit, keeping the sign.
double NiceValue(double x);
// The smallest step of 1, 2 or 5 times a power of ten that is at least a
// positive x; 0 for anything else.
double RoundStep(double x);

struct AxisLine {
    int x = 0;
    QString label;   // empty: a line without a label
};
// The vertical grid lines of the horizontal axis and their labels, by "SType":
// the time axis for "ACF", "CCF" and "IPR" (spanning the lags the trace shows:
// 2 x N samples centred on 0 for the correlations, the first N / 2 samples for
// the impulse response, where N is the block actually analysed, blockPoints, or
// "Point" while none has been), the logarithmic or linear frequency axis for the
// spectra, none for other codes.
std::vector<AxisLine> HorizontalAxis(const stSpectrumPara& para, std::uint32_t rate,
                                     int plotWidth, std::int32_t blockPoints = 0);

struct RowLabel {
    int y = 0;          // the grid line's row
    QString left;       // in "crLine1"
    QString right;      // in "crLine2" ("GAP" only), else empty
};
// The 21 horizontal grid lines and their labels: the value a trace has on each
// line, whichever channels are shown, with as many decimals as the step between
// lines needs (at most five).
std::vector<RowLabel> VerticalAxis(const stSpectrumPara& para, int plotHeight);


} // namespace zvsa

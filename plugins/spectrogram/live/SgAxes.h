// Where the spectrogram's panes, axes and colour bar go, which ticks and labels
// the axes carry, and the drawing of all of it around the picture. The labels
// use the workbench's engineering style ("1kHz", "-2s", "-40dB").
#pragma once
#include "SgPicture.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

namespace zvsg {

// For a client area of the given size: the plot of each pane (one or two
// stacked), the colour bar beside them and the readout strip above.
struct Layout {
    std::vector<QRect> panes;
    QRect bar;
    QRect readout;
};
constexpr int kLeftMargin = 58;
constexpr int kRightMargin = 70;
constexpr int kTopMargin = 18;
constexpr int kBottomMargin = 20;
constexpr int kPaneGap = 10;
Layout MakeLayout(QSize size, int panes);

// 1, 2 or 5 times a power of ten, the smallest of them not below `rough`.
double NiceStep(double rough);

struct Tick {
    int pos = 0;       // row (frequency, level) or column (time) inside the pane
    QString label;     // empty: a tick without a label
};
// Frequency ticks of a pane `rows` high: on the linear axis every step (at least
// ~36 pixels apart) from 0 Hz to rate / 2; on the logarithmic axis at 1, 2 and 5
// of every decade (ticks without labels at the other digits).
std::vector<Tick> FrequencyTicks(int rows, double rate, bool logarithmic);
// Time ticks of a pane `columns` wide showing `span` seconds, at least ~70
// pixels apart: 0 s at the right edge and earlier times to the left (a live
// picture), or with fromStart 0 s at the left edge (a whole file).
std::vector<Tick> TimeTicks(int columns, double span, bool fromStart = false);
// Level ticks of a colour bar `rows` high from `low` (bottom) to `high` (top).
std::vector<Tick> LevelTicks(int rows, double low, double high);

struct Decor {
    double rate = 44100;
    double span = 10;
    bool fromStart = false;   // time axis of a whole file
    bool logarithmic = false;
    QStringList paneNames;   // "A", "B"
    QString readout;         // the crosshair's text, or empty
    QPoint crosshair{-1, -1};   // in client coordinates; outside the panes: none
};
// Paints the whole client area: background, the panes of the picture, axes,
// colour bar, readout and crosshair.
void DrawAll(QPainter& p, QSize size, const CSgPicture& picture, const Decor& decor);

} // namespace zvsg

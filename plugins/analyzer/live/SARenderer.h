// The spectrum display's layers and drawing, without a window: the background
// layer (grid and labels), one trace layer per display channel and the readout
// strip, composed in that order. The analyzer's display and the command-line
// tool's picture both draw through it.
//
// Threads. The worker draws each analysis into layers of its own (the output
// seam below, between BeginAnalysis and Publish) and hands them over under a
// short lock; composing takes only that lock, so a paint never waits for an
// analysis. The background belongs to the user-interface thread (Resize,
// DrawBackground, Compose). Colour 0 (black) is the trace layers' transparent
// colour: a trace drawn in black does not show.
#pragma once
#include "SAOutput.h"
#include "SAMarkers.h"
#include "SAReference.h"
#include "SpectrumPara.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <mutex>

class QColor;
class QPainter;

class CSARenderer : public CSAOutput {
public:
    CSARenderer();

    // User-interface thread: new client size; every layer is made again, empty.
    // Sizes are logical pixels; the layers hold dpr device pixels per logical one
    // (sharp on a HiDPI screen) and are drawn in logical coordinates.
    void Resize(int width, int height, COLORREF background, qreal dpr = 1.0);
    QSize Size() const;
    qreal DevicePixelRatio() const;
    // The ratio Resize uses for a screen's: 1 for none, else within 0.5 to 4
    // (a layer's memory grows with its square).
    static qreal UsableRatio(qreal dpr);
    // User-interface thread: redraws the background layer. blockPoints: the block
    // the traces were analysed from (the time axes span it), 0 for "Point".
    void DrawBackground(const stSpectrumPara& para, std::uint32_t rate, std::int32_t blockPoints);
    // User-interface thread: empties the shown layer of a channel (for channel 0
    // also the readout strip, in the background colour).
    void ClearShown(int channel, COLORREF background);
    // Draws background, the visible channels' traces and the readout strip.
    // channel1Visible: display channel 1 is shown at all.
    void Compose(QPainter& painter, bool channel1Visible);
    QImage Background() const { return m_background; }

    // Worker: starts an analysis drawn with para (which must stay alive until
    // Publish) at the frame's rate; makes the worker's layers the size of the
    // display when it changed.
    void BeginAnalysis(const stSpectrumPara* para, std::uint32_t rate, int channels);
    // Worker: hands the drawn layers over. Layers drawn for a size the display no
    // longer has are dropped. Returns true when something was handed over.
    bool Publish();

    // The output seam (worker, between BeginAnalysis and Publish).
    void ClearLayer(int channel) override;
    void PlotSeries(int channel, const double* series, int count, int modeBits,
                    int colourIndex) override;
    void PlotWeighted(int channel, const double* series, const double* weights, int count,
                      int modeBits, int colourIndex) override;
    void ShowReadout(int channel, int type, double a, double b, double c) override;
    // Averaging, holds and figures (SAFigures.cpp).
    void PlotHold(int channel, const double* series, int count, int modeBits, int colourIndex,
                  bool minimum) override;
    void ShowFigures(int channel, const stMeasureResult* figures) override;

    // Draws a series into an image of the display's size in the plot's
    // coordinates (the traces, the references); each column shows the values it
    // covers by the "Columns" rule (weights: a phase's magnitudes).
    static void DrawSeries(QImage& layer, const stSpectrumPara& para, std::uint32_t rate,
                           const double* series, int count, int modeBits, const QColor& colour,
                           const double* weights = nullptr);

    // User-interface thread, after DrawBackground: the references drawn dimmed
    // into the background layer, fitted to the shown type's axis (SAReferenceDraw.cpp).
    // Returns how many were refused for another type; otherUnit (when given)
    // counts those refused because their unit cannot be converted.
    int DrawReferences(const stSpectrumPara& para, std::uint32_t rate, std::int32_t blockPoints,
                       const std::vector<stSAReference>& refs, bool channel1Visible,
                       int* otherUnit = nullptr);
    // User-interface thread: the layer over the traces (SAMarkerDraw.cpp): the
    // difference traces when given (they then replace the live traces), the
    // placed markers on markerSet's traces and their readout. Empty: nothing.
    void DrawOverlay(const stSpectrumPara& para, const stSATraceSet* difference,
                     const stSATraceSet& markerSet, const zvsa::stMarker markers[2]);
    void ClearOverlay();
    bool LiveHidden() const { return m_liveHidden; }
    QImage Overlay() const { return m_overlay; }
    // The count of values a type plots for a block of points.
    static int SeriesCount(int type, std::int32_t points);

    // Copies of the shown layers (tests).
    QImage ShownLayer(int channel) const;
    QImage ShownStrip() const;
    // The figures' lines under the readout strip (tests); null when none shows.
    QImage ShownFigures() const;
    // The text of a channel's figures line in the current language.
    static QString FiguresText(int channel, const stMeasureResult& figures, int weighting);

private:
    // Pixel sizes of the fonts: about 8 and 6.8 points at 96 dots per inch; the
    // readout's size keeps its descenders inside the 12-pixel strip.
    static constexpr int kReadoutFontPixels = 10;
    static constexpr int kLabelFontPixels = 9;
    static constexpr int kSmallestLabelPixels = 6;

    mutable std::mutex m_shownLock;   // guards the shown layers, strip and size
    int m_width = 0;
    int m_height = 0;
    qreal m_dpr = 1.0;
    QImage m_shown[2];
    QImage m_shownStrip;
    int m_shownChannels = 2;

    QImage m_background;   // user-interface thread only
    QImage m_overlay;      // user-interface thread only; null: none
    bool m_liveHidden = false;

    // The worker's side.
    const stSpectrumPara* m_para = nullptr;
    std::uint32_t m_rate = 44100;
    int m_channels = 2;
    QImage m_work[2];
    QImage m_workStrip;
    bool m_dirty[2] = {false, false};
    bool m_stripDirty = false;

    // The figures' lines: one row per channel, kept between updates (they change
    // at most a few times a second). Null while no channel shows figures.
    void DrawFiguresRow(int channel, const stMeasureResult* figures);
    QImage m_workFigures;
    QImage m_shownFigures;          // guarded by m_shownLock
    bool m_figuresOn[2] = {false, false};
    bool m_figuresDirty = false;
};

// The line colour of an index: "crLine1" for 0, "crLine2" for 1.
COLORREF LineColour(const stSpectrumPara& para, int index);

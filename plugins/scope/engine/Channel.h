// CChannel: one input channel of the oscilloscope. It finds its draw window in a
// frame (the software trigger) and draws its trace layer and readout.
//
// Threads: FindTrigger and Draw run on the display's worker (or synchronously in
// the command-line tool) under the display's frame lock; Draw takes the channel's
// own lock. The user-interface thread reads and writes para and reads the layer
// under the same lock. The draw window is a byte offset into the frame's samples,
// so a window that would leave the frame is caught before any sample is read.
#pragma once
#include "ScopeRecords.h"
#include "ScopeSignal.h"

#include <QColor>
#include <QImage>
#include <cstdint>
#include <mutex>
#include <vector>

// Everything a channel reads about the frame and the display while it draws,
// taken once per frame.
struct stDrawContext {
    const char* data = nullptr;      // the frame's samples
    std::uint32_t bytes = 0;         // recorded bytes
    stFrameShape shape;
    stShowPara show;
    stTriggerPara trig;
    int width = 0;                   // layer size
    int height = 0;
    stChannelPara partner{1};        // channel B's settings, for the X-Y plot
    bool replay = false;             // redrawing a kept "Single" capture: the latch is passed
};

// The readout of one drawn channel: the window it covers (counted in sample
// frames from the frame's start) and its numbers in normalised units.
struct stReadout {
    bool valid = false;
    std::int64_t start = 0;
    std::int64_t count = 0;
    double max = 0, min = 0, mean = 0, rms = 0;
};

// Plot geometry shared by the trace layers and the grid.
namespace ScopeGeometry {
constexpr int Left = 36, Top = 12, Bottom = 16, StripHeight = 12;
inline int PlotWidth(int w, bool lissajous) { return lissajous ? w - 36 : w - 72; }
inline int PlotHeight(int h) { return h - 28; }
// A pixel coordinate from a double: truncated toward zero, NaN as 0, and held
// within a range that painting handles.
int ToPixel(double v);
}

inline QColor ToQColor(COLORREF c)
{
    return QColor(int(ZvGetR(c)), int(ZvGetG(c)), int(ZvGetB(c)));
}

class CChannel {
public:
    explicit CChannel(int index);

    int Index() const { return m_index; }

    // Sets fullScale, drawStart and drawCount for this frame. dataOffset is the
    // byte offset of this channel's first sample, or -1 when the window is given
    // through pStart and pCount. Window: a margin of 30 samples on each side, the
    // delay, and in "Normal" and "Single" the first sample that meets the edge;
    // drawing starts 29 samples after drawStart. Returns whether there is a window.
    bool FindTrigger(const stDrawContext& ctx, std::int64_t dataOffset, std::int64_t* pStart,
                     std::int64_t* pCount);

    // Draws this frame's trace into the layer and, when it draws, its readout into
    // the strip. Returns whether the layer was drawn.
    bool Draw(const stDrawContext& ctx, std::int64_t channelOffset, QImage* pStrip);

    // Fills the layer with black (the transparent colour). Caller holds lock.
    void ClearLayer();
    // Recreates the layer at the given size, cleared. Caller holds lock.
    void ResizeLayer(int w, int h, qreal dpr = 1.0);

    // Settings and layer, guarded by lock.
    mutable std::recursive_mutex lock;
    stChannelPara para;
    QImage layer;

    // Draw window of the current frame (worker side, under the frame lock).
    double fullScale = 65536.0;
    std::int64_t drawStart = 0;   // byte offset of the first sample of the window
    std::int64_t drawCount = 0;   // samples of this channel in the window
    int singleLatched = 0;        // set by the first "Single" trigger; cleared by a re-arm
    stReadout readout;            // of the last frame this channel drew
    // The samples the trace shows, normalised, from the left edge of the plot
    // (kept under lock for the data export; empty when the channel drew nothing).
    std::vector<double> shown;
    std::uint32_t shownRate = 0;

private:
    bool Scan(const stDrawContext& ctx, std::int64_t p, std::int64_t& index) const;
    void DrawReadout(const stDrawContext& ctx, QImage* pStrip);
    void DrawTrace(const stDrawContext& ctx, const stChannelPara& cp);
    void DrawLissajous(const stDrawContext& ctx, const stChannelPara& cp);
    void KeepShown(const stDrawContext& ctx, const stChannelPara& cp);

    int m_index;
};

// The readout text of the four numbers (in mV) through the language table's
// checked format "IDLNG_PARAM_FORMAT".
QString ReadoutText(const stReadout& r);

/*
 * Per-channel drawing for the scope. FindTrigger picks a byte window in an interleaved frame using
 * the margins, the delay and a trigger scan. Draw then clears the layer, fills the readout and its
 * strip text, and paints either the time trace or the X-Y plot. Finally it keeps the shown samples
 * for export. Every read is bounded by ReadableCount so that no sample past the recorded bytes is
 * touched. The calibration gain scales the readouts, the trigger and the kept values, but never
 * the painted trace.
 */
#include "Channel.h"

#include "EnglishFormats.h"
#include "TextTable.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ScopeGeometry {
int ToPixel(double v)
{
    // Casting NaN to int is undefined, and std::clamp passes NaN through unchanged, so NaN is
    // turned into 0 first.
    if (std::isnan(v))
        return 0;
    // Far enough outside any window that a line to it leaves at the right angle.
    return static_cast<int>(std::clamp(v, -30000.0, 30000.0));
}
} // namespace ScopeGeometry

using namespace ScopeGeometry;

namespace {

// Lines as the platform's line drawing makes them: a 1-pixel line leaves out its
// end point, so a polyline draws each vertex once; wider pens have round ends.
class CTracePen {
public:
    CTracePen(QPainter& painter, COLORREF colour, int width) : m_p(painter)
    {
        QPen pen(ToQColor(colour));
        pen.setWidth(width);
        // Width 1 uses flat caps so each segment stops at its end point; wider pens use round caps
        // so their joins stay closed.
        pen.setCapStyle(width <= 1 ? Qt::FlatCap : Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        m_p.setPen(pen);
        m_p.setBrush(Qt::NoBrush);
    }
    void MoveTo(int x, int y) { m_x = x; m_y = y; }
    void LineTo(int x, int y)
    {
        // A zero-length segment is skipped, but the current point still moves. Repeated LineTo
        // calls to the same point therefore draw nothing.
        if (x != m_x || y != m_y)
            m_p.drawLine(m_x, m_y, x, y);
        m_x = x;
        m_y = y;
    }

private:
    QPainter& m_p;
    int m_x = 0, m_y = 0;
};

// A sample dot: one pixel for radius 1, otherwise a filled ellipse whose right
// and bottom edges lie one pixel inside the given corners.
void DrawDot(QPainter& p, double x, double yp, int radius)
{
    if (radius <= 1) {
        p.drawPoint(ToPixel(x), ToPixel(yp) + Top);
        return;
    }
    // Example: radius 3 at x = 100 gives l = 98 and r = 103, so the ellipse's box is 103 - 98 - 1
    // = 4 px wide.
    const int l = ToPixel(x - radius + 1), t = ToPixel(yp - radius + 1) + Top;
    const int r = ToPixel(x + radius), b = ToPixel(yp + radius) + Top;
    // With radius 2 or more the box is at least 3 px each way. Only clamping at the ToPixel limits
    // can collapse it, and then nothing is drawn.
    if (r - l < 1 || b - t < 1)
        return;
    p.drawEllipse(QRect(l, t, r - l - 1, b - t - 1));
}

double SincTerm(double a)
{
    // sin(a)/a tends to 1 as a goes to 0. The small band around zero avoids dividing by zero at a
    // = 0.
    return (a > -0.00001 && a < 0.00001) ? 1.0 : std::sin(a) / a;
}

} // namespace

CChannel::CChannel(int index) : para(index), m_index(index) {}

void CChannel::ClearLayer()
{
    if (!layer.isNull())
        layer.fill(Qt::black);
}

void CChannel::ResizeLayer(int w, int h, qreal dpr)
{
    // Each side has at least one device pixel, so a zero-sized widget still gets a layer. Example:
    // 300 x 200 at dpr 1.5 gives 450 x 300.
    layer = QImage(std::max(qRound(w * dpr), 1), std::max(qRound(h * dpr), 1), QImage::Format_RGB32);
    layer.setDevicePixelRatio(dpr);
    ClearLayer();
}

namespace {
// The calibration's factor on the frame's values: readouts, the trigger and
// the grid's labels take it; the trace is drawn as captured, so nothing clips
// that the sound card did not clip.
double CalibrationGain(const stDrawContext& ctx)
{
    const double k = CalibrationFactor(ctx.show.dCalibration);
    // A NaN, infinite, zero or negative factor falls back to 1, so readouts never become NaN or
    // flip sign.
    return std::isfinite(k) && k > 0.0 ? k : 1.0;
}
} // namespace

// Walks drawCount samples from byte p and reports in index the first i > 0 whose step from the
// previous sample meets the edge rule. Sample 0 only seeds prev.
bool CChannel::Scan(const stDrawContext& ctx, std::int64_t p, std::int64_t& index) const
{
    const int bits = ctx.shape.bits;
    const int step = ctx.shape.step;
    const double T = ctx.trig.dTrigValue;
    const int edge = ctx.trig.byTriggerEdge;
    const double gain = CalibrationGain(ctx);
    double prev = 0.0;
    for (std::int64_t i = 0; i < drawCount; ++i) {
        const double cur = gain * Normalise(SampleAt(ctx.data, p + i * step, bits), bits);
        if (i > 0) {
            // A sample exactly at T counts once, on arrival: leaving it needs prev < T, which a
            // value equal to T does not meet.
            const bool rise = prev < T && T <= cur;
            const bool fall = prev > T && T >= cur;
            bool hit = false;
            // Edges 0 to 2 test a crossing of level T: rising, falling or either. Edge 3 fires
            // when the step reaches T in T's direction; for example, T = -0.1 and a drop from 0.3
            // to 0.15 fires. Edge 4 fires when the step's size reaches |T|.
            switch (edge) {
            case 0: hit = rise; break;
            case 1: hit = fall; break;
            case 2: hit = rise || fall; break;
            case 3: hit = T >= 0 ? cur - prev >= T : cur - prev <= T; break;
            case 4: hit = std::fabs(cur - prev) >= std::fabs(T); break;
            default: break;
            }
            if (hit) {
                index = i;
                return true;
            }
        }
        prev = cur;
    }
    return false;
}

bool CChannel::FindTrigger(const stDrawContext& ctx, std::int64_t dataOffset, std::int64_t* pStart,
                           std::int64_t* pCount)
{
    const stFrameShape& sh = ctx.shape;
    // fullScale is 2^bits, for example 65536 for 16-bit samples.
    fullScale = std::ldexp(1.0, sh.bits);
    // Draw passes no pointers. With trigger channel 0 or 1, FindTriggerAll has already set this
    // window, so only fullScale is refreshed. With value 2, each channel searches its own samples
    // below.
    if (ctx.trig.byTriggerChannel != 2 && (!pStart || !pCount))
        return true;
    // The partner of the trigger channel takes the window it is handed, already moved to its own
    // byte offset.
    if (dataOffset < 0 && pStart && pCount) {
        drawStart = *pStart;
        drawCount = *pCount;
        return true;
    }
    if (ctx.bytes == 0 || !ctx.data)
        return false;
    const std::int64_t step = sh.step;
    // The window starts as every sample frame of the channel; the margins and a negative delay
    // then trim it.
    drawCount = sh.total;
    std::int64_t p = dataOffset;
    bool found = false;
    // The X-Y plot uses the frame from its start and is never triggered.
    if (ctx.show.byMixType == ZV_MIX_LISSAJOUS) {
        drawStart = p;
        found = true;
    } else {
        const std::int64_t d = ctx.trig.nTrigDelay;
        // A negative delay skips -d samples before the search and shortens the count by as many;
        // for example, d = -5 moves p on by 5 samples. A positive delay is applied only when the
        // start is placed.
        if (d < 0) {
            p += -d * step;
            drawCount -= -d;
        }
        // The search starts after a 30-sample margin and keeps another 30 at the end, hence 60
        // fewer samples.
        p += 30 * step;
        drawCount -= 60;
        const int mode = ctx.trig.byTriggerMode;
        // Once "Single" has captured, no new window is found unless the kept frame is being
        // replayed.
        if (mode == 2 && singleLatched && !ctx.replay)
            return false;
        std::int64_t i = 0;
        if (mode != 0 && Scan(ctx, p, i)) {
            // The start moves back 30 samples from the hit and adds the delay. Example: step 4, p
            // = 120, i = 50, d = 10 gives 120 + (50 - 30 + 10) * 4 = 240, and the count drops by
            // 60.
            drawStart = p + (i - 30 + d) * step;
            drawCount = drawCount - i - d;
            if (mode == 2)
                singleLatched = 1;
            found = true;
        } else if (mode == 0 || mode == ZV_TRIGMODE_AUTO) {
            drawStart = p - 30 * step;
            found = true;
        }
    }
    // Only a window that was found is handed back to the caller.
    if (found && pStart && pCount) {
        *pStart = drawStart;
        *pCount = drawCount;
    }
    return found;
}

bool CChannel::Draw(const stDrawContext& ctx, std::int64_t channelOffset, QImage* pStrip)
{
    std::lock_guard guard(lock);
    // The draw uses a copy of the settings, so they stay consistent for the whole frame.
    const stChannelPara cp = para;
    if (!cp.bValid)
        return false;
    // These returns come before ClearLayer, so the layer keeps what it held.
    if (cp.byDrawType == 0 || !FindTrigger(ctx, channelOffset, nullptr, nullptr))
        return false;
    ClearLayer();
    // The readout is emptied first, so a window with no readable sample leaves it invalid.
    readout = stReadout{};
    DrawReadout(ctx, pStrip);
    if (ctx.show.byMixType == ZV_MIX_LISSAJOUS)
        DrawLissajous(ctx, cp);
    else
        DrawTrace(ctx, cp);
    KeepShown(ctx, cp);
    return true;
}

namespace {
// How many samples of a window starting at byte offset start can be read when
// each one needs `extra` further samples after it (and `tail` bytes past its own).
std::int64_t ReadableCount(const stDrawContext& ctx, std::int64_t start, std::int64_t count,
                           std::int64_t extra, std::int64_t tail)
{
    if (count <= 0 || start < 0)
        return 0;
    const std::int64_t step = ctx.shape.step;
    // last is the highest byte offset at which a sample plus tail bytes still fits in the recorded
    // data.
    const std::int64_t last = static_cast<std::int64_t>(ctx.bytes) - ctx.shape.bytesPerSample - tail;
    if (start > last)
        return 0;
    // Example: 1000 bytes, 2-byte samples, step 4, start 8, extra 29 and tail 0 give last = 998,
    // and fit = 990 / 4 + 1 - 29 = 219.
    const std::int64_t fit = (last - start) / step + 1 - extra;
    return std::clamp<std::int64_t>(fit, 0, count);
}
} // namespace

void CChannel::DrawReadout(const stDrawContext& ctx, QImage* pStrip)
{
    const std::int64_t n = ReadableCount(ctx, drawStart, drawCount, 0, 0);
    if (n <= 0)
        return;
    const int bits = ctx.shape.bits;
    const std::int64_t step = ctx.shape.step;
    const double gain = CalibrationGain(ctx);
    // The extremes start at ±1e300 so the first sample sets both of them; n > 0 guarantees at
    // least one sample.
    double mx = -1e300, mn = 1e300, sum = 0, sq = 0;
    for (std::int64_t k = 0; k < n; ++k) {
        const double v = gain * Normalise(SampleAt(ctx.data, drawStart + k * step, bits), bits);
        mx = std::max(mx, v);
        mn = std::min(mn, v);
        sum += v;
        sq += v * v;
    }
    readout.valid = true;
    // Removes the channel's offset inside a sample frame, then counts frames. Example: channel 1,
    // 2-byte samples, step 4 and drawStart 402 give (402 - 2) / 4 = 100.
    readout.start = (drawStart - m_index * ctx.shape.bytesPerSample) / step;
    readout.count = n;
    readout.max = mx;
    readout.min = mn;
    readout.mean = sum / n;
    readout.rms = std::sqrt(sq / n);
    if (!pStrip || pStrip->isNull())
        return;
    QPainter p(pStrip);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.3);
    p.setFont(font);
    p.setPen(ToQColor(para.crLine));
    // Channel 0 writes from x = 0 and channel 1 from half of (width - 36). Each text is clipped to
    // the rest of the strip.
    const int x = ((ctx.width - 36) * m_index) / 2;
    p.drawText(QRect(x, 0, std::max(ctx.width - 36 - x, 1), StripHeight),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, ReadoutText(readout));
}

void CChannel::KeepShown(const stDrawContext& ctx, const stChannelPara& cp)
{
    shownRate = ctx.shape.rate;
    shown.clear();
    const int bits = ctx.shape.bits;
    const std::int64_t step = ctx.shape.step;
    std::int64_t first = drawStart, n = 0;
    if (ctx.show.byMixType == ZV_MIX_LISSAJOUS) {
        // The X-Y plot shows the readout's window.
        n = ReadableCount(ctx, drawStart, drawCount, 0, 0);
    } else {
        // As DrawTrace: displayed sample k is 29 + k samples after drawStart,
        // placed k x zoom pixels from the left edge of the plot.
        const bool sine = cp.byDrawType & ZV_DRAW_SINE;
        // The extra 29 samples, or 59 for the curve, in ReadableCount cover the 29-sample lead.
        // The last kept sample therefore lies inside the data.
        first = drawStart + 29 * step;
        n = ReadableCount(ctx, drawStart, drawCount, sine ? 59 : 29, 0);
        const double zoom = ctx.show.dZoom;
        // zoom is in pixels per sample. Example: a 500 px plot at zoom 2.5 keeps at most ceil(200)
        // = 200 samples. A zoom of 0 or less leaves the count unlimited by width.
        if (zoom > 0) {
            const double across = std::ceil(PlotWidth(ctx.width, false) / zoom);
            n = std::min<std::int64_t>(n, static_cast<std::int64_t>(std::max(across, 1.0)));
        }
    }
    if (n <= 0)
        return;
    shown.resize(static_cast<std::size_t>(n));
    const double gain = CalibrationGain(ctx);
    for (std::int64_t k = 0; k < n; ++k)
        shown[static_cast<std::size_t>(k)] = gain * Normalise(SampleAt(ctx.data, first + k * step, bits), bits);
}

QString ReadoutText(const stReadout& r)
{
    // kReadoutParamFormat is the fallback when the table has no entry. The values are multiplied
    // by 1000 and then formatted, and snprintf truncates the text to 511 bytes.
    const QByteArray format =
        LookupFormat(QStringLiteral("IDLNG_PARAM_FORMAT"), QString::fromLatin1(kReadoutParamFormat))
            .toUtf8();
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format.constData(), r.max * 1000, r.min * 1000,
                  r.mean * 1000, r.rms * 1000);
    return QString::fromUtf8(buffer);
}

void CChannel::DrawTrace(const stDrawContext& ctx, const stChannelPara& cp)
{
    const bool sine = cp.byDrawType & ZV_DRAW_SINE;
    // The curve takes precedence: straight lines are drawn only when the sine flag is clear.
    const bool line = !sine && (cp.byDrawType & ZV_DRAW_LINE);
    const bool dots = cp.byDrawType & ZV_DRAW_POINT;
    // The curve reads 30 samples beyond each displayed one, lines and dots none;
    // displayed sample k is the one 29 + k samples after drawStart.
    const std::int64_t count = ReadableCount(ctx, drawStart, drawCount, sine ? 59 : 29, 0);
    if (count <= 0)
        return;
    const int bits = ctx.shape.bits;
    const std::int64_t step = ctx.shape.step;
    const double zoom = ctx.show.dZoom;
    const int plotW = PlotWidth(ctx.width, false);
    const int plotH = PlotHeight(ctx.height);
    // The amplification is divided by the channel count, so with two channels each unit of value
    // takes half the height.
    const double s = cp.dAmplify / ctx.shape.channels;
    auto value = [&](std::int64_t k) {   // displayed sample k, normalised
        return Normalise(SampleAt(ctx.data, drawStart + (29 + k) * step, bits), bits);
    };
    // Row fraction 0.5 is the middle of the plot, and larger values move up. Example: v = 0.2, s =
    // 0.5 and offset 0.25 give 0.5 - 0.1 - 0.25 = 0.15.
    auto rowFraction = [&](double v) { return 0.5 - v * s - cp.dVOffset; };
    auto row = [&](double f) { return ToPixel(plotH * f) + Top; };

    QPainter p(&layer);
    if (line) {
        CTracePen pen(p, cp.crLine, cp.nLineWidth);
        pen.MoveTo(Left, row(rowFraction(value(0))));
        int lastCol = 0;
        for (std::int64_t n = 1;; ++n) {
            // Steps one displayed sample at a time, at x = n * zoom. A segment is drawn only when
            // the integer column changes, so below zoom 1 only the first sample landing in a
            // column is joined.
            const double x = n * zoom;
            if (!(x < plotW))
                break;
            const auto k = static_cast<std::int64_t>(x / zoom + 0.5);
            if (k >= count)
                break;
            const int col = static_cast<int>(x);
            if (col != lastCol) {
                pen.LineTo(static_cast<int>(x + Left), row(rowFraction(value(k))));
                lastCol = col;
            }
        }
    }
    // The band-limited value at position u (in displayed samples): a sum over the
    // 60 neighbours of the integer part, each weighted by sin(a) / a.
    auto sineFraction = [&](double u) {
        // The index e + i runs from e - 29 to e + 30. Because sample k is read 29 + k after
        // drawStart, the lowest read is drawStart itself, and the 59 extra samples counted cover
        // the highest read.
        const auto e = static_cast<std::int64_t>(u);
        const double frac = u - e;
        double sum = 0.0;
        for (int i = -29; i <= 30; ++i) {
            const double a = (frac - i) * M_PI;
            sum += -value(e + i) * s * SincTerm(a);
        }
        return sum + 0.5 - cp.dVOffset;
    };
    if (sine) {
        CTracePen pen(p, cp.crLine, cp.nLineWidth);
        pen.MoveTo(Left, row(sineFraction(0.5)));
        for (int x = 1; x < plotW; ++x) {
            // Column x maps to x / zoom samples plus a half-sample shift, as at the first point.
            // Example: zoom 4 and x = 6 give u = 2.0.
            const double u = x / zoom + 0.5;
            if (static_cast<std::int64_t>(u) >= count)
                break;
            pen.LineTo(x + Left, row(sineFraction(u)));
        }
    }
    if (dots) {
        p.setPen(QPen(ToQColor(cp.crPoint), 1));
        p.setBrush(ToQColor(cp.crPoint));
        const int r = cp.nPointRadius;
        if (sine) {
            // On the curve, a dot goes where the rounded sample index differs from the one dotted
            // last.
            std::int64_t prevK = 0;
            for (int x = Left; x < plotW + Left; ++x) {
                const auto k = static_cast<std::int64_t>((x - Left) / zoom + 0.5);
                if (k >= count)
                    break;
                if (k != prevK) {
                    DrawDot(p, x, plotH * rowFraction(value(k)), r);
                    prevK = k;
                }
            }
        } else {
            // Without the curve, dots are placed at n * zoom from the left, one per pixel column.
            // prevCol starts at -1, so the first sample always gets a dot.
            int prevCol = -1;
            for (std::int64_t n = 0;; ++n) {
                const double x = Left + n * zoom;
                if (!(x < plotW + Left))
                    break;
                const auto k = static_cast<std::int64_t>((x - Left) / zoom + 0.5);
                if (k >= count)
                    break;
                const int col = static_cast<int>(x);
                if (col != prevCol) {
                    DrawDot(p, x, plotH * rowFraction(value(k)), r);
                    prevCol = col;
                }
            }
        }
    }
}

void CChannel::DrawLissajous(const stDrawContext& ctx, const stChannelPara& cp)
{
    // A plots vertically and B horizontally, so the plot needs a frame with exactly two channels.
    if (ctx.shape.channels != 2)
        return;
    // The tail of one sample is needed because B's value is read one sample past A's offset.
    const std::int64_t count =
        ReadableCount(ctx, drawStart, drawCount, 0, ctx.shape.bytesPerSample);
    if (count <= 0)
        return;
    const stChannelPara& b = ctx.partner;
    const int bits = ctx.shape.bits;
    const std::int64_t step = ctx.shape.step;
    const int plotW = PlotWidth(ctx.width, true);
    const int plotH = PlotHeight(ctx.height);
    QPainter p(&layer);
    // Both the curve and the line type draw joined segments; otherwise dots are drawn in the point
    // colour.
    const bool lines = cp.byDrawType & (ZV_DRAW_SINE | ZV_DRAW_LINE);
    CTracePen pen(p, cp.crLine, cp.nLineWidth);
    if (!lines) {
        p.setPen(QPen(ToQColor(cp.crPoint), 1));
        p.setBrush(ToQColor(cp.crPoint));
    }
    int lastX = 0, lastY = 0;
    for (std::int64_t k = 0; k < count; ++k) {
        const std::int64_t off = drawStart + k * step;
        const double va = Normalise(SampleAt(ctx.data, off, bits), bits);
        const double vb = Normalise(SampleAt(ctx.data, off + ctx.shape.bytesPerSample, bits), bits);
        const double yp = plotH * (0.5 - va * cp.dAmplify - cp.dVOffset);
        const int y = ToPixel(yp) + Top;
        // B's offset is added, so positive values go right. Example: vb = 0.1, amplify 2, offset 0
        // and plotW 400 give 400 * 0.7 = 280, drawn at x = 316.
        const double xp = plotW * (0.5 + vb * b.dAmplify + b.dVOffset);
        const int x = ToPixel(xp) + Left;
        // A point that lands on the same pixel as the previous one is skipped.
        if (k > 0 && x == lastX && y == lastY)
            continue;
        if (lines) {
            if (k == 0)
                pen.MoveTo(x, y);
            else
                pen.LineTo(x, y);
        } else {
            DrawDot(p, ToPixel(xp) + Left, yp, cp.nPointRadius);
        }
        lastX = x;
        lastY = y;
    }
}

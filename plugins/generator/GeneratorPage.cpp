/*
 * Draws the generator's waveforms in an oscilloscope-style plot and reports which samples that
 * plot covers. Samples chooses the data and finds where the trace starts. While the source
 * publishes, it uses the source's last published frame. Otherwise it synthesises a tenth of a
 * second from the current settings. paintEvent and Shown both call Samples and apply the same zoom
 * and plot-width rule, so they agree on how many frames are drawn. A timer runs from show to hide
 * and repaints every 100 ms, so the plot follows the source without any signal from it.
 */
#include "GeneratorPage.h"

#include "GeneratorRecord.h"
#include "GeneratorSource.h"
#include "TextTable.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Builds a QColor from only the red, green and blue parts of a stored colour.
QColor ColorOf(COLORREF c)
{
    return QColor(int(ZvGetR(c)), int(ZvGetG(c)), int(ZvGetB(c)));
}

// Returns the translated name for a wave type, or an empty string above ZV_WAVE_NOISE. The keys
// are indexed by type, so their order must follow the wave type numbering.
QString WaveName(std::uint16_t type)
{
    static const char* const keys[] = {"Off", "Sine", "Square", "Triangle", "Sawtooth", "White Noise"};
    return type <= ZV_WAVE_NOISE ? LookupText(QString::fromLatin1(keys[type])) : QString();
}

// Margins of the plot, as on the oscilloscope: 36 pixels left and right, 12 on
// top, 16 below.
constexpr int kLeft = 36, kTop = 12, kBottomExtra = 16;

} // namespace

CGeneratorPage::CGeneratorPage(CGeneratorSource* pSource, QWidget* pParent)
    : QWidget(pParent), m_pSource(pSource)
{
    setObjectName(QStringLiteral("GeneratorPage"));
    // paintEvent fills the whole rectangle with the background first, so Qt need not erase it
    // before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setInterval(100);
    // Each tick only schedules a repaint; the data is read anew in paintEvent.
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
}

void CGeneratorPage::showEvent(QShowEvent*)
{
    // Repainting runs only while the page is visible; hideEvent stops the timer again.
    m_timer.start();
}

void CGeneratorPage::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

// Fills values with interleaved frames, where channel c of frame i sits at i * channels + c. It
// reports their channel count and rate, and sets start to the frame where drawing begins.
void CGeneratorPage::Samples(std::vector<double>& values, int& channels, std::uint32_t& rate,
                             std::size_t& start) const
{
    const stGeneratorPara para = m_pSource->Para();
    // LastFrame is asked only while publishing. If it fails, or nothing is published, the preview
    // below overwrites whatever it left in the outputs.
    if (!m_pSource->Publishing() || !m_pSource->LastFrame(values, channels, rate)) {
        // A preview of the settings from the start of the stream.
        CWaveSynth synth(WaveSettingsOf(para));
        channels = synth.Settings().wChannels;
        rate = synth.Settings().dwRate;
        // A tenth of a second of frames, at least 2 so the crossing search has a pair to compare:
        // at 48000 Hz, n is 4800.
        const std::size_t n = std::max<std::size_t>(rate / 10, 2);
        values.assign(n * channels, 0.0);
        synth.GenerateValues(values.data(), n);
    }
    // max(channels, 1) keeps the division defined when a frame reports no channels.
    const std::size_t frames = values.size() / std::max(channels, 1);
    // The trigger channel is clamped to the last channel present, so with one channel a trigger on
    // channel B uses channel A.
    const int t = std::min<int>(para.byTriggerChannel, channels - 1);
    start = 0;
    // The first rising zero crossing in the first half.
    for (std::size_t i = 1; i < frames / 2; ++i) {
        // A crossing goes from strictly negative to zero or above. Searching only the first half
        // leaves at least half the frame to draw after it. Without a crossing, start stays 0, so
        // noise or a flat line draws from the frame's first sample.
        if (values[(i - 1) * channels + t] < 0.0 && values[i * channels + t] >= 0.0) {
            start = i;
            break;
        }
    }
}

// Repeats paintEvent's sizing, so the values match the next paint as long as the width, zoom and
// source data do not change in between.
stGeneratorShown CGeneratorPage::Shown() const
{
    stGeneratorShown out;
    std::vector<double> v;
    std::size_t start = 0;
    Samples(v, out.channels, out.rate, start);
    // Returns before any values are copied when Samples reports no channel.
    if (out.channels < 1)
        return out;
    const stGeneratorPara para = m_pSource->Para();
    const std::size_t frames = v.size() / out.channels;
    // A zero, negative, infinite or NaN zoom counts as 1, one sample per pixel.
    const double zoom = para.dZoom > 0 && std::isfinite(para.dZoom) ? para.dZoom : 1.0;
    const int plotW = std::max(width() - 2 * kLeft, 1);
    // As paintEvent: the samples it places across the plot.
    const std::size_t shown = std::min<std::size_t>(frames - start, static_cast<std::size_t>(plotW / zoom) + 1);
    // plotW / zoom sample steps span the plot, plus one sample at its left edge. For example, a
    // 600-pixel plot at zoom 2 takes 301 frames, or fewer if the frame ends sooner. The copy keeps
    // the interleaving: shown × channels values from start.
    out.values.assign(v.begin() + static_cast<std::ptrdiff_t>(start * out.channels),
                      v.begin() + static_cast<std::ptrdiff_t>((start + shown) * out.channels));
    return out;
}

// Paints the background, grid, each channel's trace, the legend and, while publishing, the rate.
// plotW and plotH are at least 1, so the division lines and scaling never work with a zero size.
void CGeneratorPage::paintEvent(QPaintEvent*)
{
    const stGeneratorPara para = m_pSource->Para();
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), ColorOf(para.crBackground));
    const int plotW = std::max(w - 2 * kLeft, 1), plotH = std::max(h - kTop - kBottomExtra, 1);

    // Grid: ten divisions across, eight down, the middle lines solid.
    QPen dotted(ColorOf(para.crGrid), 1, Qt::DotLine);
    QPen solid(ColorOf(para.crGrid), 1);
    // With plotW 600, the verticals fall at x = 36, 96, …, 636. The edges and the centre (i = 0,
    // 5, 10) are solid.
    for (int i = 0; i <= 10; ++i) {
        const int x = kLeft + plotW * i / 10;
        p.setPen(i == 5 || i == 0 || i == 10 ? solid : dotted);
        p.drawLine(x, kTop, x, kTop + plotH);
    }
    for (int i = 0; i <= 8; ++i) {
        const int y = kTop + plotH * i / 8;
        p.setPen(i == 4 || i == 0 || i == 8 ? solid : dotted);
        p.drawLine(kLeft, y, kLeft + plotW, y);
    }

    std::vector<double> v;
    int channels = 0;
    std::uint32_t rate = 0;
    std::size_t start = 0;
    Samples(v, channels, rate, start);
    if (channels < 1)
        return;
    const std::size_t frames = v.size() / channels;
    const double zoom = para.dZoom > 0 && std::isfinite(para.dZoom) ? para.dZoom : 1.0;
    // drawType is a bit set: 1 draws points, 2 a polyline through the samples, 4 the band-limited
    // curve. Bit 4 also turns antialiasing on for the traces.
    const int drawType = para.byDrawType;
    p.setRenderHint(QPainter::Antialiasing, (drawType & 4) != 0);

    for (int c = 0; c < channels; ++c) {
        // Amplification is shared between channels: with two channels each is drawn at half of
        // dAmplify.
        const double scale = para.dAmplify / channels;
        // Vertical offsets, as fractions of the plot height, apply only with two channels.
        const double offset = channels == 2 ? para.dVOffset[c] : 0.0;
        // The oscilloscope's normalised values run from -0.5 to 0.5 at full scale.
        auto yOf = [&](double value) { return kTop + plotH * (0.5 - 0.5 * value * scale - offset); };
        // With plotH 400, one channel, dAmplify 1 and no offset, a value of 0.5 lands at kTop +
        // 100 and a value of 0 at the centre, kTop + 200. at(k) reads channel c of the k-th frame
        // after start.
        auto at = [&](std::size_t k) { return v[(start + k) * channels + c]; };
        const std::size_t shown = std::min<std::size_t>(frames - start, static_cast<std::size_t>(plotW / zoom) + 1);
        if (drawType & (2 | 4)) {
            QPainterPath path;
            // The band-limited curve is used only above zoom 1. At or below one sample per pixel
            // the polyline below is drawn, even with bit 4 set.
            if ((drawType & 4) && zoom > 1.0) {
                // Band-limited curve: each column's value from the samples around it.
                for (int x = 0; x <= plotW; ++x) {
                    // u is the pixel's position in samples from start, and e its whole part.
                    const double u = x / zoom;
                    const auto e = static_cast<long>(u);
                    double sum = 0;
                    // Samples before the window's start and after its end take part
                    // too, as far as the frame has them.
                    const long first = -static_cast<long>(start), last = static_cast<long>(frames - start) - 1;
                    // Sums up to 25 samples, 12 on each side of e, each weighted by sin(πd)/(πd)
                    // at its distance d from u: a truncated sinc interpolation. Indices are
                    // relative to start and clamped to the frame. At a whole-number u, only the
                    // sample at u has weight 1.
                    for (long i = std::max(e - 12, first); i <= std::min(e + 12, last); ++i) {
                        const double a = (u - i) * M_PI;
                        const double value = v[static_cast<std::size_t>(static_cast<long>(start) + i) * channels + c];
                        // Below 1e-9 the weight takes its limit, 1, which avoids 0/0 at the sample
                        // itself.
                        sum += value * (std::fabs(a) < 1e-9 ? 1.0 : std::sin(a) / a);
                    }
                    const QPointF pt(kLeft + x, yOf(sum));
                    x == 0 ? path.moveTo(pt) : path.lineTo(pt);
                    // Stops once u reaches the last shown sample, so the curve ends where the
                    // polyline would.
                    if (u >= shown - 1)
                        break;
                }
            } else {
                for (std::size_t k = 0; k < shown; ++k) {
                    // Sample k sits k × zoom pixels right of the plot's left edge, so a zoom below
                    // 1 packs several samples into one pixel.
                    const QPointF pt(kLeft + k * zoom, yOf(at(k)));
                    k == 0 ? path.moveTo(pt) : path.lineTo(pt);
                }
            }
            p.setPen(QPen(ColorOf(para.crLine[c]), std::max(para.nLineWidth, 1)));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        if (drawType & 1) {
            const int r = std::max(para.nPointRadius, 1);
            p.setPen(ColorOf(para.crPoint[c]));
            p.setBrush(ColorOf(para.crPoint[c]));
            // A point that truncates to the same pixel column as the previous one is skipped. At
            // zoom 0.5, samples 0 and 1 both fall on x = 36, so only sample 0 is drawn there.
            int lastX = -1;
            for (std::size_t k = 0; k < shown; ++k) {
                const int x = static_cast<int>(kLeft + k * zoom);
                if (x == lastX)
                    continue;
                lastX = x;
                p.drawEllipse(QPointF(x, yOf(at(k))), r, r);
            }
        }
    }

    // Which signal each channel carries, in its line colour.
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.3);
    p.setFont(font);
    // The legend reads the wave settings derived from para, while the trace may come from the
    // published frame.
    const stWaveSettings s = WaveSettingsOf(para);
    for (int c = 0; c < channels; ++c) {
        const stWaveChannel& ch = s.channel[c];
        // Channel 0 is labelled A and any other channel B. Frequency is listed only for periodic
        // waves; amplitude, to three decimals, for every wave but Off.
        QString text = QStringLiteral("%1: %2").arg(c == 0 ? QStringLiteral("A") : QStringLiteral("B"), WaveName(ch.wType));
        if (ch.wType >= ZV_WAVE_SINE && ch.wType <= ZV_WAVE_SAWTOOTH)
            text += QStringLiteral("  %1 Hz").arg(ch.dFrequency);
        if (ch.wType != ZV_WAVE_OFF)
            text += QStringLiteral("  %1").arg(EffectiveAmplitude(s, c), 0, 'f', 3);
        p.setPen(ColorOf(para.crLine[c]));
        // A's label starts 4 pixels inside the plot and B's half a plot width further right, on a
        // baseline 3 pixels above the widget's bottom edge.
        p.drawText(QPoint(kLeft + (plotW / 2) * c + 4, h - 3), text);
    }
    // The frame's rate is drawn right-aligned in the top margin, in the grid colour darkened.
    if (m_pSource->Publishing()) {
        p.setPen(ColorOf(para.crGrid).darker(200));
        p.drawText(QRect(kLeft, 0, plotW, kTop), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1 Hz").arg(rate));
    }
}

/*
 * Paints the response model's current result as a plot in the chosen view, with a readout or
 * progress line above it, and turns Escape into the page's stop callback. paintEvent reads the
 * model through the stored pointer each time. It fills the head line, then shows one of four
 * things: the centred prompt or problem, a frequency plot on a logarithmic axis, the distortion
 * traces with their legend, or a time plot. The helpers share an stAxes value: FitY or the caller
 * sets its range, then DrawGrid and DrawTrace map through it.
 */
#include "ResponsePage.h"

#include "ResponseExport.h"

#include "ResponseModel.h"
#include "TextTable.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Converts the Latin-1 key to a QString and returns LookupText's result; both keys and English
// phrases are passed in below.
QString T(const char* key)
{
    return LookupText(QString::fromLatin1(key));
}

const QColor kBack(16, 20, 26), kGrid(52, 60, 72), kAxisText(170, 178, 190), kTrace(250, 196, 70),
    kProblem(255, 110, 90);
// Indexed by trace: 0 is THD and 1 to 4 are H2 to H5. Entry 0 is the same colour as kTrace.
const QColor kHarmonicColours[] = {QColor(250, 196, 70), QColor(90, 200, 250), QColor(130, 230, 120),
                                   QColor(240, 120, 200), QColor(200, 160, 255)};

// Margins around the plot: room for the value labels on the left, the
// readouts above and the axis labels below.
constexpr int kLeft = 64, kRight = 18, kTop = 40, kBottom = 34;

// A tick step of 1, 2 or 5 times a power of ten giving about `count` divisions.
double NiceStep(double span, int count)
{
    // Callers pass a positive span. For example, span 37 with count 8 gives raw 4.625 and p 1, so
    // 5 is chosen; span 120 gives raw 15 and p 10, so 20 is chosen.
    const double raw = span / std::max(count, 1);
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw)
            return m * p;
    return 10 * p;
}

QString FrequencyLabel(double f)
{
    // For example, 2000 gives "2k", 1500 gives "1.5k" and 500 gives "500".
    return f >= 1000 ? QStringLiteral("%1k").arg(f / 1000.0) : QString::number(f);
}

// Maps data values to widget pixels. With logX, x0 and x1 must be positive and different. Y is
// flipped because pixel y grows downward, so y0 lands on the plot's bottom edge.
struct stAxes {
    QRectF plot;
    bool logX = true;
    double x0 = 1, x1 = 2, y0 = 0, y1 = 1;
    double X(double x) const
    {
        // On a log axis from 20 to 20000, x = 632.5 gives log(31.6) / log(1000) = 0.5, the middle
        // of the plot.
        const double u = logX ? std::log(x / x0) / std::log(x1 / x0) : (x - x0) / (x1 - x0);
        return plot.left() + u * plot.width();
    }
    double Y(double y) const { return plot.bottom() - (y - y0) / (y1 - y0) * plot.height(); }
};

// The value range of the data, widened a little and rounded to the tick step.
void FitY(stAxes& a, double lo, double hi, double minimumSpan)
{
    // lo and hi stay infinite when no finite value came in, so a default range is used instead.
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        lo = -1;
        hi = 1;
    }
    // Widens around the middle; for example, a flat 2.00 ms group delay with a minimum span of 0.2
    // becomes 1.9 to 2.1.
    if (hi - lo < minimumSpan) {
        const double mid = 0.5 * (hi + lo);
        lo = mid - 0.5 * minimumSpan;
        hi = mid + 0.5 * minimumSpan;
    }
    // For example, -3.2 to 4.1 gives span 7.3 and step 1, so the range becomes -4 to 5.
    const double step = NiceStep(hi - lo, 8);
    a.y0 = std::floor(lo / step) * step;
    a.y1 = std::ceil(hi / step) * step;
    if (a.y1 <= a.y0)
        a.y1 = a.y0 + step;
}

// A positive yStep replaces the computed step; the phase view passes 45 degrees.
void DrawGrid(QPainter& p, const stAxes& a, const QString& xTitle, const QString& yTitle, double yStep = 0.0)
{
    p.setPen(QPen(kGrid, 1));
    p.drawRect(a.plot);
    QFont font = p.font();
    font.setPointSizeF(8.5);
    p.setFont(font);
    const QFontMetrics fm(font);
    if (a.logX) {
        // Starts at the decade at or below x0; with x0 = 20, the 10 line is skipped. The 0.999 and
        // 1.001 tolerances keep the end frequencies despite rounding.
        for (double decade = std::pow(10.0, std::floor(std::log10(a.x0))); decade <= a.x1; decade *= 10) {
            for (double m : {1.0, 2.0, 5.0}) {
                const double f = m * decade;
                if (f < a.x0 * 0.999 || f > a.x1 * 1.001)
                    continue;
                const double x = a.X(f);
                p.setPen(QPen(kGrid, 1, m == 1.0 ? Qt::SolidLine : Qt::DotLine));
                p.drawLine(QPointF(x, a.plot.top()), QPointF(x, a.plot.bottom()));
                p.setPen(kAxisText);
                const QString t = FrequencyLabel(f);
                p.drawText(QPointF(x - fm.horizontalAdvance(t) / 2.0, a.plot.bottom() + fm.ascent() + 3), t);
            }
            // The minor lines between.
            p.setPen(QPen(kGrid.darker(130), 1, Qt::DotLine));
            for (int m = 3; m <= 9; ++m) {
                if (m == 5)
                    continue;
                const double f = m * decade;
                if (f > a.x0 && f < a.x1)
                    p.drawLine(QPointF(a.X(f), a.plot.top()), QPointF(a.X(f), a.plot.bottom()));
            }
        }
    } else {
        // Roughly ten divisions. Only the line at zero is drawn solid.
        const double step = NiceStep(a.x1 - a.x0, 10);
        for (double v = std::ceil(a.x0 / step) * step; v <= a.x1 + 1e-9; v += step) {
            const double x = a.X(v);
            p.setPen(QPen(kGrid, 1, std::fabs(v) < 1e-9 ? Qt::SolidLine : Qt::DotLine));
            p.drawLine(QPointF(x, a.plot.top()), QPointF(x, a.plot.bottom()));
            p.setPen(kAxisText);
            const QString t = QString::number(v, 'g', 4);
            p.drawText(QPointF(x - fm.horizontalAdvance(t) / 2.0, a.plot.bottom() + fm.ascent() + 3), t);
        }
    }
    const double step = yStep > 0.0 ? yStep : NiceStep(a.y1 - a.y0, 8);
    // The 1e-9 tolerances let a bound lying exactly on a step, such as y0 = -4 with step 1, keep
    // its line despite rounding from v += step.
    for (double v = std::ceil(a.y0 / step - 1e-9) * step; v <= a.y1 + 1e-9 * step; v += step) {
        const double y = a.Y(v);
        p.setPen(QPen(kGrid, 1, std::fabs(v) < 1e-9 * step ? Qt::SolidLine : Qt::DotLine));
        p.drawLine(QPointF(a.plot.left(), y), QPointF(a.plot.right(), y));
        p.setPen(kAxisText);
        // Prints 0 instead of a residue such as 1e-16 left by the repeated additions.
        const QString t = QString::number(std::fabs(v) < 1e-9 * step ? 0.0 : v, 'g', 5);
        p.drawText(QPointF(a.plot.left() - fm.horizontalAdvance(t) - 5, y + fm.ascent() / 2.0 - 1), t);
    }
    p.setPen(kAxisText);
    p.drawText(QRectF(a.plot.left(), a.plot.bottom() + fm.height() + 2, a.plot.width(), fm.height()),
               Qt::AlignHCenter, xTitle);
    p.save();
    // Moves the origin to x 12 at the plot's mid-height and turns by -90 degrees, so the title
    // reads upward, centred along the plot's height.
    p.translate(12, a.plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-a.plot.height() / 2, -fm.height() / 2.0, a.plot.height(), fm.height()), Qt::AlignHCenter,
               yTitle);
    p.restore();
}

// A trace through (x, y) pairs; NaN values break it.
void DrawTrace(QPainter& p, const stAxes& a, const std::vector<QPointF>& pts, const QColor& colour, double width)
{
    // Any non-finite y, NaN or infinite, ends the subpath, and the next point starts a new one
    // with moveTo. y is clamped so out-of-range values sit on the plot edge; x is not clamped.
    QPainterPath path;
    bool open = false;
    for (const QPointF& v : pts) {
        if (!std::isfinite(v.y())) {
            open = false;
            continue;
        }
        const QPointF q(a.X(v.x()), a.Y(std::clamp(v.y(), a.y0, a.y1)));
        open ? path.lineTo(q) : path.moveTo(q);
        open = true;
    }
    p.setPen(QPen(colour, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

QString Number(double v, int decimals)
{
    // Shows "--" for a non-finite readout.
    return std::isfinite(v) ? QString::number(v, 'f', decimals) : QStringLiteral("--");
}

} // namespace

// The model pointer is not owned. WA_OpaquePaintEvent applies because paintEvent fills the whole
// rectangle first. ClickFocus gives the page keyboard focus on a click, so Escape can reach it.
CResponsePage::CResponsePage(const stResponseModel* pModel, QWidget* pParent) : QWidget(pParent), m_pModel(pModel)
{
    setObjectName(QStringLiteral("ResponsePage"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

void CResponsePage::keyPressEvent(QKeyEvent* pEvent)
{
    // Escape is consumed only when a callback is set; every other key goes to the base class.
    if (pEvent->key() == Qt::Key_Escape && onStop) {
        onStop();
        return;
    }
    QWidget::keyPressEvent(pEvent);
}

void CResponsePage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kBack);
    p.setRenderHint(QPainter::Antialiasing);
    // The model must be non-null and outlive the page, because every paint dereferences it.
    const stResponseModel& m = *m_pModel;
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.5);
    p.setFont(font);

    // Above the plot: progress, or the problem, or the readouts.
    const QRectF head(kLeft, 4, width() - kLeft - kRight, kTop - 10);
    // For example, a progress of 0.437 is shown as 44%.
    if (m.bMeasuring) {
        p.setPen(kTrace);
        p.drawText(head, Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1  %2%").arg(T("IDLNG_RSP_MEASURING")).arg(std::lround(100 * m.dProgress)));
    } else if (!m.strProblem.isEmpty() && m.result) {
        p.setPen(kProblem);
        p.drawText(head, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m.strProblem);
    }
    if (!m.result) {
        // After a failure the plot stays empty and its message stands in the middle.
        if (!m.bMeasuring) {
            p.setPen(m.strProblem.isEmpty() ? kAxisText : kProblem);
            p.drawText(rect().adjusted(40, 40, -40, -40), Qt::AlignCenter | Qt::TextWordWrap,
                       m.strProblem.isEmpty() ? T("IDLNG_RSP_EMPTY") : m.strProblem);
        }
        return;
    }
    const stResponseResult& r = *m.result;
    // Readouts appear only when idle with no problem, so they never overwrite progress or problem
    // text in the head.
    if (!m.bMeasuring && m.strProblem.isEmpty()) {
        const QString smoothing = r.nSmoothing > 0 ? QStringLiteral("1/%1 oct").arg(r.nSmoothing) : T("None");
        // Against the sweep the two streams are not tied together: the delay
        // read is no latency and is not shown as a number.
        const QString delay = r.bDelayIsLatency
                                  ? QStringLiteral("%1 %2 ms (%3)").arg(T("Delay"), Number(r.dDelayMs, 3),
                                                                        QString::number(r.llDelaySamples))
                                  : T("IDLNG_RSP_NO_LATENCY");
        // The nine arguments of the single arg call fill %1 to %9 in order.
        const QString text = QStringLiteral("%1 %2    %3    %4 %5 dB    %6 %7 dB    %8 %9")
                                 .arg(T("Channel"), QString(QChar::fromLatin1(r.cChannel)), delay, T("IR SNR"),
                                      Number(r.dSnrDb, 1), T("Level at 1 kHz"), Number(r.dLevel1kDb, 2),
                                      T("Smoothing"), smoothing);
        p.setPen(kAxisText);
        p.drawText(head, Qt::AlignLeft | Qt::AlignVCenter, text);
    }

    stAxes a;
    // The plot is kept at least 10 pixels each way, so the axis mappings never divide by zero in a
    // tiny widget.
    a.plot = QRectF(kLeft, kTop, std::max(10, width() - kLeft - kRight), std::max(10, height() - kTop - kBottom));
    a.x0 = r.dF1;
    a.x1 = r.dF2;
    const QString freqTitle = T("Frequency (Hz)");
    std::vector<QPointF> pts;
    const int view = m.settings.nView;
    if (view == RV_MAGNITUDE || view == RV_PHASE || view == RV_GROUP_DELAY) {
        // lo and hi come only from finite values, while pts keeps the non-finite ones so that they
        // break the trace.
        double lo = INFINITY, hi = -INFINITY;
        for (const stResponsePoint& q : r.points) {
            const double v = view == RV_MAGNITUDE ? q.dMagnitudeDb : view == RV_PHASE ? q.dPhaseDeg : q.dGroupDelayMs;
            pts.emplace_back(q.dFrequency, v);
            if (std::isfinite(v))
                lo = std::min(lo, v), hi = std::max(hi, v);
        }
        if (view == RV_PHASE) {
            a.y0 = -180;
            a.y1 = 180;
        } else if (view == RV_MAGNITUDE) {
            // The floor is at most 120 dB below the peak, with 1 dB margins. For example, a peak
            // of 3 dB over a minimum of -200 gives -118 to 4, which rounds to -120 to 20.
            FitY(a, std::max(lo, hi - 120.0) - 1.0, hi + 1.0, 10.0);
        } else {
            FitY(a, lo, hi, 0.2);
        }
        DrawGrid(p, a, freqTitle,
                 view == RV_MAGNITUDE ? T("Magnitude (dB)") : view == RV_PHASE ? T("Phase (degrees)") : T("Group delay (ms)"),
                 view == RV_PHASE ? 45.0 : 0.0);
        DrawTrace(p, a, pts, kTrace, 1.6);
        return;
    }
    if (view == RV_DISTORTION) {
        double lo = INFINITY, hi = -INFINITY;
        for (const stResponsePoint& q : r.points) {
            for (double v : {q.dThdDb, q.dHarmonicDb[0], q.dHarmonicDb[1], q.dHarmonicDb[2], q.dHarmonicDb[3]})
                if (std::isfinite(v))
                    lo = std::min(lo, v), hi = std::max(hi, v);
        }
        // The floor is at most 100 dB below the highest of all five series, with 3 dB headroom and
        // at least 20 dB of span.
        FitY(a, std::max(lo, hi - 100.0), hi + 3.0, 20.0);
        DrawGrid(p, a, freqTitle, T("Distortion (dB)"));
        const char* names[] = {"THD", "H2", "H3", "H4", "H5"};
        // Drawn from H5 down to THD, so the thicker THD trace ends up on top.
        for (int k = 4; k >= 0; --k) {
            pts.clear();
            for (const stResponsePoint& q : r.points)
                pts.emplace_back(q.dFrequency, k == 0 ? q.dThdDb : q.dHarmonicDb[k - 1]);
            DrawTrace(p, a, pts, kHarmonicColours[k], k == 0 ? 2.0 : 1.1);
        }
        // The legend in the top right corner.
        QFontMetrics fm(p.font());
        // The legend is laid out right to left from the plot's right edge, so THD, placed last,
        // ends leftmost. Each entry is a 14-pixel line with its name 18 pixels after the line's
        // start.
        double x = a.plot.right() - 8;
        for (int k = 4; k >= 0; --k) {
            const QString t = QString::fromLatin1(names[k]);
            x -= fm.horizontalAdvance(t) + 24;
            p.setPen(QPen(kHarmonicColours[k], k == 0 ? 2.0 : 1.1));
            p.drawLine(QPointF(x, a.plot.top() + 12), QPointF(x + 14, a.plot.top() + 12));
            p.setPen(kAxisText);
            p.drawText(QPointF(x + 18, a.plot.top() + 12 + fm.ascent() / 2.0 - 1), t);
        }
        return;
    }

    // Against time, in ms from the impulse response's peak.
    a.logX = false;
    const double rate = r.dwRate;
    // For example, at 48000 Hz an impulse start of 100 with a delay of 580 gives -480 samples,
    // that is -10 ms.
    const long long first = r.llImpulseStart - r.llDelaySamples;   // lag of impulse[0] from the peak
    double from = first * 1000.0 / rate, to = (first + static_cast<long long>(r.impulse.size())) * 1000.0 / rate;
    // All views except the ETC are limited to -2 to 30 ms; the ETC keeps the whole impulse span.
    if (view != RV_ETC) {
        from = std::max(from, -2.0);
        to = std::min(to, 30.0);
    }
    a.x0 = from;
    // A span of at least 1e-3 ms keeps the linear mapping and NiceStep away from a zero span.
    a.x1 = std::max(to, from + 1e-3);
    // The same series Export Data writes.
    QString title = view == RV_STEP ? T("Step response") : view == RV_ETC ? T("ETC (dB)") : T("Impulse response");
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& [t, v] : ResponseTimeSeries(r, view)) {
        pts.emplace_back(t, v);
        lo = std::min(lo, v), hi = std::max(hi, v);
    }
    if (view == RV_ETC) {
        // The top of the ETC is fixed at 0 dB, and the floor is no lower than -160 dB.
        FitY(a, std::max(lo, -160.0), 0.0, 20.0);
    } else {
        // The impulse view is symmetric about zero with a 10% margin. The step view keeps zero in
        // range and extends below it only when it goes negative.
        const double big = std::max(std::fabs(lo), std::fabs(hi)) * 1.1;
        FitY(a, view == RV_STEP ? std::min(lo, 0.0) * 1.1 : -big, big, 1e-6);
    }
    DrawGrid(p, a, T("Time (ms)"), title);
    // Dense traces: one column's minimum and maximum per pixel.
    if (pts.size() > 4 * static_cast<std::size_t>(a.plot.width())) {
        std::vector<QPointF> dense;
        const double perPixel = (a.x1 - a.x0) / a.plot.width();
        std::size_t i = 0;
        while (i < pts.size()) {
            // Groups consecutive points whose x falls in the same pixel column.
            const double column = std::floor((pts[i].x() - a.x0) / perPixel);
            double mn = pts[i].y(), mx = pts[i].y();
            const double x = pts[i].x();
            while (i < pts.size() && std::floor((pts[i].x() - a.x0) / perPixel) == column) {
                mn = std::min(mn, pts[i].y());
                mx = std::max(mx, pts[i].y());
                ++i;
            }
            // Both points take the column's first x, so the path draws a vertical stroke from the
            // minimum to the maximum and keeps the trace's full extent.
            dense.emplace_back(x, mn);
            dense.emplace_back(x, mx);
        }
        pts.swap(dense);
    }
    DrawTrace(p, a, pts, kTrace, 1.2);
}

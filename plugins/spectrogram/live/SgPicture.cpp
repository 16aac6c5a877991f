/*
 * Keeps the spectrogram's levels and coloured pixels per pane, with its columns in a ring whose
 * newest entry is at `head`. AddBlock maps a block's bins to rows through the pane's CSgRows and
 * picks a time column from the block's centre. It then merges into the head column or advances the
 * ring, and WriteColumn stores the levels and colours that one image column. Range or colour
 * changes repaint every column through Recolour. Size or time changes go through Remake, which
 * builds new storage and carries old columns over by their age. Draw and LevelAt unroll the ring
 * so that column 0 is the oldest.
 */
#include "SgPicture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// NaN marks a pixel, or a column maximum, that holds no data.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The automatic range: the loudest level rounded up to 5 dB, and 100 dB below.
constexpr double kAutoStep = 5.0;
// A loudest level of -37 dB gives ceil(-7.4) × 5 = -35 dB at the top and -135 dB at the bottom.
constexpr double kAutoDepth = 100.0;
} // namespace

void CSgPicture::Resize(int panes, int width, int height)
{
    panes = std::clamp(panes, 1, 2);
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (panes == Panes() && width == m_width && height == m_height)
        return;
    // Samples per column follow from span × rate / width: 10 s at 44100 Hz over 441 pixels gives
    // 1000.
    Remake(panes, width, height, m_span * m_rate / width);
}

void CSgPicture::SetTime(double spanSeconds, double rate)
{
    // The negated comparisons also reject NaN.
    if (!(spanSeconds > 0) || !(rate > 0) || (spanSeconds == m_span && rate == m_rate))
        return;
    m_span = spanSeconds;
    m_rate = rate;
    Remake(Panes(), m_width, m_height, m_span * m_rate / m_width);
}

void CSgPicture::SetStyle(const stSgStyle& style)
{
    // A fixed range comes from the style; an automatic one is recomputed from the data after
    // recolouring.
    if (style == m_style && m_table == &ColourMapTable(style.map))
        return;
    m_style = style;
    m_table = &ColourMapTable(style.map);
    if (!style.autoRange) {
        m_low = style.low;
        m_high = style.high;
    }
    Recolour();
    if (style.autoRange)
        UpdateAutoRange();
}

void CSgPicture::Clear()
{
    for (Pane& p : m_panes) {
        std::fill(p.levels.begin(), p.levels.end(), kNaN);
        std::fill(p.columnMax.begin(), p.columnMax.end(), kNaN);
        p.image.fill(kNoData);
        // With head at width - 1 and started false, the next AddBlock writes ring column 0 and
        // does not advance from the old time index.
        p.head = m_width - 1;
        p.started = false;
        p.written = 0;
    }
}

void CSgPicture::Remake(int panes, int width, int height, double samplesPerColumn)
{
    std::vector<Pane> old;
    old.swap(m_panes);
    const int oldWidth = m_width, oldHeight = m_height;
    const double oldSpc = m_samplesPerColumn;
    m_width = width;
    m_height = height;
    // The lower bound keeps the division in AddBlock finite.
    m_samplesPerColumn = std::max(samplesPerColumn, 1e-9);
    m_panes.resize(static_cast<std::size_t>(panes));
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (int i = 0; i < panes; ++i) {
        Pane& p = m_panes[static_cast<std::size_t>(i)];
        p.levels.assign(cells, kNaN);
        p.columnMax.assign(static_cast<std::size_t>(width), kNaN);
        p.image = QImage(width, height, QImage::Format_RGB32);
        p.image.fill(kNoData);
        p.head = width - 1;
        p.rowLevels.assign(static_cast<std::size_t>(height), kNaN);
        if (i >= static_cast<int>(old.size()))
            continue;
        const Pane& o = old[static_cast<std::size_t>(i)];
        p.started = o.started;
        p.lastCentre = o.lastCentre;
        // The last time index is recomputed in new columns, so the next block's advance is
        // measured on the new scale.
        p.lastColumn = static_cast<std::int64_t>(std::floor(o.lastCentre / m_samplesPerColumn));
        p.written = o.written;
        if (!o.started || oldWidth <= 0)
            continue;
        // Column j shows what lay the same time back from the newest column.
        for (int j = 0; j < width; ++j) {
            // An old column is chosen by its age on the old scale. If old columns held 1000
            // samples and new ones hold 500, new column j = width - 2 has age 0.5, which rounds to
            // 1. Ages at or past the old width stay empty.
            const double age = (width - 1 - j) * m_samplesPerColumn / oldSpc;
            const auto a = static_cast<std::int64_t>(std::floor(age + 0.5));
            if (a >= oldWidth)
                continue;
            // The old ring index is counted back from the old head: head 3 and age 5 in a width of
            // 100 give 98.
            const int from = static_cast<int>((o.head - a + oldWidth) % oldWidth);
            if (std::isnan(o.columnMax[static_cast<std::size_t>(from)]))
                continue;
            const float* src = &o.levels[static_cast<std::size_t>(from) * oldHeight];
            float* dst = &p.levels[static_cast<std::size_t>(j) * height];
            for (int y = 0; y < height; ++y) {
                // Each new row takes the nearest old row: from 101 rows to 51, row 10 reads row
                // 20.
                const int oy = height > 1 ? static_cast<int>(std::lround(
                                                static_cast<double>(y) * (oldHeight - 1) / (height - 1)))
                                          : 0;
                dst[y] = src[oy];
            }
            p.columnMax[static_cast<std::size_t>(j)] = o.columnMax[static_cast<std::size_t>(from)];
            ColourColumn(p, j);
        }
    }
}

const float* CSgPicture::RowsOf(Pane& p, const float* binLevels, int point, bool logarithmic)
{
    // The bin-to-row mapping is rebuilt only when height, point, rate or scale differ from what it
    // was built for.
    if (!p.rows.Matches(m_height, point, m_rate, logarithmic))
        p.rows.Configure(m_height, point, m_rate, logarithmic);
    p.rows.Map(binLevels, p.rowLevels.data());
    return p.rowLevels.data();
}

void CSgPicture::AddBlock(int pane, const float* binLevels, int point, bool logarithmic,
                          std::int64_t centre)
{
    if (pane < 0 || pane >= Panes())
        return;
    Pane& p = m_panes[static_cast<std::size_t>(pane)];
    const float* rows = RowsOf(p, binLevels, point, logarithmic);
    const auto column = static_cast<std::int64_t>(std::floor(centre / m_samplesPerColumn));
    std::int64_t advance = 1;
    if (p.started)
        advance = std::max<std::int64_t>(column - p.lastColumn, 0);
    p.started = true;
    p.lastCentre = centre;
    p.lastColumn = std::max(column, p.lastColumn);
    if (advance == 0) {
        // A block in the same column merges into the newest column instead of taking a new one.
        WriteColumn(p, p.head, rows, true);
        return;
    }
    // A block moving the picture on by more than its width fills all of it.
    for (std::int64_t i = 0, n = std::min<std::int64_t>(advance, m_width); i < n; ++i) {
        p.head = (p.head + 1) % m_width;
        WriteColumn(p, p.head, rows, false);
    }
    // `written` counts every advance, including columns beyond the width.
    p.written += advance;
}

void CSgPicture::PutColumn(int pane, int x, const float* binLevels, int point, bool logarithmic)
{
    if (pane < 0 || pane >= Panes() || x < 0 || x >= m_width)
        return;
    Pane& p = m_panes[static_cast<std::size_t>(pane)];
    // With head fixed at width - 1, RingIndex maps x to x, so LevelAt and Draw read column x where
    // it was put.
    p.head = m_width - 1;   // ring index x is column x
    p.started = true;
    ++p.written;
    WriteColumn(p, x, RowsOf(p, binLevels, point, logarithmic), false);
}

void CSgPicture::WriteColumn(Pane& p, int ring, const float* rowLevels, bool merge)
{
    float* dst = &p.levels[static_cast<std::size_t>(ring) * m_height];
    float top = -std::numeric_limits<float>::infinity();
    // Merging keeps the louder level of each row, but only into a column that already has data; an
    // empty column is overwritten.
    if (merge && !std::isnan(p.columnMax[static_cast<std::size_t>(ring)])) {
        for (int y = 0; y < m_height; ++y) {
            dst[y] = std::max(dst[y], rowLevels[y]);
            top = std::max(top, dst[y]);
        }
    } else {
        for (int y = 0; y < m_height; ++y) {
            dst[y] = rowLevels[y];
            top = std::max(top, dst[y]);
        }
    }
    p.columnMax[static_cast<std::size_t>(ring)] = top;
    ColourColumn(p, ring);
}

void CSgPicture::ColourColumn(Pane& p, int ring)
{
    const float* src = &p.levels[static_cast<std::size_t>(ring) * m_height];
    uchar* bits = p.image.bits();
    const qsizetype stride = p.image.bytesPerLine();
    const SgColourTable& table = *m_table;
    // A column without data is painted entirely in kNoData, whatever its levels hold.
    const bool empty = std::isnan(p.columnMax[static_cast<std::size_t>(ring)]);
    for (int y = 0; y < m_height; ++y) {
        // Only pixel `ring` of each scan line is written, directly into the image bits.
        auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
        line[ring] = empty ? kNoData : table[static_cast<std::size_t>(LevelIndex(src[y], m_low, m_high))];
    }
}

void CSgPicture::Recolour()
{
    // Every column of every pane is repainted, because the table or the range changed.
    for (Pane& p : m_panes)
        for (int x = 0; x < m_width; ++x)
            ColourColumn(p, x);
}

void CSgPicture::UpdateAutoRange()
{
    if (!m_style.autoRange)
        return;
    float top = -std::numeric_limits<float>::infinity();
    for (const Pane& p : m_panes)
        for (float v : p.columnMax)
            if (!std::isnan(v))
                top = std::max(top, v);
    // With no data anywhere, the current range is kept.
    if (!std::isfinite(top))
        return;
    // The loudest level is held to at least -200 dB before rounding up to a multiple of 5.
    const double high = std::ceil(std::max<double>(top, -200.0) / kAutoStep) * kAutoStep;
    // An unchanged range skips the repaint of every pixel.
    if (high == m_high && m_low == high - kAutoDepth)
        return;
    m_high = high;
    m_low = high - kAutoDepth;
    Recolour();
}

float CSgPicture::LevelAt(int pane, int x, int y) const
{
    if (pane < 0 || pane >= Panes() || x < 0 || x >= m_width || y < 0 || y >= m_height)
        return kNaN;
    const Pane& p = m_panes[static_cast<std::size_t>(pane)];
    // RingIndex turns the shown column into a ring index, so x = 0 is the oldest column.
    return p.levels[static_cast<std::size_t>(RingIndex(p, x)) * m_height + y];
}

std::int64_t CSgPicture::ColumnsWritten(int pane) const
{
    if (pane < 0 || pane >= Panes())
        return 0;
    const Pane& p = m_panes[static_cast<std::size_t>(pane)];
    // Only columns with a maximum count, so the result is at most the width, unlike `written`.
    return std::count_if(p.columnMax.begin(), p.columnMax.end(), [](float v) { return !std::isnan(v); });
}

QImage CSgPicture::PaneImage(int pane) const
{
    QImage out(m_width, m_height, QImage::Format_RGB32);
    out.fill(kNoData);
    if (pane < 0 || pane >= Panes())
        return out;
    QPainter painter(&out);
    // The image is painted through Draw, so it shows the same left-to-right order as the display.
    Draw(painter, pane, QPoint(0, 0));
    return out;
}

void CSgPicture::Draw(QPainter& painter, int pane, QPoint at) const
{
    if (pane < 0 || pane >= Panes())
        return;
    const Pane& p = m_panes[static_cast<std::size_t>(pane)];
    // Ring columns head+1 .. width-1 are the oldest, 0 .. head the newest.
    const int older = m_width - 1 - p.head;
    // With width 100 and head 29, ring columns 30..99 go to x 0..69 and 0..29 to x 70..99; with
    // head at width - 1, only the second drawing remains.
    if (older > 0)
        painter.drawImage(at, p.image, QRect(p.head + 1, 0, older, m_height));
    painter.drawImage(at + QPoint(older, 0), p.image, QRect(0, 0, p.head + 1, m_height));
}

/*
 * Turns one channel's samples into spectrogram columns. CSgStream gathers incoming pieces into
 * overlapping blocks of N; CSgLevels windows each block, runs an FFT and gives every bin a level
 * in dB; CSgRows maps those bins onto picture rows on a linear or logarithmic axis. RowFrequency
 * and FrequencyRow convert between rows and frequencies, and BlockForColumn picks the block that a
 * whole-file column shows. Each class sizes its buffers in Configure, so Configure must come
 * before Push, Compute or Map.
 */
#include "SgColumns.h"

#include "Fft.h"
#include "WindowFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::int64_t BlockCount(std::int64_t samples, int point, int hop)
{
    if (samples < point || point <= 0 || hop <= 0)
        return 0;
    // Example: 10000 samples, N = 2048, H = 512 give (10000 - 2048) / 512 + 1 = 15 + 1 = 16
    // blocks.
    return (samples - point) / hop + 1;
}

void CSgStream::Configure(int point, int hop)
{
    m_point = std::max(point, 1);
    // The hop is held to 1 .. N, so Advance's count of kept samples is never negative.
    m_hop = std::clamp(hop, 1, m_point);
    m_buffer.assign(static_cast<std::size_t>(m_point), 0.0);
    // Resetting after the resize stops m_fill from pointing past a buffer that has shrunk.
    Reset();
}

void CSgStream::Reset()
{
    m_fill = 0;
    m_samples = 0;
    m_blocks = 0;
    m_nextStart = 0;
}

void CSgStream::Advance()
{
    // Keep the last N - hop samples: they begin the next block.
    const std::size_t keep = static_cast<std::size_t>(m_point - m_hop);
    // With no overlap (hop = N), nothing is kept and the next block fills from empty.
    if (keep > 0)
        std::memmove(m_buffer.data(), m_buffer.data() + m_hop, keep * sizeof(double));
    m_fill = keep;
}

void CSgLevels::Configure(int point, int window)
{
    // An unchanged size and window skip the rebuild, so calling this before every block costs
    // little.
    if (point == m_point && window == m_window)
        return;
    m_point = point;
    m_window = window;
    const std::size_t n = static_cast<std::size_t>(point);
    // When WindowTable gives no table, the all-ones start leaves the block unwindowed.
    m_table.assign(n, 1.0);
    // A copy of the analyzer's table: its cache is rebuilt whenever another
    // user asks for another size.
    if (const double* t = WindowTable(window, point))
        std::copy(t, t + n, m_table.begin());
    double sum = 0;
    for (double w : m_table)
        sum += w;
    // A sine of amplitude a sitting on a bin gives |X| = a × sum / 2 there, and squaring that
    // times 4 / sum² leaves a². A zero sum gives scale 0, so every bin reads the floor.
    m_scale = sum != 0 ? 4.0 / (sum * sum) : 0.0;
    m_re.assign(n, 0.0);
    m_im.assign(n, 0.0);
    m_work.assign(n, 0.0);
}

void CSgLevels::Compute(const double* block, float* out)
{
    const std::size_t n = static_cast<std::size_t>(m_point);
    for (std::size_t i = 0; i < n; ++i)
        m_work[i] = block[i] * m_table[i];
    if (!fft_double(static_cast<unsigned>(m_point), 0, m_work.data(), nullptr, m_re.data(),
                    m_im.data())) {
        std::fill(out, out + Bins(), kSgFloorDb);
        return;
    }
    const int bins = Bins();
    for (int k = 0; k < bins; ++k) {
        // The two edge bins have no mirror image: their amplitude is |X| / sum.
        const double edge = (k == 0 || k == bins - 1) ? 0.25 : 1.0;
        const double power = (m_re[k] * m_re[k] + m_im[k] * m_im[k]) * m_scale * edge;
        // Powers at or under 1e-30 (-300 dB) become the floor, so log10 never sees zero.
        out[k] = power > 1e-30 ? static_cast<float>(10.0 * std::log10(power)) : kSgFloorDb;
    }
}

double LogAxisBottom(double rate)
{
    const double top = rate / 2;
    // Example: 48000 Hz gives 20 Hz; 300 Hz gives 15 Hz, since its top is 150 Hz.
    return top > 200 ? 20.0 : top / 10;
}

double RowFrequency(double y, int rows, double rate, bool logarithmic)
{
    if (rows < 2)
        return rate / 2;
    const double u = (rows - 1 - y) / (rows - 1);   // 0 at the bottom row, 1 at the top
    if (!logarithmic)
        return u * rate / 2;
    const double lo = LogAxisBottom(rate), hi = rate / 2;
    // Example: rate 48000, 101 rows, y = 50: u = 0.5, so the result is sqrt(20 × 24000) ≈ 693 Hz.
    return lo * std::pow(hi / lo, u);
}

double FrequencyRow(double frequency, int rows, double rate, bool logarithmic)
{
    if (rows < 2)
        return 0;
    double u;
    if (!logarithmic) {
        u = frequency / (rate / 2);
    } else {
        const double lo = LogAxisBottom(rate), hi = rate / 2;
        // Zero or negative frequencies land far below the bottom row instead of taking the log of
        // a non-positive number.
        u = frequency > 0 ? std::log(frequency / lo) / std::log(hi / lo) : -1e9;
    }
    return (rows - 1) - u * (rows - 1);
}

void CSgRows::Configure(int rows, int point, double rate, bool logarithmic)
{
    m_rows = std::max(rows, 0);
    m_point = point;
    m_rate = rate;
    m_log = logarithmic;
    m_map.assign(static_cast<std::size_t>(m_rows), Row{0, 0, 0.0f});
    const int last = point / 2;   // the highest bin
    const double binsPerHz = point / rate;
    for (int y = 0; y < m_rows; ++y) {
        const double centre = RowFrequency(y, m_rows, rate, logarithmic) * binsPerHz;
        // The row covers the frequencies half-way to its neighbours.
        const double top = RowFrequency(y - 0.5, m_rows, rate, logarithmic) * binsPerHz;
        const double bottom = RowFrequency(y + 0.5, m_rows, rate, logarithmic) * binsPerHz;
        // Both ends are rounded inward, so only bins strictly inside the row's band count.
        int lo = static_cast<int>(std::ceil(std::max(bottom, 0.0)));
        int hi = static_cast<int>(std::floor(std::min(top, static_cast<double>(last))));
        Row r;
        if (lo <= hi) {
            r = {lo, hi, 0.0f};
        } else {
            // No bin inside: interpolate between the two bins around the centre.
            const double c = std::clamp(centre, 0.0, static_cast<double>(last));
            // This stays below last so that bin below + 1 exists. Example: centre 3.3 gives lo =
            // 4, hi = 3, frac = 0.3.
            const int below = std::min(static_cast<int>(std::floor(c)), last - 1);
            r = {below + 1, below, static_cast<float>(c - below)};
        }
        m_map[static_cast<std::size_t>(y)] = r;
    }
}

void CSgRows::Map(const float* levels, float* out) const
{
    for (int y = 0; y < m_rows; ++y) {
        const Row& r = m_map[static_cast<std::size_t>(y)];
        if (r.lo <= r.hi) {
            float v = levels[r.lo];
            for (int k = r.lo + 1; k <= r.hi; ++k)
                v = std::max(v, levels[k]);
            out[y] = v;
        } else {
            // Here hi is the lower bin and frac its distance to hi + 1, so levels must have N/2 +
            // 1 entries for the configured point.
            const float a = levels[r.hi], b = levels[r.hi + 1];
            out[y] = a + (b - a) * r.frac;
        }
    }
}

std::int64_t BlockForColumn(int x, int width, std::int64_t samples, int point, int hop)
{
    const std::int64_t blocks = BlockCount(samples, point, hop);
    if (blocks <= 1 || width <= 0)
        return 0;
    // The column's centre in sample frames. Example: 1000 columns, 480000 samples, N = 2048, H =
    // 512, x = 0: t = 240, floor((240 - 1024) / 512 + 0.5) = -2, clamped to 0.
    const double t = (x + 0.5) / width * static_cast<double>(samples);
    // Subtracting N/2 compares t with each block's centre instead of its start.
    const double k = std::floor((t - point / 2.0) / hop + 0.5);
    return static_cast<std::int64_t>(std::clamp(k, 0.0, static_cast<double>(blocks - 1)));
}

/*
 * Folds successive blocks of values into an average or a hold. Configure clamps its settings and
 * resets only on a real change. Add allocates on the first block after a reset, and starts afresh
 * whenever the length changes.
 */
#include "SAAverage.h"

#include <algorithm>
#include <cmath>

void CSAVectorAverage::Configure(int mode, int count, double tau)
{
    mode = std::clamp(mode, 0, ZV_AVG_MODE_COUNT - 1);
    count = std::clamp(count, ZV_AVG_COUNT_MIN, ZV_AVG_COUNT_MAX);
    // A non-finite time constant falls back to 1 s before clamping.
    tau = std::clamp(std::isfinite(tau) ? tau : 1.0, ZV_AVG_TAU_MIN, ZV_AVG_TAU_MAX);
    if (mode == m_mode && count == m_count && tau == m_tau)
        return;
    m_mode = mode;
    m_count = count;
    m_tau = tau;
    Reset();
}

void CSAVectorAverage::Reset()
{
    m_blocks = 0;
    m_head = 0;
    m_len = 0;
    m_avg.clear();
    m_sum.clear();
    m_ring.clear();
    // shrink_to_fit returns the ring's memory, which can reach ZV_AVG_FIFO_VALUES floats.
    m_ring.shrink_to_fit();
    m_last.clear();
}

std::size_t CSAVectorAverage::Capacity(std::size_t len) const
{
    const auto want = static_cast<std::size_t>(m_count);
    if (len == 0)
        return want;
    // With count 16, len 65536 would fit 512 blocks, capped to 16; len 2^22 fits only 8.
    return std::clamp<std::size_t>(ZV_AVG_FIFO_VALUES / len, 1, want);
}

const double* CSAVectorAverage::Add(const double* v, std::size_t len, double seconds)
{
    if (len != m_len)
        Reset();
    if (m_mode == ZV_AVG_OFF) {
        m_last.assign(v, v + len);
        m_len = len;
        m_blocks = 1;
        return m_last.data();
    }
    if (m_len == 0) {
        m_avg.assign(len, 0.0);
        if (m_mode == ZV_AVG_FIFO) {
            m_sum.assign(len, 0.0);
            m_ring.assign(len * Capacity(len), 0.0f);
        }
        m_len = len;
    }
    switch (m_mode) {
    case ZV_AVG_FIFO: {
        const std::size_t cap = m_ring.size() / len;
        float* slot = m_ring.data() + m_head * len;
        // Once the ring is full, the slot being written still holds the oldest block, which leaves
        // the sum before the new one enters.
        const bool full = m_blocks >= cap;
        for (std::size_t i = 0; i < len; ++i) {
            const float stored = static_cast<float>(v[i]);
            if (full)
                m_sum[i] -= slot[i];
            slot[i] = stored;
            m_sum[i] += stored;
        }
        m_head = (m_head + 1) % cap;
        if (!full)
            ++m_blocks;
        if (m_head == 0 && full) {
            // Once per turn of the ring the sum is formed afresh, so that the
            // rounding of the additions and subtractions never accumulates.
            std::fill(m_sum.begin(), m_sum.end(), 0.0);
            for (std::size_t b = 0; b < cap; ++b) {
                const float* s = m_ring.data() + b * len;
                for (std::size_t i = 0; i < len; ++i)
                    m_sum[i] += s[i];
            }
        }
        // Divides by the blocks actually held, so before the ring fills, the average of 3 blocks
        // is their sum over 3.
        const double inv = 1.0 / static_cast<double>(m_blocks);
        for (std::size_t i = 0; i < len; ++i)
            m_avg[i] = m_sum[i] * inv;
        break;
    }
    case ZV_AVG_EXP: {
        ++m_blocks;
        const double t = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
        // With tau 1 s and 0.1 s blocks, the time weight is about 0.095. Block 1 still takes
        // weight 1 and block 2 weight 0.5, so the first ten blocks form a plain mean.
        const double alpha = std::max(1.0 - std::exp(-t / m_tau), 1.0 / static_cast<double>(m_blocks));
        for (std::size_t i = 0; i < len; ++i)
            m_avg[i] += alpha * (v[i] - m_avg[i]);
        break;
    }
    default: {   // infinite: the running mean
        ++m_blocks;
        // Weight 1/k makes the average after k blocks the mean of all k, without keeping a sum.
        const double alpha = 1.0 / static_cast<double>(m_blocks);
        for (std::size_t i = 0; i < len; ++i)
            m_avg[i] += alpha * (v[i] - m_avg[i]);
        break;
    }
    }
    return m_avg.data();
}

void CSAHold::Configure(bool maximum, double decayDbPerSecond)
{
    const double d = std::isfinite(decayDbPerSecond)
        ? std::clamp(decayDbPerSecond, 0.0, ZV_HOLD_DECAY_MAX)
        : 0.0;
    if (maximum == m_max && d == m_decay)
        return;
    m_max = maximum;
    m_decay = d;
    Reset();
}

void CSAHold::Reset()
{
    m_held.clear();
}

void CSAHold::Add(const double* power, std::size_t len, double seconds)
{
    // The first block after a reset or a length change is taken as it stands.
    if (len != m_held.size()) {
        m_held.assign(power, power + len);
        return;
    }
    const double t = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
    // A decay of d dB/s over t seconds scales a power by 10^(-d t / 10).
    const double factor = std::pow(10.0, -m_decay * t / 10.0);
    if (m_max) {
        for (std::size_t i = 0; i < len; ++i)
            m_held[i] = std::max(m_held[i] * factor, power[i]);
    } else {
        // A minimum hold rises by the inverse factor: 10 dB/s over 1 s gives factor 0.1, so a held
        // minimum grows tenfold unless a lower power arrives. A factor that underflowed to 0
        // leaves the minimum undecayed.
        const double up = factor > 0.0 ? 1.0 / factor : 1.0;
        for (std::size_t i = 0; i < len; ++i)
            m_held[i] = std::min(m_held[i] * up, power[i]);
    }
}

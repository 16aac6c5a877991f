// Averaging and holds of series across blocks, for the spectrum display and the
// measurement figures.
//
// CSAVectorAverage averages vectors of one length: FIFO over the last N blocks,
// exponential with a time constant (the weight of a block follows from its
// duration: 1 - exp(-T / tau), and never less than 1 / blocks seen, so the first
// blocks are not pulled towards zero), or infinite (the mean of every block since
// the last reset). CSAHold keeps the per-element maximum or minimum, decaying
// towards the present at a rate in dB per second (0: held for ever).
//
// Both are used by one thread at a time; they allocate on the first block after a
// reset or a change of length and throw std::bad_alloc when that fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum : int {
    ZV_AVG_OFF = 0,
    ZV_AVG_FIFO = 1,
    ZV_AVG_EXP = 2,
    ZV_AVG_INFINITE = 3,
    ZV_AVG_MODE_COUNT = 4,
};
enum : int { ZV_AVG_POWER = 0, ZV_AVG_COMPLEX = 1 };

// Limits of the settings (the panel and the command line refuse others).
constexpr int ZV_AVG_COUNT_MIN = 2;
constexpr int ZV_AVG_COUNT_MAX = 256;
constexpr double ZV_AVG_TAU_MIN = 0.1;
constexpr double ZV_AVG_TAU_MAX = 60.0;
constexpr double ZV_HOLD_DECAY_MAX = 1000.0;   // dB/s

// A FIFO keeps at most this many values in its ring; a longer one holds fewer
// blocks (see CSAVectorAverage::Capacity).
constexpr std::size_t ZV_AVG_FIFO_VALUES = std::size_t(1) << 25;

struct stAverageSettings {
    int mode = ZV_AVG_OFF;
    int kind = ZV_AVG_POWER;
    int count = 16;        // FIFO length, 2 to 256
    double tau = 1.0;      // exponential time constant in s, 0.1 to 60
    bool peakHold = false;
    bool minHold = false;
    double peakDecay = 0.0;   // dB/s, 0 = infinite hold
    double minDecay = 0.0;    // dB/s, 0 = infinite hold

    bool operator==(const stAverageSettings&) const = default;
};

class CSAVectorAverage {
public:
    // Sets the mode; a change of mode, count or time constant starts afresh.
    void Configure(int mode, int count, double tau);
    void Reset();
    // Adds one block of `len` values lasting `seconds`; returns the average (len
    // values, valid until the next call). A length change starts afresh. With
    // mode off the block itself is returned.
    const double* Add(const double* v, std::size_t len, double seconds);
    // Blocks in the average now (FIFO: at most its capacity).
    std::size_t Blocks() const { return m_blocks; }
    // The blocks a FIFO of this length holds: count, fewer when count x len
    // exceeds ZV_AVG_FIFO_VALUES (at least 1).
    std::size_t Capacity(std::size_t len) const;
    const double* Data() const { return m_avg.data(); }
    std::size_t Length() const { return m_len; }

private:
    int m_mode = ZV_AVG_OFF;
    int m_count = 16;
    double m_tau = 1.0;
    std::size_t m_len = 0;
    std::size_t m_blocks = 0;
    std::size_t m_head = 0;          // FIFO: next slot to write
    std::vector<double> m_avg;
    std::vector<double> m_sum;       // FIFO: sum of the ring
    std::vector<float> m_ring;       // FIFO: the blocks, as stored (float)
    std::vector<double> m_last;      // mode off: a copy of the block
};

class CSAHold {
public:
    // maximum: peak hold, else minimum hold. decay in dB/s, 0 holds for ever.
    void Configure(bool maximum, double decayDbPerSecond);
    void Reset();
    // Folds in a block of powers (len values, each >= 0) lasting `seconds`.
    void Add(const double* power, std::size_t len, double seconds);
    const double* Data() const { return m_held.data(); }
    std::size_t Length() const { return m_held.size(); }
    bool Empty() const { return m_held.empty(); }

private:
    bool m_max = true;
    double m_decay = 0.0;
    std::vector<double> m_held;
};

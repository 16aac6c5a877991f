// From samples to spectrogram columns.
//
// CSgStream cuts one channel's samples into blocks of N with a hop of H sample
// frames, whatever pieces they arrive in: after S samples it has handed out
// exactly floor((S - N) / H) + 1 blocks (none while S < N), block k covering
// samples k H .. k H + N - 1. CSgLevels turns one block into the level of every
// bin. CSgRows maps the bins onto the rows of a picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Number of blocks a stream of `samples` sample frames gives.
std::int64_t BlockCount(std::int64_t samples, int point, int hop);

class CSgStream {
public:
    // Starts afresh with blocks of `point` and the given hop (1 <= hop <= point).
    void Configure(int point, int hop);
    // Forgets the buffered samples and the counts; keeps the block geometry.
    void Reset();
    // Appends samples; for each block that becomes complete, calls
    // onBlock(const double* block, std::int64_t firstSample) with N values.
    template <typename Take>
    void Push(const double* samples, std::size_t count, Take&& onBlock)
    {
        while (count > 0) {
            const std::size_t room = static_cast<std::size_t>(m_point) - m_fill;
            const std::size_t take = count < room ? count : room;
            for (std::size_t i = 0; i < take; ++i)
                m_buffer[m_fill + i] = samples[i];
            m_fill += take;
            samples += take;
            count -= take;
            m_samples += static_cast<std::int64_t>(take);
            if (m_fill == static_cast<std::size_t>(m_point)) {
                onBlock(static_cast<const double*>(m_buffer.data()), m_nextStart);
                ++m_blocks;
                m_nextStart += m_hop;
                Advance();
            }
        }
    }
    int Point() const { return m_point; }
    int Hop() const { return m_hop; }
    std::int64_t Samples() const { return m_samples; }
    std::int64_t Blocks() const { return m_blocks; }

private:
    void Advance();
    int m_point = 0;
    int m_hop = 1;
    std::vector<double> m_buffer;
    std::size_t m_fill = 0;
    std::int64_t m_samples = 0;
    std::int64_t m_blocks = 0;
    std::int64_t m_nextStart = 0;
};

// The level of every bin 0 .. N/2 of one windowed block, in dB against a full-
// scale sine: a sine of amplitude a (samples scaled to -1 .. 1) centred on a bin
// reads 20 log10(a) there, whatever the window. Bins of digital silence read
// kSgFloorDb.
constexpr float kSgFloorDb = -300.0f;
class CSgLevels {
public:
    // Point: a power of two of at least 2; window: the analyzer's window code.
    void Configure(int point, int window);
    int Point() const { return m_point; }
    int Window() const { return m_window; }
    int Bins() const { return m_point / 2 + 1; }
    // block: N samples; out: Bins() levels.
    void Compute(const double* block, float* out);

private:
    int m_point = 0;
    int m_window = -1;
    std::vector<double> m_table;   // the window with its gain
    double m_scale = 0;            // 4 / (sum of the table) squared
    std::vector<double> m_re, m_im, m_work;
};

// The lowest frequency of a logarithmic axis: 20 Hz, or a tenth of the top for
// very low rates.
double LogAxisBottom(double rate);
// The frequency of picture row y (0 = top) of `rows`: linear, (rows - 1 - y) /
// (rows - 1) x rate / 2; logarithmic, from LogAxisBottom at the bottom row to
// rate / 2 at the top, evenly in log frequency. Fractional rows are allowed.
double RowFrequency(double y, int rows, double rate, bool logarithmic);
// The (fractional) row of a frequency: the inverse of RowFrequency.
double FrequencyRow(double frequency, int rows, double rate, bool logarithmic);

// Which bins each row of a picture shows. A row covering several bins shows the
// loudest of them (a narrow line stays visible however many bins share a row);
// a row between two bins shows the level interpolated in dB.
class CSgRows {
public:
    void Configure(int rows, int point, double rate, bool logarithmic);
    bool Matches(int rows, int point, double rate, bool logarithmic) const
    {
        return rows == m_rows && point == m_point && rate == m_rate && logarithmic == m_log;
    }
    int Rows() const { return m_rows; }
    // levels: N/2 + 1 bin levels; out: one level per row, top row first.
    void Map(const float* levels, float* out) const;

private:
    struct Row {
        int lo, hi;      // loudest of bins lo .. hi, or when lo > hi:
        float frac;      // interpolated between bins hi and hi + 1... see Map
    };
    int m_rows = 0;
    int m_point = 0;
    double m_rate = 0;
    bool m_log = false;
    std::vector<Row> m_map;
};

// The block a column of a whole-file picture shows: the block whose centre lies
// nearest to time (x + 0.5) / width x the file's length. Blocks that would
// reach past the end do not exist; a file shorter than one block has block 0
// (padded with zeros).
std::int64_t BlockForColumn(int x, int width, std::int64_t samples, int point, int hop);

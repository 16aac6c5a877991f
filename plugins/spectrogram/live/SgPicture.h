// CSgPicture: the pixels of the spectrogram, one pane per shown channel. Each
// pane keeps the level (dB) of every pixel and the coloured image of it; the
// columns form a ring, the newest at the right edge.
//
// Time. A pane column stands for `samplesPerColumn` = span x rate / width sample
// frames. A block centred at sample c lands in column floor(c / samplesPerColumn):
// blocks sharing a column are merged (the loudest level of each row stays), and a
// block that moves the picture on by several columns fills each of them, so the
// picture has neither gaps nor columns shown twice for a block.
//
// Not thread-safe: the owner holds a lock around every call (the intake's).
#pragma once
#include "SgColumns.h"
#include "SgColourMaps.h"

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <vector>

struct stSgStyle {
    int map = 0;
    bool autoRange = true;
    double low = -120.0;
    double high = 0.0;
    bool operator==(const stSgStyle&) const = default;
};

class CSgPicture {
public:
    CSgPicture() { Resize(1, 1, 1); }

    // Panes of width x height pixels. Existing columns are kept, stretched or
    // squeezed to the new size, the newest staying at the right edge.
    void Resize(int panes, int width, int height);
    // The time scale: span seconds across the width at the given rate. A change
    // re-spaces the existing columns.
    void SetTime(double spanSeconds, double rate);
    // Colours and level range; the whole picture is coloured again on a change.
    void SetStyle(const stSgStyle& style);
    // Empties every pane.
    void Clear();

    // One block's bin levels (N/2 + 1 of them) for pane `pane`, centred at
    // sample frame `centre` (never decreasing within a pane until Clear).
    void AddBlock(int pane, const float* binLevels, int point, bool logarithmic,
                  std::int64_t centre);
    // Whole-file pictures: column x (0 = left) gets the block's levels; the
    // picture is then read with column 0 at the left.
    void PutColumn(int pane, int x, const float* binLevels, int point, bool logarithmic);
    // With automatic range: the range that follows the loudest level shown now
    // (the picture is coloured again when it moves). Call after a batch.
    void UpdateAutoRange();

    int Panes() const { return static_cast<int>(m_panes.size()); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    double SamplesPerColumn() const { return m_samplesPerColumn; }
    // The range the colours use now (the automatic one when chosen).
    double Low() const { return m_low; }
    double High() const { return m_high; }
    const stSgStyle& Style() const { return m_style; }
    // Level at column x (0 = left) and row y of a pane; NaN where there is no data.
    float LevelAt(int pane, int x, int y) const;
    // Columns that received data since the last Clear (for tests: at most Width()).
    std::int64_t ColumnsWritten(int pane) const;
    // The pane as it is shown, column 0 at the left.
    QImage PaneImage(int pane) const;
    // Draws the pane with its top-left corner at `at`.
    void Draw(QPainter& p, int pane, QPoint at) const;

    static constexpr QRgb kNoData = 0xFF1C1C1C;

private:
    struct Pane {
        std::vector<float> levels;   // column-major: column * height + row
        std::vector<float> columnMax;
        QImage image;
        int head = 0;                // ring index of the newest column
        bool started = false;
        std::int64_t lastColumn = 0; // time index of the newest column
        std::int64_t lastCentre = 0;
        std::int64_t written = 0;
        CSgRows rows;
        std::vector<float> rowLevels;
    };
    int RingIndex(const Pane& p, int x) const { return (p.head + 1 + x) % m_width; }
    void WriteColumn(Pane& p, int ring, const float* rowLevels, bool merge);
    void ColourColumn(Pane& p, int ring);
    void Recolour();
    void Remake(int panes, int width, int height, double samplesPerColumn);
    const float* RowsOf(Pane& p, const float* binLevels, int point, bool logarithmic);

    std::vector<Pane> m_panes;
    int m_width = 0;
    int m_height = 0;
    double m_span = 10.0;
    double m_rate = 44100.0;
    double m_samplesPerColumn = 1.0;
    stSgStyle m_style;
    double m_low = -120.0;
    double m_high = 0.0;
    const SgColourTable* m_table = &ColourMapTable(0);
};

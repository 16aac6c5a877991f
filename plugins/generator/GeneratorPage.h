// The generator's page: the two channels' waveforms as they are generated,
// drawn with the oscilloscope's look (the record's background, grid, line and
// point colours, zoom, amplification, line width, point radius, draw type and
// vertical offsets). While the generator publishes, the page shows the last
// published frame; otherwise a preview of the current settings. The trace
// starts at the first rising zero crossing of the record's trigger channel, so
// a periodic wave stands still. User-interface thread only; a timer repaints
// ten times a second while the page is shown.
#pragma once
#include "GeneratorExport.h"
#include "ParamMessages.h"

#include <QTimer>
#include <QWidget>

#include <vector>

class CGeneratorSource;

class CGeneratorPage : public QWidget {
public:
    explicit CGeneratorPage(CGeneratorSource* pSource, QWidget* pParent = nullptr);

    // Re-reads the texts of the current language.
    void Retext() { update(); }
    // The samples the next paint draws for each channel: from the trace's
    // start, as many as fit across the plot at the zoom.
    stGeneratorShown Shown() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    // The samples the next paint draws (normalised, interleaved) and where the
    // drawing starts.
    void Samples(std::vector<double>& values, int& channels, std::uint32_t& rate, std::size_t& start) const;

    CGeneratorSource* m_pSource;
    QTimer m_timer;
};

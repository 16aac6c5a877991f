// The generator's control panel: per channel the wave type, frequency,
// amplitude, duty cycle and phase; the sample rate, resolution and channel
// count; the page's zoom and draw type; the playback switch. Every change goes
// to the source at once and its one key to the store. Playback is off at every
// start; when the output device is missing or refuses, the panel says so and
// the switch goes off. User-interface thread only.
#pragma once
#include "Playback.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QKeyEvent;
class CGeneratorSource;
class CSEComboBox;
class CSpineditctrl;
struct stGeneratorPara;

class CGeneratorPanel : public QWidget {
public:
    CGeneratorPanel(CGeneratorSource* pSource, QWidget* pParent = nullptr);
    ~CGeneratorPanel() override;

    // Shows the source's current record in the controls (after a reload, a
    // reset or the host's calibration) and brings playback up to date.
    void Load();
    // Texts of the current language, keeping every selection.
    void Retext();
    // The message line: the last problem the panel reports.
    QString Message() const;
    CPlayback& Playback() { return m_playback; }

    // The controls, for tests.
    CSEComboBox* TypeBox(int c) const { return m_type[c]; }
    CSpineditctrl* FrequencySpin(int c) const { return m_freq[c]; }
    CSpineditctrl* AmplitudeSpin(int c) const { return m_amp[c]; }
    CSpineditctrl* DutySpin(int c) const { return m_duty[c]; }
    CSpineditctrl* PhaseSpin(int c) const { return m_phase[c]; }
    CSEComboBox* RateBox() const { return m_rate; }
    CSEComboBox* BitsBox() const { return m_bits; }
    CSEComboBox* ChannelsBox() const { return m_channels; }
    CSpineditctrl* ZoomSpin() const { return m_zoom; }
    CSEComboBox* DrawTypeBox() const { return m_drawType; }
    QCheckBox* PlaybackBox() const { return m_playbackBox; }
    // The output device list: "Default", then every output by name, read when
    // the list is opened. The choice is kept by name ("OutputDevice").
    CSEComboBox* OutputBox() const { return m_output; }
    void FillOutputs();

protected:
    // F1 opens the generator's help topic.
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void Change(const stGeneratorPara& para, int channel);
    void OnPlayback(bool bOn);
    void ShowProblem(const QString& text);
    void FitFrequencyRange();
    void EnableChannel(int c);
    void OnOutputChosen();

    CGeneratorSource* m_pSource;
    CPlayback m_playback;
    QLabel* m_channelLabel[2];
    QLabel* m_head[5];
    CSEComboBox* m_type[2];
    CSpineditctrl* m_freq[2];
    CSpineditctrl* m_amp[2];
    CSpineditctrl* m_duty[2];
    CSpineditctrl* m_phase[2];
    QLabel* m_rateLabel;
    QLabel* m_bitsLabel;
    QLabel* m_channelsLabel;
    QLabel* m_zoomLabel;
    QLabel* m_drawLabel;
    CSEComboBox* m_rate;
    CSEComboBox* m_bits;
    CSEComboBox* m_channels;
    CSpineditctrl* m_zoom;
    CSEComboBox* m_drawType;
    QCheckBox* m_playbackBox;
    CSEComboBox* m_output;
    QLabel* m_message;
    bool m_bLoading = false;
};

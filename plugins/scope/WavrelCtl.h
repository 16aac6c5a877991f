// CWavrelCtl: the oscilloscope's control panel, two rows of 19 controls (row 1
// channel A, row 2 channel B). Every change builds a record naming only the
// changed field, applies it to the display and writes that one key. The panel
// follows the capturer's channel selection: with channel A alone the mix list
// and every channel-B control are locked. User-interface thread.
#pragma once
#include "ColorBtn.h"
#include "SEComboBox.h"
#include "Spineditctrl.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

class CShow;

class CWavrelCtl : public QWidget {
public:
    // Control identifiers of the panel.
    enum : int {
        IdBackground = 3003, IdGrid = 3004, IdLine1 = 3005, IdPoint1 = 3006, IdLine2 = 3007,
        IdPoint2 = 3008, IdWave1 = 3015, IdWave2 = 3016, IdMix = 3032, IdOffset1 = 3037,
        IdAmplify1 = 3038, IdFluor = 3039, IdRadius1 = 3040, IdWidth1 = 3041, IdZoom = 3042,
        IdOffset2 = 3043, IdAmplify2 = 3044, IdRadius2 = 3045, IdWidth2 = 3046,
    };

    CWavrelCtl(CShow* pDisplay, QWidget* pParent = nullptr);
    ~CWavrelCtl() override;   // stores the two offsets

    // Loads every control from the display's settings.
    void UpdateFromShow();
    // The offset spins show the offsets the display draws with (it sets them
    // itself when the frames change between one and two channels).
    void SyncOffsets();
    // The capturer's channel selection: 0 "Generator", 1 "A", 2 "A & B".
    void ApplyCaptureSelection(std::uint16_t selection);
    // Re-applies every translated text after a language change.
    void RetextControls();

    // The wave-type list's entries and DrawType values; -1 for a value not listed.
    static int WaveIndexOf(int drawType);
    static int DrawTypeOf(int waveIndex);

    QWidget* Control(int id) const;
    std::uint16_t CaptureSel() const { return m_captureSel; }

    // The controls stand in columns of two (channel A above channel B) that flow
    // into further bands where the width runs out; the host gives the panel the
    // height its width needs.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    struct Column {
        QWidget* top;
        QWidget* bottom;
        int widthDu;   // at least; a label or list takes the width its text needs
        int group;     // columns of one group stay in one band where they fit
    };
    int Arrange(int width, bool apply) const;
    int ColumnWidth(const Column& c) const;
    void Build();
    void FillLists();
    void OnMixChanged(int index);
    void OnChannelList(int channel, int id);
    void OnColour(int id);
    void OnSpin(int id, double value);
    void ApplyChannel(int channel, std::uint32_t mask, const std::function<void(struct stChannelPara&)>& set);

    QPointer<CShow> m_display;
    CColorBtn* m_colour[6] = {};          // 3003 3004 3005 3007 3006 3008
    CSEComboBox* m_mix = nullptr;
    CSEComboBox* m_width[2] = {};
    CSEComboBox* m_radius[2] = {};
    CSEComboBox* m_wave[2] = {};
    CSpineditctrl* m_fluor = nullptr;
    CSpineditctrl* m_zoom = nullptr;
    CSpineditctrl* m_amplify[2] = {};
    CSpineditctrl* m_offset[2] = {};
    std::uint16_t m_captureSel = 255;
    int m_savedMixSel = 0;
    int m_lastMix = 0;
    bool m_loading = false;
    std::vector<Column> m_columns;
    class QLabel* m_label[6] = {};   // Persistence, Zoom, Amplify A/B, Offset A/B
};

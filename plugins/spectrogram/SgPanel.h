// CSgPanel: the spectrogram's control panel. Shows the settings record and
// changes it: every change writes its key at once and tells the display.
// User-interface thread only.
#pragma once
#include "SgIntake.h"

#include "HoverTip.h"

#include <QPushButton>
#include <QWidget>

class QLabel;
class CSpineditctrl;
class CSEComboBox;
class CSgShow;

// A push button (checkable or not) with a tooltip and a status-bar prompt.
class CSgButton : public QPushButton {
public:
    explicit CSgButton(QWidget* pParent = nullptr) : QPushButton(pParent) {}
    void SetTipText(const QString& text) { m_hover.SetTipText(this, text, true); }
    void SetPrompt(const QString& text) { m_hover.SetPrompt(text, true); }
    const CHoverTip& Hover() const { return m_hover; }

protected:
    bool event(QEvent* pEvent) override;

private:
    CHoverTip m_hover;
};

class CSgPanel : public QWidget {
public:
    enum : int {
        kSource = 3101, kChannel = 3102, kPoint = 3103, kOverlap = 3104, kWindow = 3105,
        kSpan = 3106, kLogFrequency = 3107, kAutoRange = 3108, kLowDb = 3109, kHighDb = 3110,
        kColourMap = 3111, kPause = 3112,
    };
    CSgPanel(CSgSettings& settings, CSgShow* pShow, QWidget* pParent = nullptr);

    void RefreshControls();
    void Retext();
    // The source chosen in the capture panel: shown, greyed, and analysed.
    void FollowSource(int source);

    CSEComboBox* Combo(int id) const;
    CSpineditctrl* Spin(int id) const;
    CSgButton* Button(int id) const;

    // The change handlers (what the controls' signals call).
    void OnCombo(int id, int index);
    void OnSpin(int id, double value);
    void OnButton(int id, bool checked);

protected:
    bool event(QEvent* pEvent) override;

private:
    void ApplyTexts();
    void FillLists();
    template <typename ChangeFn>
    void Change(std::uint32_t mask, ChangeFn change);

    CSgSettings& m_settings;
    CSgShow* m_pShow;
    CSEComboBox* m_source;
    CSEComboBox* m_channel;
    CSEComboBox* m_point;
    CSEComboBox* m_overlap;
    CSEComboBox* m_window;
    CSEComboBox* m_map;
    CSpineditctrl* m_span;
    CSpineditctrl* m_low;
    CSpineditctrl* m_high;
    CSgButton* m_log;
    CSgButton* m_auto;
    CSgButton* m_pause;
    QLabel* m_labels[9];
};

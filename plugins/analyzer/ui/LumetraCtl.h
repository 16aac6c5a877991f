// CLumetraCtl: the analyzer's control panel. Shows the settings record and
// changes it: every change writes its one key at once and asks the display for
// the redraw or re-analysis it needs. User-interface thread only.
#pragma once
#include "SASettings.h"

#include "HoverTip.h"

#include <QPushButton>
#include <QWidget>

class CColorBtn;
class CSpineditctrl;
class CSEComboBox;
class CSAShow;

// A check button with a tooltip and a status-bar prompt (3004, 3005).
class CSACheckButton : public QPushButton {
public:
    explicit CSACheckButton(QWidget* pParent = nullptr);
    void SetTipText(const QString& text) { m_hover.SetTipText(this, text, true); }
    void SetPrompt(const QString& text) { m_hover.SetPrompt(text, true); }
    const CHoverTip& Hover() const { return m_hover; }

protected:
    bool event(QEvent* pEvent) override;

private:
    CHoverTip m_hover;
};

class CLumetraCtl : public QWidget {
public:
    enum : int {
        kHLog = 3004, kVLog = 3005, kBackground = 3009, kGrid = 3010, kLine1 = 3011,
        kLine2 = 3012, kSType = 3013, kSource = 3014, kPoint = 3015, kWindow = 3016,
        kYZoom = 3019, kXZoom = 3020,
    };
    CLumetraCtl(CSASettings& settings, CSAShow* pShow, QWidget* pParent = nullptr);

    // Shows the record's values.
    void RefreshControls();
    // Applies every text again in the current language.
    void Retext();

    // The controls, for tests.
    CColorBtn* ColourButton(int id) const;
    CSpineditctrl* Spin(int id) const { return id == kXZoom ? m_xZoom : m_yZoom; }
    CSEComboBox* Combo(int id) const;
    CSACheckButton* Check(int id) const { return id == kHLog ? m_hLog : m_vLog; }

    // The change handlers (what the controls' signals call).
    void OnSource(int index);
    void OnPoint(int index);
    void OnSType(int index);
    void OnWindow(int index);
    void OnColour(int id, COLORREF colour);
    void OnXZoom(double value);
    void OnYZoom(double value);
    void OnCoordinate(int id, bool checked);

protected:
    bool event(QEvent* pEvent) override;

private:
    void ApplyTexts();
    void FillList(CSEComboBox* pBox, const char* const* items, int count, bool translate);
    // Changes the record under its lock, sets the mask and writes the key.
    template <typename Change>
    void Change(std::uint32_t mask, int which, Change change);

    CSASettings& m_settings;
    CSAShow* m_pShow;
    CColorBtn* m_background;
    CColorBtn* m_grid;
    CColorBtn* m_line1;
    CColorBtn* m_line2;
    CSpineditctrl* m_xZoom;
    CSpineditctrl* m_yZoom;
    CSEComboBox* m_source;
    CSEComboBox* m_point;
    CSEComboBox* m_sType;
    CSEComboBox* m_window;
    CSACheckButton* m_hLog;
    CSACheckButton* m_vLog;
};

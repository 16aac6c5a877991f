// CLumetraCtl: the analyzer's control panel. Shows the settings record and
// changes it: every change writes its one key at once and asks the display for
// the redraw or re-analysis it needs. User-interface thread only.
#pragma once
#include "SASettings.h"

#include "HoverTip.h"

#include <QPushButton>
#include <QWidget>

#include <vector>

class CColorBtn;
class CSpineditctrl;
class CSEComboBox;
class CSAShow;
class QMenu;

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
        // Averaging, holds and figures.
        kMeasure = 3030, kReset = 3031, kAvgMode = 3032, kAvgKind = 3033, kAvgCount = 3034,
        kAvgTau = 3035, kPeakHold = 3036, kMinHold = 3037, kPeakDecay = 3038, kMinDecay = 3039,
        kWeighting = 3040, kHarmonics = 3041, kBandLo = 3042, kBandHi = 3043,
        // References.
        kRefStore = 3050, kRefClear = 3051, kRefDiff = 3052, kRefChoice = 3053,
        // The amplitude spectrum's unit, its dBFS axis and the columns.
        kUnit = 3060, kColumnRule = 3061, kDbTop = 3062, kDbRange = 3063,
    };
    CLumetraCtl(CSASettings& settings, CSAShow* pShow, QWidget* pParent = nullptr);
    // The Reset button goes first: its hover tip is a member of the panel.
    ~CLumetraCtl() override;

    // Shows the record's values.
    void RefreshControls();
    // The display's zoom and pan of the frequency axis (the wheel, a drag):
    // stored, shown and drawn (LumetraUnitCtl.cpp).
    void SetFrequencyView(double zoom, double pan);
    // Applies every text again in the current language.
    void Retext();

    // The panel lays itself out in bands of two rows for the width it has and
    // needs the height heightForWidth gives.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The controls, for tests.
    CColorBtn* ColourButton(int id) const;
    CSpineditctrl* Spin(int id) const { return id == kXZoom ? m_xZoom : m_yZoom; }
    CSEComboBox* Combo(int id) const;
    CSACheckButton* Check(int id) const;
    // The averaging, hold and figure controls by id (null for other ids).
    QWidget* MeasureControl(int id) const;

    // The change handlers (what the controls' signals call).
    void OnSource(int index);
    // The source chosen in the capture panel: shown, greyed, and analysed.
    void FollowSource(int source);
    void OnPoint(int index);
    void OnSType(int index);
    void EnableForType();
    void OnWindow(int index);
    void OnColour(int id, COLORREF colour);
    void OnXZoom(double value);
    void OnYZoom(double value);
    void OnCoordinate(int id, bool checked);
    // Averaging, holds and figures: a combo index, a check state or a value.
    void OnMeasureSetting(int id, double value);
    // The Reset button: averages and holds start afresh.
    void OnReset();
    // References: keep the shown traces; remove one (its index) or all (-1).
    void OnStoreReference();
    void OnClearReference(int index);
    // The list "Clear…" offers: one action per reference (data: its index) and
    // "All references" (data -1). The caller owns it.
    QMenu* ClearMenu() const;
    QPushButton* ReferenceButton(int id) const
    {
        return id == kRefStore ? m_refStore : id == kRefClear ? m_refClear : id == kRefDiff ? m_refDiff : nullptr;
    }
    CSEComboBox* ReferenceChoice() const { return m_refChoice; }
    // The difference switch and the reference it is taken from (a list index).
    void OnDifference(bool on);
    void OnChooseReference(int index);
    // The list of references and the switch as the display has them.
    void RefreshReferenceControls();

protected:
    bool event(QEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    // A column of the panel: two controls (either may be null) with their
    // ids, its width and the controls' heights in dialog units, and the group
    // it is kept with.
    struct Column {
        QWidget* top;
        QWidget* bottom;
        int topId, bottomId;
        int width, topHeight, bottomHeight;
        int group;
    };
    void AddColumn(const Column& column);
    // Places the columns for a width (when apply) and returns the height used.
    int Arrange(int width, bool apply);
    int PreferredWidth() const;
    int ColumnWidth(const Column& column) const;
    // Places the controls again and asks the host for the height they need.
    void Relayout();
    void ApplyTexts();
    void FillList(CSEComboBox* pBox, const char* const* items, int count, bool translate);
    // The averaging, hold and figure controls (LumetraMeasureCtl.cpp).
    void CreateMeasureControls();
    void ApplyMeasureTexts();
    void RefreshMeasureControls();
    // The reference controls (LumetraRefCtl.cpp).
    void CreateReferenceControls();
    void ApplyReferenceTexts();
    // The unit, dBFS axis and column controls (LumetraUnitCtl.cpp).
    void CreateUnitControls();
    void ApplyUnitTexts();
    void RefreshUnitControls();
    void OnUnitSetting(int id, double value);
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
    CSACheckButton* m_measure = nullptr;
    QPushButton* m_reset = nullptr;
    CHoverTip m_resetHover;
    CSEComboBox* m_avgMode = nullptr;
    CSEComboBox* m_avgKind = nullptr;
    CSEComboBox* m_weighting = nullptr;
    CSpineditctrl* m_avgCount = nullptr;
    CSpineditctrl* m_avgTau = nullptr;
    CSACheckButton* m_peakHold = nullptr;
    CSACheckButton* m_minHold = nullptr;
    CSpineditctrl* m_peakDecay = nullptr;
    CSpineditctrl* m_minDecay = nullptr;
    CSpineditctrl* m_harmonics = nullptr;
    CSpineditctrl* m_bandLo = nullptr;
    CSpineditctrl* m_bandHi = nullptr;
    CSACheckButton* m_refStore = nullptr;
    CSACheckButton* m_refClear = nullptr;
    CSACheckButton* m_refDiff = nullptr;
    CSEComboBox* m_refChoice = nullptr;
    CSEComboBox* m_unit = nullptr;
    CSEComboBox* m_columnRule = nullptr;
    CSpineditctrl* m_dbTop = nullptr;
    CSpineditctrl* m_dbRange = nullptr;
    std::vector<Column> m_columns;
};

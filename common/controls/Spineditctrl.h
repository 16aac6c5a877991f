// CSpineditctrl: the spin edit. A numeric field with up/down arrows and a
// drop-down list of preset values, with a tooltip and a status-bar prompt.
//
// The owner sets Minimum, Maximum, optionally Step, StepKind and DisplayFormat,
// adds the presets, then the tooltip and prompt, and sets Value when it loads its
// settings. ValueChanged carries the value whenever the user changes it: an arrow
// step (buttons, Up/Down keys, wheel), a preset picked from the list, or a typed
// number committed with Enter or by leaving the field. Typed numbers may carry the
// format's unit ("12.5 dB", "12.5dB", "12.5"). Every value is clamped to
// [Minimum, Maximum]. Setting Value from code fires nothing. A text that is not a
// number puts the current value back. User-interface thread only.
#pragma once
#include "HoverTip.h"

#include <QStringList>
#include <QWidget>

class QAbstractSpinBox;
class QLineEdit;
class QListWidget;
class QToolButton;
class CSpinField;
class CPresetPopup;

class CSpineditctrl : public QWidget {
    Q_OBJECT
public:
    explicit CSpineditctrl(QWidget* pParent = nullptr);
    ~CSpineditctrl() override;

    // Appends a preset to the drop-down list, shown as it stands; returns its index.
    int AddPreset(const QString& text);
    void SetTipText(const QString& text);
    // The status-bar prompt; cleared again when the mouse leaves.
    void SetPrompt(const QString& text);

    double GetValue() const { return m_value; }
    // Clamped to the range; NaN is refused. Fires no ValueChanged.
    void SetValue(double dValue);
    double GetMinimum() const { return m_minimum; }
    void SetMinimum(double dMinimum);
    double GetMaximum() const { return m_maximum; }
    void SetMaximum(double dMaximum);
    // 1 adds Step per arrow click, 3 multiplies or divides by Step (zvspin).
    unsigned char GetStepKind() const { return m_stepKind; }
    void SetStepKind(unsigned char nKind) { m_stepKind = nKind; }
    double GetStep() const { return m_step; }
    void SetStep(double dStep);
    QString GetDisplayFormat() const { return m_format; }
    // A printf format for one double, e.g. "%g %%"; any other format shows "%g".
    void SetDisplayFormat(const QString& format);

    QStringList Presets() const { return m_presets; }
    // The text in the field.
    QString Text() const;
    // Opens the preset list below the field (also Alt+Down or F4 in the field).
    void ShowPresets();

    // The parts, for tests and for the owner's focus chain.
    QLineEdit* EditField() const;
    QAbstractSpinBox* SpinBox() const;
    QToolButton* DropButton() const { return m_dropButton; }
    // The preset list while it is open, otherwise null.
    QListWidget* PresetList() const;

    const CHoverTip& Hover() const { return m_hover; }
    QSize sizeHint() const override;

signals:
    void ValueChanged(double dValue);

protected:
    bool event(QEvent* pEvent) override;

private:
    friend class CSpinField;
    friend class CPresetPopup;

    void ShowValue();
    void CommitTyped();
    void StepBy(int nSteps);
    bool CanStep(int nDirection) const;
    void ChoosePreset(int nIndex);
    void UserSets(double dValue);
    bool TextEdited() const;

    CSpinField* m_field = nullptr;
    QToolButton* m_dropButton = nullptr;
    CPresetPopup* m_popup = nullptr;
    CHoverTip m_hover;
    QStringList m_presets;
    QString m_shown;
    double m_value = 0.0;
    double m_minimum = 0.0;
    double m_maximum = 100.0;
    double m_step = 1.0;
    unsigned char m_stepKind = 1;
    QString m_format = QStringLiteral("%g");
};

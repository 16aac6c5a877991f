// CSEComboBox: a drop-down list box with a tooltip and a status-bar prompt, and
// CSEEdit, its edit part, which ends editing on Enter.
//
// The prompt goes to the top-level window once when the mouse enters the box and,
// with the clear-on-leave flag set (the default), is cleared once when it leaves.
// An editable box gets a CSEEdit as its edit part: Enter commits the typed text
// and stays in the box instead of reaching the dialog's default button.
// User-interface thread only.
#pragma once
#include "HoverTip.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

class CSEEdit : public QLineEdit {
public:
    explicit CSEEdit(QWidget* pParent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
};

class CSEComboBox : public QComboBox {
public:
    // Balloon-style tooltips; kept with the tooltip style flags.
    static constexpr unsigned kTipBalloon = 0x40;

    explicit CSEComboBox(QWidget* pParent = nullptr);
    ~CSEComboBox() override;

    // A null text is ignored. The first text registers the tool; later texts
    // replace it. bActivate switches the tooltip on or off.
    void SetTipText(const QString& text, bool bActivate = true);
    // The same with a numbered string resource; an empty or missing one changes
    // nothing.
    void SetTipText(int nResourceId, bool bActivate = true);
    void SetPrompt(const QString& text, bool bClearOnLeave = true);
    void SetPrompt(int nResourceId, bool bClearOnLeave = true);

    // Tooltip style flags (0 or kTipBalloon); read when the tooltip is made.
    void SetTipStyle(unsigned nStyle) { m_tipStyle = nStyle; }
    unsigned TipStyle() const { return m_tipStyle; }

    // Hides QComboBox::setEditable: an editable box gets a CSEEdit and does not
    // add typed texts to its list.
    void setEditable(bool bEditable);
    // The edit part, null while the box is a plain drop-down list.
    CSEEdit* Edit() const;

    const CHoverTip& Hover() const { return m_hover; }

protected:
    bool event(QEvent* pEvent) override;

private:
    CHoverTip m_hover;
    unsigned m_tipStyle = 0;
    QPointer<CSEEdit> m_edit; // owned by the box once set as its edit part
};

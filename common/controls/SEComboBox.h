// CSEComboBox: a drop-down list box with a tooltip and a status-bar prompt, and
// CSEEdit, its edit part, which ends editing on Enter.
//
// The prompt goes to the top-level window once when the mouse enters the box and,
// with the clear-on-leave flag set (the default), is cleared once when it leaves.
// Whatever way the box is made editable (setEditable, the "editable" property,
// setLineEdit with a plain line edit, through a QComboBox pointer or not), its
// edit part becomes a CSEEdit: Enter commits the typed text and stays in the box
// instead of reaching the dialog's default button. Typed texts are not added to
// the list.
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

    // The edit part, null while the box is a plain drop-down list. An edit part
    // put in by QComboBox itself or by a caller is replaced by a CSEEdit first.
    CSEEdit* Edit();

    const CHoverTip& Hover() const { return m_hover; }

protected:
    bool event(QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    // Puts a CSEEdit in place of an edit part that is not ours (keeping its text).
    void AdoptEdit();

    CHoverTip m_hover;
    QPointer<CSEEdit> m_edit; // owned by the box once set as its edit part
    bool m_adoptQueued = false;
};

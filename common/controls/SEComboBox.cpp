#include "SEComboBox.h"

#include "TextTable.h"

#include <QKeyEvent>

CSEEdit::CSEEdit(QWidget* pParent) : QLineEdit(pParent) {}

void CSEEdit::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() != Qt::Key_Return && pEvent->key() != Qt::Key_Enter) {
        QLineEdit::keyPressEvent(pEvent);
        return;
    }
    // Let the edit report the text (the box commits it), then end editing here:
    // the key must not go on to the dialog and press its default button.
    QLineEdit::keyPressEvent(pEvent);
    deselect();
    pEvent->accept();
    if (QWidget* box = parentWidget())
        box->setFocus(Qt::OtherFocusReason);
}

CSEComboBox::CSEComboBox(QWidget* pParent) : QComboBox(pParent) {}

CSEComboBox::~CSEComboBox() = default;

void CSEComboBox::SetTipText(const QString& text, bool bActivate)
{
    m_hover.SetTipText(this, text, bActivate);
}

void CSEComboBox::SetTipText(int nResourceId, bool bActivate)
{
    const QString text = LookupStringResource(nResourceId);
    if (text.isEmpty())
        return;
    SetTipText(text, bActivate);
}

void CSEComboBox::SetPrompt(const QString& text, bool bClearOnLeave)
{
    m_hover.SetPrompt(text, bClearOnLeave);
}

void CSEComboBox::SetPrompt(int nResourceId, bool bClearOnLeave)
{
    const QString text = LookupStringResource(nResourceId);
    if (text.isEmpty())
        return;
    SetPrompt(text, bClearOnLeave);
}

void CSEComboBox::setEditable(bool bEditable)
{
    if (!bEditable) {
        QComboBox::setEditable(false); // deletes the edit part
        m_edit = nullptr;
        return;
    }
    if (!m_edit || lineEdit() != m_edit.data()) {
        m_edit = new CSEEdit(this);
        setLineEdit(m_edit);
    }
    setInsertPolicy(QComboBox::NoInsert);
}

CSEEdit* CSEComboBox::Edit() const
{
    // A plain pointer, not a cast: the caller may run another deliverable's copy
    // of this code.
    return (m_edit && lineEdit() == m_edit.data()) ? m_edit.data() : nullptr;
}

bool CSEComboBox::event(QEvent* pEvent)
{
    if (m_hover.HandleEvent(this, pEvent))
        return true;
    return QComboBox::event(pEvent);
}

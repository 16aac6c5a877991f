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

CSEComboBox::CSEComboBox(QWidget* pParent) : QComboBox(pParent)
{
    setInsertPolicy(QComboBox::NoInsert);
}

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

void CSEComboBox::AdoptEdit()
{
    QLineEdit* current = lineEdit();
    if (!current || current == m_edit.data())
        return;
    // QComboBox takes over the current text and deletes the edit part it replaces.
    auto* edit = new CSEEdit(this);
    edit->setValidator(current->validator());
    edit->setCompleter(current->completer());
    m_edit = edit;
    setLineEdit(edit);
}

CSEEdit* CSEComboBox::Edit()
{
    AdoptEdit();
    // A plain pointer, not a cast: the caller may run another deliverable's copy
    // of this code.
    return (m_edit && lineEdit() == m_edit.data()) ? m_edit.data() : nullptr;
}

bool CSEComboBox::event(QEvent* pEvent)
{
    // QComboBox makes its edit part as a child of the box. The child is still
    // being built when it is announced, so it is replaced from the event loop
    // (and before that at the latest when the box is shown, focused, typed into
    // or asked for its edit part).
    if (pEvent->type() == QEvent::ChildAdded && !m_adoptQueued) {
        m_adoptQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_adoptQueued = false;
            AdoptEdit();
        }, Qt::QueuedConnection);
    }
    if (m_hover.HandleEvent(this, pEvent))
        return true;
    return QComboBox::event(pEvent);
}

void CSEComboBox::keyPressEvent(QKeyEvent* pEvent)
{
    AdoptEdit();
    QComboBox::keyPressEvent(pEvent);
}

void CSEComboBox::focusInEvent(QFocusEvent* pEvent)
{
    AdoptEdit();
    QComboBox::focusInEvent(pEvent);
}

void CSEComboBox::showEvent(QShowEvent* pEvent)
{
    AdoptEdit();
    QComboBox::showEvent(pEvent);
}

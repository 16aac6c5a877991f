// The analyzer panel's reference controls: a column of its own with "Store"
// (keeps the shown traces) and "Clear…" (a list of the kept references and
// "All references").
#include "LumetraCtl.h"

#include "SAShow.h"
#include "SEComboBox.h"
#include "TextTable.h"

#include <QMenu>

namespace {
QString Tref(const char* key)
{
    return LookupText(QString::fromLatin1(key));
}
} // namespace

// Builds the reference controls. "Store" and "Clear…" are plain push buttons, while the difference
// button stays checkable so that its clicked signal carries the new on state. The list keeps a
// width of at least sixteen characters.
void CLumetraCtl::CreateReferenceControls()
{
    m_refStore = new CSACheckButton(this);
    m_refStore->setCheckable(false);
    m_refClear = new CSACheckButton(this);
    m_refClear->setCheckable(false);
    m_refDiff = new CSACheckButton(this);
    m_refChoice = new CSEComboBox(this);
    // A width of its own, whatever the names: storing a reference moves nothing.
    m_refChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_refChoice->setMinimumContentsLength(16);
    AddColumn({m_refStore, m_refClear, kRefStore, kRefClear, 44, 12, 12, 2});
    AddColumn({m_refDiff, m_refChoice, kRefDiff, kRefChoice, 62, 12, 13, 2});
    QObject::connect(m_refDiff, &QPushButton::clicked, this, [this](bool c) { OnDifference(c); });
    QObject::connect(m_refChoice, &QComboBox::activated, this, [this](int i) { OnChooseReference(i); });
    QObject::connect(m_refStore, &QPushButton::clicked, this, [this] { OnStoreReference(); });
    // The menu is built again on each click from the current references and deleted when exec
    // returns. It opens just below the button. A dismissed menu returns null, and then nothing is
    // cleared.
    QObject::connect(m_refClear, &QPushButton::clicked, this, [this] {
        std::unique_ptr<QMenu> menu(ClearMenu());
        if (QAction* chosen = menu->exec(m_refClear->mapToGlobal(QPoint(0, m_refClear->height()))))
            OnClearReference(chosen->data().toInt());
    });
}

void CLumetraCtl::ApplyReferenceTexts()
{
    // Texts may be applied before the controls exist. All four controls are made together, so one
    // pointer is enough to check.
    if (!m_refStore)
        return;
    m_refStore->setText(Tref("IDLNG_TEXT_REFSTORE"));
    m_refStore->SetTipText(Tref("IDLNG_TOOLTIP_REFSTORE"));
    m_refStore->SetPrompt(Tref("IDLNG_PROMPT_REFSTORE"));
    m_refClear->setText(Tref("IDLNG_TEXT_REFCLEAR"));
    m_refClear->SetTipText(Tref("IDLNG_TOOLTIP_REFCLEAR"));
    m_refClear->SetPrompt(Tref("IDLNG_PROMPT_REFCLEAR"));
    m_refDiff->setText(Tref("IDLNG_TEXT_REFDIFF"));
    m_refDiff->SetTipText(Tref("IDLNG_TOOLTIP_REFDIFF"));
    m_refDiff->SetPrompt(Tref("IDLNG_PROMPT_REFDIFF"));
    m_refChoice->SetTipText(Tref("IDLNG_PROMPT_REFCHOICE"));
    m_refChoice->SetPrompt(Tref("IDLNG_PROMPT_REFCHOICE"));
    // The list is rebuilt so that its placeholder item also takes the new language.
    RefreshReferenceControls();
}

void CLumetraCtl::RefreshReferenceControls()
{
    if (!m_refChoice || !m_pShow)
        return;
    // With no references, the list holds one placeholder with data 0 and is disabled. Otherwise
    // the item whose creation time matches the chosen reference is selected, or else the first
    // item. For example, references created at 100 and 200 with 200 chosen select index 1.
    const auto& refs = m_pShow->References().Items();
    m_refChoice->clear();
    if (refs.empty())
        m_refChoice->addItem(Tref("IDLNG_REF_NONE"), QVariant(qint64(0)));
    int chosen = -1;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        m_refChoice->addItem(refs[i].name, QVariant(refs[i].created));
        if (refs[i].created == m_pShow->ChosenReference())
            chosen = static_cast<int>(i);
    }
    m_refChoice->setCurrentIndex(chosen >= 0 ? chosen : 0);
    m_refChoice->setEnabled(!refs.empty());
    // The button shows the stored on setting, not whether the difference can be drawn.
    m_refDiff->setChecked(m_pShow->DifferenceOn());
    Relayout();   // the list's width follows its names
}

void CLumetraCtl::OnDifference(bool on)
{
    if (!m_pShow)
        return;
    // Turned on with no choice made yet: the reference the list shows.
    if (on && !m_pShow->DifferenceShown() && m_refChoice->currentIndex() >= 0)
        m_pShow->ChooseReference(m_refChoice->currentData().toLongLong());
    // This comes after the choice, so its check and message see the reference that was just
    // chosen.
    m_pShow->SetDifference(on);
}

void CLumetraCtl::OnChooseReference(int index)
{
    if (m_pShow && index >= 0)
        m_pShow->ChooseReference(m_refChoice->itemData(index).toLongLong());
}

QMenu* CLumetraCtl::ClearMenu() const
{
    // The menu has no parent, so the caller owns it. Each reference item carries its list index,
    // and "All references" carries -1, which ClearReference reads as "remove all". For example,
    // two references give items 0 and 1, a separator, and then -1, which is disabled when the list
    // is empty.
    auto* menu = new QMenu();
    if (!m_pShow)
        return menu;
    const auto& refs = m_pShow->References().Items();
    for (int i = 0; i < static_cast<int>(refs.size()); ++i)
        menu->addAction(refs[static_cast<std::size_t>(i)].name)->setData(i);
    if (!refs.empty())
        menu->addSeparator();
    QAction* all = menu->addAction(Tref("IDLNG_REF_CLEARALL"));
    all->setData(-1);
    all->setEnabled(!refs.empty());
    return menu;
}

void CLumetraCtl::OnStoreReference()
{
    if (m_pShow)
        m_pShow->StoreReference();
}

void CLumetraCtl::OnClearReference(int index)
{
    if (m_pShow)
        m_pShow->ClearReference(index);
}

// CSEComboBox: the prompt in the main window's status bar, the tooltip, and
// Enter in the edit part.
#include "SEComboBox.h"
#include "TextTable.h"
#include "WidgetTestHelpers.h"

#include <QDialog>
#include <QHelpEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zvtest;

namespace {

// Each test gets a fresh PromptWindow with the combo at (20, 20), 120 x 24, shown and active. The
// pointer is then parked outside the combo and the recorded prompts are cleared, so a test starts
// unhovered and counts only its own prompts.
class SEComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<PromptWindow>();
        combo = new CSEComboBox(window->Central());
        combo->setGeometry(20, 20, 120, 24);
        combo->addItems({QStringLiteral("A"), QStringLiteral("A & B")});
        ASSERT_TRUE(ShowActive(window.get()));
        MoveTo(window->Central(), away);
        // Showing the window and moving the pointer may already have recorded prompts; they must
        // not count toward a test's expectations.
        window->prompts.clear();
    }

    // Three moves, all inside the 120 x 24 combo. A prompt sent on every move instead of once on
    // entry would show up as three entries.
    void Sweep()
    {
        MoveTo(combo, {5, 5});
        MoveTo(combo, {60, 12});
        MoveTo(combo, {110, 18});
    }

    // Sends the tooltip request straight to the combo, as the platform would after a hover. The
    // global position is derived from the same local point, so the tip can be placed near it.
    void ShowTip()
    {
        const QPoint pos(30, 10);
        QHelpEvent help(QEvent::ToolTip, pos, combo->mapToGlobal(pos));
        QCoreApplication::sendEvent(combo, &help);
    }

    bool TipShown() const
    {
        // TipWindow is null until the tip is first needed, so it is checked before asking whether
        // the tip is visible.
        return combo->Hover().TipWindow() && combo->Hover().TipWindow()->isVisible();
    }

    // Lies on the central widget but outside the combo's rectangle (x 20 to 140, y 20 to 44), so
    // moving here counts as leaving the combo.
    const QPoint away{300, 150};
    std::unique_ptr<PromptWindow> window;
    CSEComboBox* combo = nullptr;
};

TEST_F(SEComboBoxTest, PromptIsSentOnceOnEntryAndClearedOnceOnLeave)
{
    combo->SetPrompt(QStringLiteral("Source and channels"));
    Sweep();
    EXPECT_EQ(window->prompts, QStringList{QStringLiteral("Source and channels")});
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Source and channels"));

    // Two moves outside check that the clearing empty prompt is sent once on leave, not once per
    // move.
    MoveTo(window->Central(), away);
    MoveTo(window->Central(), away + QPoint(5, 5));
    EXPECT_EQ(window->prompts, (QStringList{QStringLiteral("Source and channels"), QString()}));
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());

    // Coming back shows it again.
    Sweep();
    // Three entries: the prompt, the empty clear, and the prompt again on re-entry.
    EXPECT_EQ(window->prompts.size(), 3);
    EXPECT_EQ(window->prompts.last(), QStringLiteral("Source and channels"));
}

TEST_F(SEComboBoxTest, WithoutClearOnLeaveThePromptStays)
{
    // The second argument false turns off clearing on leave, so the status bar keeps the text
    // after the pointer goes away.
    combo->SetPrompt(QStringLiteral("Wave type"), false);
    Sweep();
    MoveTo(window->Central(), away);
    EXPECT_EQ(window->prompts, QStringList{QStringLiteral("Wave type")});
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Wave type"));
}

// Neither the unset prompt nor an explicitly empty one sends anything, not even an empty clear on
// leave.
TEST_F(SEComboBoxTest, EmptyPromptIsNeverSent)
{
    Sweep();
    MoveTo(window->Central(), away);
    combo->SetPrompt(QString());
    Sweep();
    MoveTo(window->Central(), away);
    EXPECT_TRUE(window->prompts.isEmpty());
}

TEST_F(SEComboBoxTest, SecondTipTextReplacesTheFirstInTheOneTool)
{
    EXPECT_EQ(combo->Hover().TipWindow(), nullptr); // made on first use
    combo->SetTipText(QStringLiteral("first"));
    combo->SetTipText(QStringLiteral("second"));
    // "second" must survive, because the null text is dropped rather than stored.
    combo->SetTipText(QString()); // a null text is ignored
    MoveTo(combo, {30, 10});
    ShowTip();
    ASSERT_TRUE(TipShown());
    EXPECT_EQ(combo->Hover().TipWindow()->text(), QStringLiteral("second"));
    // The tip window's background is an exact light grey, not the style's default tooltip colour.
    EXPECT_EQ(combo->Hover().TipWindow()->palette().color(QPalette::Window), QColor(242, 242, 242));

    // Leaving hides it; a deactivated tip does not show.
    MoveTo(window->Central(), away);
    EXPECT_FALSE(TipShown());
    // The false argument deactivates the tip: the text is stored, but the following tooltip
    // request shows nothing.
    combo->SetTipText(QStringLiteral("third"), false);
    MoveTo(combo, {30, 10});
    ShowTip();
    EXPECT_FALSE(TipShown());
}

TEST_F(SEComboBoxTest, LongTipWrapsAtFourHundredPixels)
{
    // "channel " repeated 40 times gives 320 characters, far wider than 400 px. The tip is
    // therefore held to 400 px and wraps onto more than two lines.
    combo->SetTipText(QString(QStringLiteral("channel ")).repeated(40));
    MoveTo(combo, {30, 10});
    ShowTip();
    ASSERT_TRUE(TipShown());
    EXPECT_EQ(combo->Hover().TipWindow()->width(), 400);
    EXPECT_GT(combo->Hover().TipWindow()->height(), 2 * combo->fontMetrics().height());
}

TEST_F(SEComboBoxTest, ResourceTextsChangeNothingWhenMissing)
{
    // Only id 4711 is registered. Lookups of 4712 fail, and the test expects those calls to leave
    // the earlier texts in place.
    SetStringResource(4711, QStringLiteral("Channels"));
    combo->SetTipText(4711);
    combo->SetTipText(4712); // no such resource
    combo->SetPrompt(4711);
    combo->SetPrompt(4712);
    EXPECT_EQ(combo->Hover().TipText(), QStringLiteral("Channels"));
    EXPECT_EQ(combo->Hover().Prompt(), QStringLiteral("Channels"));
}

TEST(SEComboBoxEdit, EnterEndsEditingInTheBoxWithoutPressingTheDefaultButton)
{
    // Within a dialog, Enter would normally press the default button; this test checks that the
    // combo's edit part takes the key instead.
    QDialog dialog;
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    ok->setGeometry(150, 10, 60, 24);
    int okClicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });
    auto* combo = new CSEComboBox(&dialog);
    combo->setGeometry(10, 10, 120, 24);
    combo->addItems({QStringLiteral("A"), QStringLiteral("A & B")});
    combo->setEditable(true);
    ASSERT_NE(combo->Edit(), nullptr);
    ASSERT_TRUE(ShowActive(&dialog));
    combo->setFocus();

    combo->Edit()->clear();
    QTest::keyClicks(combo->Edit(), QStringLiteral("A & B"));
    // "A & B" matches item 1, so committing it selects index 1 while the dialog stays open and the
    // focus stays in the box.
    QTest::keyClick(combo->Edit(), Qt::Key_Return);
    EXPECT_EQ(okClicks, 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(combo->hasFocus());
    EXPECT_EQ(combo->currentIndex(), 1);

    // A text that is no entry is not added to the list.
    combo->Edit()->clear();
    QTest::keyClicks(combo->Edit(), QStringLiteral("B"));
    // Key_Enter (the keypad key) is checked as well as Key_Return; neither may reach the default
    // button.
    QTest::keyClick(combo->Edit(), Qt::Key_Enter);
    EXPECT_EQ(okClicks, 0);
    // The count stays 2: text typed that matches no entry is committed without being inserted.
    EXPECT_EQ(combo->count(), 2);
}

// However the box is made editable, Enter in its edit part commits the typed text
// and stays in the box: the dialog's default button is never pressed.
TEST(SEComboBoxEdit, EveryWayOfMakingTheBoxEditableGivesItsOwnEditPart)
{
    // Each way carries a name for SCOPED_TRACE, so a failure reports which way of turning on
    // editing broke.
    struct Way { const char* name; std::function<void(CSEComboBox*)> make; };
    const Way ways[] = {
        {"setEditable", [](CSEComboBox* c) { c->setEditable(true); }},
        {"through a QComboBox pointer", [](CSEComboBox* c) { static_cast<QComboBox*>(c)->setEditable(true); }},
        {"the editable property", [](CSEComboBox* c) { c->setProperty("editable", true); }},
        {"a plain line edit", [](CSEComboBox* c) { c->setLineEdit(new QLineEdit); }},
        {"a line edit with a validator", [](CSEComboBox* c) {
             auto* e = new QLineEdit;
             // The validator's parent is the combo, so the validator is destroyed with the combo.
             e->setValidator(new QIntValidator(0, 99, c));
             c->setLineEdit(e);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way gets a new dialog and combo, so state from one way does not carry into the
        // next.
        QDialog dialog;
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setDefault(true);
        ok->setGeometry(150, 10, 60, 24);
        int okClicks = 0;
        QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });
        auto* combo = new CSEComboBox(&dialog);
        combo->setGeometry(10, 10, 120, 24);
        combo->addItems({QStringLiteral("12"), QStringLiteral("34")});
        way.make(combo);
        ASSERT_TRUE(ShowActive(&dialog));
        combo->setFocus();
        // Typed at the box, as the keyboard does, without asking for the edit part.
        combo->lineEdit()->clear();
        // Keys go to the combo itself, as keyboard focus delivers them, not to the line edit
        // directly.
        QTest::keyClicks(combo, QStringLiteral("34"));
        QTest::keyClick(combo, Qt::Key_Return);
        EXPECT_EQ(okClicks, 0);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(combo->hasFocus());
        EXPECT_EQ(combo->currentIndex(), 1);
        // Even when a plain QLineEdit was passed in, the test expects the combo's line edit to be
        // a CSEEdit, and Edit() to return that same object.
        EXPECT_NE(dynamic_cast<CSEEdit*>(combo->lineEdit()), nullptr);
        EXPECT_EQ(static_cast<QLineEdit*>(combo->Edit()), combo->lineEdit());
        // A text that is no entry is not added to the list.
        combo->lineEdit()->clear();
        QTest::keyClicks(combo, QStringLiteral("77"));
        QTest::keyClick(combo, Qt::Key_Enter);
        EXPECT_EQ(okClicks, 0);
        EXPECT_EQ(combo->count(), 2);
        if (std::string(way.name) == "a line edit with a validator") {
            // The replaced edit part's validator still holds: letters are refused.
            combo->lineEdit()->clear();
            QTest::keyClicks(combo, QStringLiteral("x5"));
            // With the 0..99 integer validator, "x" is refused and "5" is accepted, so the
            // validator survives the edit part being swapped.
            EXPECT_EQ(combo->lineEdit()->text(), QStringLiteral("5"));
        }
    }
    // Back to a plain list: no edit part.
    CSEComboBox plain;
    plain.setEditable(true);
    // After editing is turned off again, Edit() must be null.
    plain.setEditable(false);
    EXPECT_EQ(plain.Edit(), nullptr);
}

} // namespace

// CSpineditctrl as its owners use it: presets, range, format, arrows, typed
// numbers, and ValueChanged carrying the value the user chose.
#include "Spineditctrl.h"
#include "WidgetTestHelpers.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QStyleOptionSpinBox>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace zvtest;

namespace {

// Each test gets the spin control at (20, 20), 110 x 24, plus a second line edit to take the focus
// when a test leaves the field. Every ValueChanged emission is recorded from before the window is
// shown.
class SpinEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<PromptWindow>();
        spin = new CSpineditctrl(window->Central());
        spin->setGeometry(20, 20, 110, 24);
        other = new QLineEdit(window->Central());
        other->setGeometry(20, 80, 110, 24);
        // Because the spy exists before showing, tests that expect it to be empty also show that
        // showing and presetting fire nothing.
        spy = std::make_unique<QSignalSpy>(spin, &CSpineditctrl::ValueChanged);
        ASSERT_TRUE(ShowActive(window.get()));
    }

    // The trigger level field of the capturer's panel.
    void TriggerLevel()
    {
        spin->SetMinimum(-100);
        spin->SetMaximum(100);
        // The printf-style format "%g %%" turns the value 0 into "0 %".
        spin->SetDisplayFormat(QStringLiteral("%g %%"));
        // Adds 21 presets, from 100 down to -100 in steps of 10, each as text such as "50 %".
        for (int v = 100; v >= -100; v -= 10)
            spin->AddPreset(QStringLiteral("%1 %").arg(v));
    }

    // The calibration fields of the options dialog.
    void Calibration()
    {
        spin->SetMinimum(-30.0);
        spin->SetMaximum(30.0);
        spin->SetDisplayFormat(QStringLiteral("%2.2f dB"));
        // Step kind 1 adds the step on each arrow: 0.25 becomes 0.26 after one up.
        spin->SetStep(0.01);
        spin->SetStepKind(1);
    }

    // The scope's zoom field.
    void Zoom()
    {
        spin->SetMinimum(0.03);
        spin->SetMaximum(100);
        spin->SetStep(1.1);
        // Step kind 3 multiplies or divides by the step: 1.0 becomes 1.1, then 1.21.
        spin->SetStepKind(3);
        spin->SetDisplayFormat(QStringLiteral("%g"));
        spin->SetValue(1.0);
    }

    // Select-all makes the typed text replace the old text. Key_Tab is emulated by moving the
    // focus to the other field, so the commit happens through focus loss rather than a key.
    void Type(const QString& text, Qt::Key end = Qt::Key_Return)
    {
        spin->setFocus();
        spin->EditField()->selectAll();
        QTest::keyClicks(spin->EditField(), text);
        if (end == Qt::Key_Tab)
            other->setFocus(); // leaving the field
        else
            QTest::keyClick(spin->EditField(), end);
    }

    // Returns the first argument of each recorded emission, in order.
    QList<double> Events() const
    {
        QList<double> values;
        for (const QList<QVariant>& args : *spy)
            values.append(args.at(0).toDouble());
        return values;
    }

    // Asks the style where the inner spin box draws its up and down buttons, so clicks land on
    // them whatever style is active. The option is filled as the spin box draws itself, with a
    // frame and arrows.
    QRect ArrowRect(QStyle::SubControl which) const
    {
        QStyleOptionSpinBox opt;
        opt.initFrom(spin->SpinBox());
        opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        opt.buttonSymbols = QAbstractSpinBox::UpDownArrows;
        opt.frame = true;
        return spin->SpinBox()->style()->subControlRect(QStyle::CC_SpinBox, &opt, which,
                                                         spin->SpinBox());
    }

    std::unique_ptr<PromptWindow> window;
    CSpineditctrl* spin = nullptr;
    QLineEdit* other = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(SpinEditTest, PickingAPresetFiresItsValueAndShowsItInTheFormat)
{
    TriggerLevel();
    EXPECT_EQ(spin->Text(), QStringLiteral("0 %"));

    Click(spin->DropButton(), spin->DropButton()->rect().center());
    QListWidget* list = spin->PresetList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 21);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("100 %")); // shown as added
    // Row 10 is "0 %": (100 - 0) / 10 rows down from the top.
    EXPECT_EQ(list->currentRow(), 10);                         // the current value, "0 %"
    // The list opens below the field and fits on the screen.
    EXPECT_GE(list->window()->geometry().top(), spin->mapToGlobal(QPoint(0, spin->height())).y());

    // Item 5 is 100 - 5 * 10 = 50.
    QListWidgetItem* fifty = list->item(5);
    ASSERT_EQ(fifty->text(), QStringLiteral("50 %"));
    // The item is scrolled into view first, so that its rectangle is inside the viewport when it
    // is clicked.
    list->scrollToItem(fifty);
    Click(list->viewport(), list->visualItemRect(fifty).center());

    EXPECT_EQ(Events(), QList<double>{50.0});
    EXPECT_EQ(spin->GetValue(), 50.0);
    EXPECT_EQ(spin->Text(), QStringLiteral("50 %"));
    EXPECT_EQ(spin->PresetList(), nullptr); // closed
}

TEST_F(SpinEditTest, PresetListByKeyboardAndEscape)
{
    TriggerLevel();
    spin->setFocus();
    // Alt+Down opens the list; F4 opens it too, as checked below.
    QTest::keyClick(spin->EditField(), Qt::Key_Down, Qt::AltModifier);
    QListWidget* list = spin->PresetList();
    ASSERT_NE(list, nullptr);
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(spin->PresetList(), nullptr);
    // Escape closes the list without firing ValueChanged.
    EXPECT_TRUE(spy->isEmpty());

    QTest::keyClick(spin->EditField(), Qt::Key_F4);
    list = spin->PresetList();
    ASSERT_NE(list, nullptr);
    // The list opens on row 10 ("0 %"), and Down moves to row 11 ("-10 %").
    QTest::keyClick(list, Qt::Key_Down); // from "0 %" to "-10 %"
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(Events(), QList<double>{-10.0});
    EXPECT_EQ(spin->Text(), QStringLiteral("-10 %"));
}

TEST_F(SpinEditTest, TypedNumbersKeepTheirDigitsAndFireOnce)
{
    Calibration();
    Type(QStringLiteral("12.345"));
    ASSERT_EQ(Events().size(), 1);
    // The value keeps all three typed decimals, even though the text is formatted with "%2.2f".
    EXPECT_EQ(Events().at(0), 12.345); // not the two decimals shown
    EXPECT_TRUE(spin->Text().endsWith(QStringLiteral(" dB")));

    // Leaving the field afterwards must not send the rounded text back.
    other->setFocus();
    EXPECT_EQ(Events().size(), 1);
    EXPECT_EQ(spin->GetValue(), 12.345);

    Type(QStringLiteral("-7.5dB"), Qt::Key_Tab); // with the unit, committed by leaving
    EXPECT_EQ(Events().last(), -7.5);
    // The trailing unit is accepted, and -7.5 is reformatted through "%2.2f dB" as "-7.50 dB".
    EXPECT_EQ(spin->Text(), QStringLiteral("-7.50 dB"));
}

TEST_F(SpinEditTest, OutOfRangeIsClampedAndGarbageRestoresTheValue)
{
    Calibration();
    // 45 is above the maximum of 30; it is clamped, and the event carries 30.
    Type(QStringLiteral("45"));
    EXPECT_EQ(Events(), QList<double>{30.0});
    EXPECT_EQ(spin->Text(), QStringLiteral("30.00 dB"));

    Type(QStringLiteral("-1000 dB"));
    EXPECT_EQ(Events().last(), -30.0);

    spy->clear();
    // Text that does not parse fires nothing and restores the previous value's formatted text.
    Type(QStringLiteral("loud"));
    EXPECT_TRUE(spy->isEmpty());
    EXPECT_EQ(spin->GetValue(), -30.0);
    EXPECT_EQ(spin->Text(), QStringLiteral("-30.00 dB"));
}

TEST_F(SpinEditTest, ArrowsAddTheStepOrMultiplyByIt)
{
    Calibration();
    spin->SetValue(0.25);
    spin->setFocus();
    QTest::keyClick(spin->EditField(), Qt::Key_Up);
    QTest::keyClick(spin->EditField(), Qt::Key_Down);
    QTest::keyClick(spin->EditField(), Qt::Key_Down);
    // 0.25 plus 0.01 gives 0.26, then two downs give 0.25 and 0.24. SetValue itself fired nothing.
    EXPECT_EQ(Events(), (QList<double>{0.26, 0.25, 0.24}));

    spy->clear();
    // Zoom ends with SetValue(1.0), which fires nothing, so only the clicks below are recorded.
    Zoom();
    // The arrow buttons themselves, as a user clicks them.
    const QRect up = ArrowRect(QStyle::SC_SpinBoxUp);
    const QRect down = ArrowRect(QStyle::SC_SpinBoxDown);
    ASSERT_TRUE(up.isValid() && down.isValid());
    Click(spin->SpinBox(), up.center());
    Click(spin->SpinBox(), up.center());
    Click(spin->SpinBox(), down.center());
    // 1.0 × 1.1 = 1.1, then × 1.1 = 1.21, then ÷ 1.1 = 1.1.
    EXPECT_EQ(Events(), (QList<double>{1.1, 1.21, 1.1}));
    EXPECT_EQ(spin->Text(), QStringLiteral("1.1"));
}

TEST_F(SpinEditTest, ArrowsStopAtTheLimitsWithoutFiring)
{
    Zoom();
    spin->SetValue(100);
    spin->setFocus();
    // At the maximum of 100, an up step would exceed it. The test expects no event and an
    // unchanged value.
    QTest::keyClick(spin->EditField(), Qt::Key_Up);
    EXPECT_TRUE(spy->isEmpty());
    EXPECT_EQ(spin->GetValue(), 100.0);

    spin->SetValue(0.031);
    // 0.031 / 1.1 ≈ 0.0282 is below 0.03, so the value is clamped to the minimum and one event
    // fires. A further down at the minimum fires nothing.
    QTest::keyClick(spin->EditField(), Qt::Key_Down); // 0.0282 clamps to the minimum
    EXPECT_EQ(Events(), QList<double>{0.03});
    QTest::keyClick(spin->EditField(), Qt::Key_Down);
    EXPECT_EQ(Events().size(), 1);
}

TEST_F(SpinEditTest, ValueFromCodeIsClampedAndFiresNothing)
{
    Calibration();
    spin->SetValue(3.0);
    EXPECT_EQ(spin->Text(), QStringLiteral("3.00 dB"));
    // SetValue from code clamps 99 to 30 without emitting.
    spin->SetValue(99.0);
    EXPECT_EQ(spin->GetValue(), 30.0);
    // NaN is refused and the value stays 30; -INFINITY clamps to the minimum, -30.
    spin->SetValue(std::nan("")); // refused, e.g. "nan" read from a settings file
    EXPECT_EQ(spin->GetValue(), 30.0);
    spin->SetValue(-INFINITY);
    EXPECT_EQ(spin->GetValue(), -30.0);
    EXPECT_TRUE(spy->isEmpty());
}

TEST_F(SpinEditTest, PromptGoesToTheMainWindowAndTheTipShows)
{
    spin->SetPrompt(QStringLiteral("Oscilloscope Calibration"));
    spin->SetTipText(QStringLiteral("Oscilloscope Calibration"));
    MoveTo(window->Central(), {300, 150});
    window->prompts.clear();
    MoveTo(spin->EditField(), {5, 5});
    // Moving from the edit field to the drop button stays inside one control, so only one prompt
    // is recorded.
    MoveTo(spin->DropButton(), {5, 5});
    EXPECT_EQ(window->prompts, QStringList{QStringLiteral("Oscilloscope Calibration")});
    MoveTo(window->Central(), {300, 150});
    EXPECT_EQ(window->prompts,
              (QStringList{QStringLiteral("Oscilloscope Calibration"), QString()}));

    // A tooltip request over the edit part reaches the control's tip.
    MoveTo(spin->EditField(), {5, 5});
    QHelpEvent help(QEvent::ToolTip, {5, 5}, spin->EditField()->mapToGlobal(QPoint(5, 5)));
    // The request goes to the edit part, a child, yet the tip shown is the one held in the
    // control's Hover().
    QApplication::sendEvent(spin->EditField(), &help);
    ASSERT_NE(spin->Hover().TipWindow(), nullptr);
    EXPECT_TRUE(spin->Hover().TipWindow()->isVisible());
    EXPECT_EQ(spin->Hover().TipWindow()->text(), QStringLiteral("Oscilloscope Calibration"));
}

} // namespace

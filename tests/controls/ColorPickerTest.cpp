// CColorBtn and its popup CColorWnd: choosing by mouse and keyboard, the
// keyboard chain, cancelling, the custom colour dialog, the notifications to the
// parent, the caption contrast, and placement near the screen edges.
#include "ColorBtn.h"
#include "ColorWnd.h"
#include "TextTable.h"
#include "WidgetTestHelpers.h"

#include <QColorDialog>
#include <QFile>
#include <QHelpEvent>
#include <QScreen>
#include <QToolTip>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using namespace zvtest;

namespace {

// One Notification signal as received: code, colour and control id; the defaulted == lets a whole
// recorded sequence be compared with EXPECT_EQ.
struct Note {
    int code;
    COLORREF colour;
    int id;
    bool operator==(const Note&) const = default;
};

// Lets gtest print Notes in failure messages with the colour in hex; std::dec restores the stream
// before the id.
std::ostream& operator<<(std::ostream& os, const Note& n)
{
    return os << "{" << n.code << ", 0x" << std::hex << n.colour << std::dec << ", " << n.id << "}";
}

// Palette cell 23, the mid grey whose caption contrast is black.
constexpr COLORREF kGrey50 = ZvRGB(127, 127, 127);
constexpr COLORREF kStart = ZvRGB(0, 0, 139); // "Dark blue", cell 5

// Each test gets a fresh window at (100,100) holding one button with id 3003 and colour kStart;
// every Notification is appended to notes, so tests can check the exact order.
class ColorPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<PromptWindow>();
        window->move(100, 100);
        // Parented to the central widget, so the window's unique_ptr destroys it; a test that
        // deletes it first sets this pointer to null.
        button = new CColorBtn(window->Central(), 3003);
        button->setText(QStringLiteral("Background"));
        // The height of 12 is requested only to show that the button enlarges itself.
        button->setGeometry(20, 20, 65, 12);
        button->SetColour(kStart);
        QObject::connect(button, &CColorBtn::Notification,
                         [this](int code, COLORREF colour, int id) {
                             notes.push_back({code, colour, id});
                         });
        // Asserted active so the synthetic key and mouse events below reach the button and its
        // popup.
        ASSERT_TRUE(ShowActive(window.get()));
    }

    // Returns the popup the click opened, or null when none opened; callers assert on it before
    // use.
    CColorWnd* Open()
    {
        Click(button, button->rect().center());
        return button->Popup();
    }

    void Key(CColorWnd* popup, Qt::Key key) { QTest::keyClick(popup, key); }

    // Lets the popup's deferred deletion run.
    static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Codes alone, for order and count checks that ignore colours.
    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (const Note& n : notes)
            codes.push_back(n.code);
        return codes;
    }

    std::unique_ptr<PromptWindow> window;
    CColorBtn* button = nullptr;
    std::vector<Note> notes;
};

// Mid-grey faces, with every channel's upper hex digit 7 or 8, get black; other faces get their
// inverse, except where the table expects that inverse to read poorly, and then black or white.
TEST(ColorBtnContrast, BlackOnMidGreyOtherwiseInvertedWhereItReads)
{
    struct Case {
        COLORREF face;
        COLORREF caption;
        const char* why;
    };
    const Case cases[] = {
        {kGrey50, ZvRGB(0, 0, 0), "Grey - 50: every upper digit 7"},
        {ZvRGB(128, 128, 128), ZvRGB(0, 0, 0), "upper digits 8"},
        {ZvRGB(0x70, 0x8F, 0x7A), ZvRGB(0, 0, 0), "mixed 7 and 8"},
        {ZvRGB(0, 0, 0), ZvRGB(255, 255, 255), "Black gives white"},
        {ZvRGB(255, 255, 255), ZvRGB(0, 0, 0), "White inverted is black"},
        {ZvRGB(255, 0, 0), ZvRGB(0, 255, 255), "Red gives cyan"},
        {ZvRGB(0x7F, 0x7F, 0x90), ZvRGB(0, 0, 0), "one digit 9: its near-grey inverse reads poorly, black"},
        {ZvRGB(102, 102, 102), ZvRGB(255, 255, 255), "Grey - 40: its inverse reads poorly, white"},
        {ZvRGB(0, 255, 0), ZvRGB(0, 0, 0), "Bright green: magenta reads poorly, black"},
        {ZvRGB(0, 128, 0), ZvRGB(255, 255, 255), "Green: its inverse reads poorly, white"},
        {ZvRGB(0, 0, 255), ZvRGB(255, 255, 0), "Blue gives yellow"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CColorBtn::CaptionContrast(c.face), c.caption) << c.why;
}

TEST(ColorWndPalette, FortyDistinctNamedColours)
{
    // Exactly 40 cells with no colour or name repeated; the names are also the language keys
    // looked up for the tooltips.
    ASSERT_EQ(CColorWnd::PaletteSize(), 40);
    std::set<COLORREF> colours;
    std::set<QString> names;
    for (int i = 0; i < 40; ++i) {
        colours.insert(CColorWnd::PaletteColour(i));
        names.insert(CColorWnd::PaletteName(i));
    }
    EXPECT_EQ(colours.size(), 40u);
    EXPECT_EQ(names.size(), 40u);
    EXPECT_EQ(CColorWnd::PaletteColour(9), ZvRGB(255, 104, 32));
    EXPECT_EQ(CColorWnd::PaletteName(9), QStringLiteral("Orange"));
    EXPECT_EQ(CColorWnd::PaletteColour(23), kGrey50);
    EXPECT_EQ(CColorWnd::PaletteName(35), QStringLiteral("Pale green ")); // key keeps its blank
    EXPECT_EQ(CColorWnd::PaletteColour(39), ZvRGB(255, 255, 255));
}

TEST_F(ColorPickerTest, ButtonIsOneArrowHighWhateverItIsGiven)
{
    EXPECT_GT(button->height(), 12);
    EXPECT_EQ(button->height(), button->minimumSizeHint().height());
    EXPECT_EQ(button->width(), 65);
}

// Hovering cell 0 then 23 gives one SELCHANGE each after the opening DROPDOWN with the old colour;
// the release then sends CLOSEUP, SELENDOK and COLOURCHOSEN in that order, all carrying the grey.
TEST_F(ColorPickerTest, ChoosingACellByMouse)
{
    CColorWnd* popup = Open();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(button->IsPopupOpen());
    EXPECT_TRUE(popup->isVisible());
    // Opened at the button's lower-left corner, grid 8 x 18 wide in a 2-pixel border.
    EXPECT_EQ(popup->geometry().topLeft(), button->mapToGlobal(QPoint(0, button->height())));
    // 8 columns of 18 pixels plus 2 on each side: 148.
    EXPECT_EQ(popup->width(), 8 * 18 + 4);
    EXPECT_EQ(popup->HoveredIndex(), 5); // the cell of the button's colour

    const QPoint grey = popup->ItemRect(23).center();
    MoveTo(popup, popup->ItemRect(0).center());
    MoveTo(popup, grey);
    Press(popup, grey);
    Release(popup, grey);
    // The popup deletes itself through deferred deletion, so Popup() is only null after this runs.
    Settle();

    const std::vector<Note> expected{
        {ZV_CPN_DROPDOWN, kStart, 3003},        {ZV_CPN_SELCHANGE, ZvRGB(0, 0, 0), 3003},
        {ZV_CPN_SELCHANGE, kGrey50, 3003},      {ZV_CPN_CLOSEUP, kGrey50, 3003},
        {ZV_CPN_SELENDOK, kGrey50, 3003},       {ZV_CPN_COLOURCHOSEN, kGrey50, 3003},
    };
    EXPECT_EQ(notes, expected);
    EXPECT_EQ(button->GetColour(), kGrey50);
    EXPECT_EQ(button->TextColour(), ZvRGB(0, 0, 0)); // black caption on mid grey
    EXPECT_FALSE(button->IsPopupOpen());
    EXPECT_EQ(button->Popup(), nullptr); // the popup deleted itself
}

TEST_F(ColorPickerTest, ChoosingBlackGivesAWhiteCaption)
{
    CColorWnd* popup = Open();
    ASSERT_NE(popup, nullptr);
    for (int i = 0; i < 5; ++i)
        Key(popup, Qt::Key_Left); // from cell 5 to cell 0
    // Return takes the hovered cell; the white caption follows the rule checked in
    // ColorBtnContrast.
    Key(popup, Qt::Key_Return);
    EXPECT_EQ(button->GetColour(), ZvRGB(0, 0, 0));
    EXPECT_EQ(button->TextColour(), ZvRGB(255, 255, 255));
    EXPECT_EQ(Codes().back(), ZV_CPN_COLOURCHOSEN);
}

// With tracking on, each hover change previews its colour on the button and Escape must restore
// kStart; Right (cell 6), Down (cell 14) and the hover on 30 make the three SELCHANGE codes, and
// CLOSEUP comes just before SELENDCANCEL.
TEST_F(ColorPickerTest, EscapeAfterHoveringKeepsTheColour)
{
    button->SetTrackSelection(true); // previews while hovering
    CColorWnd* popup = Open();
    ASSERT_NE(popup, nullptr);
    Key(popup, Qt::Key_Right);
    Key(popup, Qt::Key_Down);
    MoveTo(popup, popup->ItemRect(30).center());
    EXPECT_EQ(button->GetColour(), CColorWnd::PaletteColour(30)); // the preview
    Key(popup, Qt::Key_Escape);
    Settle();

    EXPECT_EQ(button->GetColour(), kStart);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[notes.size() - 2], (Note{ZV_CPN_CLOSEUP, kStart, 3003}));
    EXPECT_EQ(notes.back(), (Note{ZV_CPN_SELENDCANCEL, kStart, 3003}));
    const std::vector<int> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), ZV_CPN_SELCHANGE), 3);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), ZV_CPN_COLOURCHOSEN), 0);
    EXPECT_EQ(button->Popup(), nullptr);
}

// Hovering cell 16 changes nothing for good: the release outside, not the press, cancels and
// restores the original colour.
TEST_F(ColorPickerTest, ReleasingOutsideThePopupCancels)
{
    CColorWnd* popup = Open();
    ASSERT_NE(popup, nullptr);
    MoveTo(popup, popup->ItemRect(16).center());
    // Pressed and released over the main window, away from the popup.
    const QPoint outside(350, 40);
    MoveTo(window->Central(), outside);
    Press(window->Central(), outside);
    EXPECT_TRUE(popup->isVisible()); // the press alone does not end it
    Release(window->Central(), outside);
    Settle();
    EXPECT_EQ(notes.back(), (Note{ZV_CPN_SELENDCANCEL, kStart, 3003}));
    EXPECT_EQ(button->GetColour(), kStart);
    EXPECT_FALSE(button->IsPopupOpen());
}

// A close() from outside is handled like Escape: SELENDCANCEL with the starting colour.
TEST_F(ColorPickerTest, ClosingThePopupFromOutsideCancels)
{
    CColorWnd* popup = Open();
    ASSERT_NE(popup, nullptr);
    Key(popup, Qt::Key_Right);
    popup->close(); // what the window system does when the application loses activation
    Settle();
    EXPECT_EQ(notes.back(), (Note{ZV_CPN_SELENDCANCEL, kStart, 3003}));
    EXPECT_FALSE(button->IsPopupOpen());
}

// The grid is 8 cells wide in 5 rows; arrows walk off its ends into the custom box and, when
// default text is set, into the default box between custom and cell 0; Up off the first row lands
// on the default box if present, else on the custom box.
TEST_F(ColorPickerTest, KeyboardChainRunsThroughTheBoxes)
{
    struct Case {
        COLORREF start;
        bool defaultBox;
        std::vector<Qt::Key> keys;
        std::vector<int> hovered;
        const char* why;
    };
    const int custom = CColorWnd::kCustomBox;
    const int dflt = CColorWnd::kDefaultBox;
    const COLORREF white = CColorWnd::PaletteColour(39);
    const COLORREF black = CColorWnd::PaletteColour(0);
    const Case cases[] = {
        {kStart, false, {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}, {6, 14, 13, 5},
         "row by row, column by column"},
        {white, false, {Qt::Key_Right, Qt::Key_Right}, {custom, 0},
         "last cell, custom box, first cell"},
        {black, false, {Qt::Key_Left, Qt::Key_Left}, {custom, 39}, "and backwards"},
        {CColorWnd::PaletteColour(35), false, {Qt::Key_Down}, {custom}, "down off the last row"},
        {CColorWnd::PaletteColour(3), false, {Qt::Key_Up}, {custom}, "up off the first row"},
        {white, true, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, {custom, dflt, 0},
         "with a default box: custom, default, first"},
        {black, true, {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left}, {dflt, custom, 39},
         "backwards: default, custom, last"},
        {CColorWnd::PaletteColour(4), true, {Qt::Key_Up}, {dflt}, "up off the first row"},
    };
    // Each case resets colour and default text before opening and ends with Escape and Settle, so
    // every case starts from a fresh popup.
    for (const Case& c : cases) {
        button->SetColour(c.start);
        // An empty default text leaves the popup without a default box.
        button->SetDefaultText(c.defaultBox ? QStringLiteral("Automatic") : QString());
        CColorWnd* popup = Open();
        ASSERT_NE(popup, nullptr) << c.why;
        std::vector<int> hovered;
        for (Qt::Key key : c.keys) {
            Key(popup, key);
            hovered.push_back(popup->HoveredIndex());
        }
        EXPECT_EQ(hovered, c.hovered) << c.why;
        Key(popup, Qt::Key_Escape);
        Settle();
    }
}

// The default box reports ZV_CLR_DEFAULT, the custom box the popup's initial colour rather than a
// palette entry.
TEST_F(ColorPickerTest, HoveringTheBoxesReportsTheirColours)
{
    button->SetDefaultText(QStringLiteral("Automatic"));
    CColorWnd* popup = Open();
    ASSERT_NE(popup, nullptr);
    MoveTo(popup, popup->ItemRect(CColorWnd::kDefaultBox).center());
    EXPECT_EQ(notes.back(), (Note{ZV_CPN_SELCHANGE, ZV_CLR_DEFAULT, 3003}));
    MoveTo(popup, popup->ItemRect(CColorWnd::kCustomBox).center());
    EXPECT_EQ(notes.back(), (Note{ZV_CPN_SELCHANGE, kStart, 3003})); // the initial colour
    Key(popup, Qt::Key_Escape);
}

// Activating the custom box hides the popup and opens a modal QColorDialog, reachable through
// popup->Dialog(), starting at the initial colour; the button still counts the popup as open, and
// nothing is final until the dialog answers.
TEST_F(ColorPickerTest, CustomBoxTakesTheDialogsColour)
{
    CColorWnd* popup = Open();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(CColorBtn::CustomText().isEmpty());
    const QPoint box = popup->ItemRect(CColorWnd::kCustomBox).center();
    MoveTo(popup, box);
    Press(popup, box);
    Release(popup, box);

    auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog, popup->Dialog());
    EXPECT_EQ(dialog->currentColor(), QColor(0, 0, 139)); // starts at the initial colour
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(button->IsPopupOpen());
    EXPECT_NE(Codes().back(), ZV_CPN_SELENDOK);

    // Accepting sends COLOURCHOSEN with the dialog's colour and ends the popup.
    dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
    dialog->accept();
    Settle();
    const COLORREF chosen = ZvRGB(0x12, 0x34, 0x56);
    EXPECT_EQ(button->GetColour(), chosen);
    EXPECT_EQ(notes.back(), (Note{ZV_CPN_COLOURCHOSEN, chosen, 3003}));
    EXPECT_FALSE(button->IsPopupOpen());
    EXPECT_EQ(button->Popup(), nullptr);
}

TEST_F(ColorPickerTest, CancellingTheDialogLeavesTheColour)
{
    CColorWnd* popup = Open();
    ASSERT_NE(popup, nullptr);
    // Up from first-row cell 5 reaches the custom box because no default box is set; Space then
    // activates it like a click.
    Key(popup, Qt::Key_Up); // cell 5 up to the custom box
    ASSERT_EQ(popup->HoveredIndex(), CColorWnd::kCustomBox);
    Key(popup, Qt::Key_Space);
    auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
    // Rejecting leaves the colour unchanged and reports SELENDCANCEL.
    dialog->reject();
    Settle();
    EXPECT_EQ(button->GetColour(), kStart);
    EXPECT_EQ(notes.back(), (Note{ZV_CPN_SELENDCANCEL, kStart, 3003}));
}

// Deletes the button while its dialog is up; QPointer guards the dialog, which may go with the
// button, and if it survives, accepting it must not reach the parent.
TEST_F(ColorPickerTest, ButtonGoingAwayWhileOpenIsHarmless)
{
    CColorWnd* popup = Open();
    ASSERT_NE(popup, nullptr);
    Key(popup, Qt::Key_Up);
    Key(popup, Qt::Key_Return); // the colour dialog opens
    QPointer<QColorDialog> dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_FALSE(dialog.isNull());
    delete button;
    button = nullptr;
    Settle();
    if (dialog)
        dialog->accept(); // reports to nobody
    Settle();
    // Nothing reached the parent after the opening and the one move.
    EXPECT_EQ(Codes(), (std::vector<int>{ZV_CPN_DROPDOWN, ZV_CPN_SELCHANGE}));
}

// Grabs the popup and checks each cell: the swatch colour at its centre, and two pixels in from
// its left edge the cell background, Midlight for the chosen cell 23 and the Button face
// elsewhere; cell 24 is skipped because it is hovered.
TEST_F(ColorPickerTest, PaintsEverySwatchInItsColourOnItsCellsBackground)
{
    button->SetColour(kGrey50); // cell 23 chosen, right after the violet cell 22
    CColorWnd* popup = Open();
    ASSERT_NE(popup, nullptr);
    Key(popup, Qt::Key_Right); // hover cell 24; 23 stays the chosen one
    const QImage image = popup->grab().toImage();
    const QRgb face = popup->palette().color(QPalette::Button).rgb();
    const QRgb light = popup->palette().color(QPalette::Midlight).rgb();
    for (int i = 0; i < CColorWnd::PaletteSize(); ++i) {
        const QRect cell = popup->ItemRect(i);
        const COLORREF c = CColorWnd::PaletteColour(i);
        EXPECT_EQ(image.pixel(cell.center()), qRgb(ZvGetR(c), ZvGetG(c), ZvGetB(c))) << i;
        // Inside the cell's edges, beside the swatch outline: the cell's own
        // background (light for the chosen cell), never another swatch's colour.
        if (i != 24) {
            EXPECT_EQ(image.pixel(cell.left() + 2, cell.center().y()), i == 23 ? light : face) << i;
        }
    }
    Key(popup, Qt::Key_Escape);
}

// A ToolTip help event sent straight to the popup shows the cell's palette name; with no language
// section set the lookup returns the key unchanged.
TEST_F(ColorPickerTest, CellTooltipsAreTheColourNames)
{
    CColorWnd* popup = Open();
    ASSERT_NE(popup, nullptr);
    const QPoint pos = popup->ItemRect(23).center();
    QHelpEvent help(QEvent::ToolTip, pos, popup->mapToGlobal(pos));
    QApplication::sendEvent(popup, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Grey - 50")); // no language section: the key
    QToolTip::hideText();
    Key(popup, Qt::Key_Escape);
}

// Near the right edge the popup is pushed left to end at the screen's right edge and stays below
// the button; near the bottom it flips above, ending one pixel above the button's top.
TEST_F(ColorPickerTest, PopupStaysOnScreenNearTheEdges)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        QPoint windowPos;
        bool above;
        const char* why;
    };
    const Case cases[] = {
        {QPoint(screen.right() - 120, 100), false, "near the right edge"},
        {QPoint(100, screen.bottom() - 90), true, "near the bottom edge"},
        {QPoint(screen.right() - 120, screen.bottom() - 90), true, "in the corner"},
    };
    for (const Case& c : cases) {
        window->move(c.windowPos);
        // Lets the move take effect before button positions are mapped to global coordinates.
        QCoreApplication::processEvents();
        CColorWnd* popup = Open();
        ASSERT_NE(popup, nullptr) << c.why;
        const QRect placed = popup->geometry();
        const QRect owner(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(screen.contains(placed)) << c.why;
        if (c.above) {
            EXPECT_EQ(placed.bottom(), owner.top() - 1) << c.why << ": above the button";
        } else {
            EXPECT_EQ(placed.top(), owner.bottom() + 1) << c.why;
            EXPECT_EQ(placed.right(), screen.right()) << c.why << ": pushed left";
        }
        Key(popup, Qt::Key_Escape);
        Settle();
    }
}

TEST_F(ColorPickerTest, PromptWhileTheMouseIsOverTheButton)
{
    // Entering the button sends its prompt once even though the mouse moves twice inside; leaving
    // sends an empty prompt.
    button->SetPrompt(QStringLiteral("Background colour of the display"));
    MoveTo(window->Central(), {300, 150});
    window->prompts.clear();
    MoveTo(button, {5, 5});
    MoveTo(button, {30, 8});
    MoveTo(window->Central(), {300, 150});
    EXPECT_EQ(window->prompts,
              (QStringList{QStringLiteral("Background colour of the display"), QString()}));
}

// Reads the real language file from the build output in the Chinese Oscilloscope section;
// Restore's destructor resets section, path and custom text even if an ASSERT returns early, so
// later tests see untranslated keys.
TEST(ColorPickerLanguage, NamesAndCustomBoxComeFromTheLanguageFile)
{
    const QString file = QStringLiteral(ZV_OUT_DIR "/mmlng.dat");
    ASSERT_TRUE(QFile::exists(file));
    SetLanguageFilePath(file);
    SetLanguageSection(QStringLiteral("Oscilloscope_Chs"));
    struct Restore {
        ~Restore()
        {
            SetLanguageSection(QStringLiteral("ControlsTest_NoSuchModule"));
            SetLanguageFilePath(QString());
            CColorBtn::SetCustomText(LookupText(QStringLiteral("Custom Color...")));
        }
    } restore;

    PromptWindow window;
    auto* button = new CColorBtn(window.Central(), 3005); // takes the custom text now
    button->setGeometry(20, 20, 65, 12);
    ASSERT_TRUE(ShowActive(&window));
    EXPECT_EQ(CColorBtn::CustomText(), QString::fromUtf8("自定义颜色..."));

    Click(button, button->rect().center());
    CColorWnd* popup = button->Popup();
    ASSERT_NE(popup, nullptr);
    const struct {
        int cell;
        const char* tip;
    } cells[] = {{23, "灰色-50%"}, {35, "淡绿"}, {0, "黑色"}}; // 35's key ends in a blank
    // Each tooltip is expected to be the translation of that cell's palette name.
    for (const auto& c : cells) {
        const QPoint pos = popup->ItemRect(c.cell).center();
        QHelpEvent help(QEvent::ToolTip, pos, popup->mapToGlobal(pos));
        QApplication::sendEvent(popup, &help);
        EXPECT_EQ(QToolTip::text(), QString::fromUtf8(c.tip)) << c.cell;
    }
    QToolTip::hideText();
    // The translated box text fits its box.
    EXPECT_LE(popup->fontMetrics().horizontalAdvance(CColorBtn::CustomText()),
              popup->ItemRect(CColorWnd::kCustomBox).width() - 2 * (CColorWnd::kMargin + 1));
    QTest::keyClick(popup, Qt::Key_Escape);
}

} // namespace

// The help launcher with real widgets (offscreen) and the help documents and
// language file that the build put beside the test executable.
#include "HelpLauncher.h"
#include "TextTable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QScreen>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Vertical position of the block that carries the named anchor, or -1.
int AnchorY(QTextBrowser* viewer, const QString& anchor)
{
    QTextDocument* doc = viewer->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorNames().contains(anchor))
                return int(doc->documentLayout()->blockBoundingRect(block).top());
        }
    }
    return -1;
}

TEST(HelpLauncher, MissingDocumentFailsSilently)
{
    // No section with a translation: the key itself is taken as the file name.
    SetLanguageSection(QStringLiteral("NoSuchModule_Eng"));
    EXPECT_TRUE(HelpTopicUrl(QStringLiteral("Options")).toLocalFile().endsWith(QStringLiteral("/IDLNG_HELPDOCUMENT")));
    EXPECT_FALSE(ShowHelpTopic(QStringLiteral("Options")));
    EXPECT_EQ(HelpViewer(), nullptr);
}

struct TopicCase {
    const char* section;
    const char* topicKey;
    const char* document;
};

TEST(HelpLauncher, OpensTheTopicOfTheCurrentLanguage)
{
    const TopicCase cases[] = {
        {"Zentavia_Chs", "IDLNG_OPTION_HELPTOPIC", "Zentavia_Chs.html"},
        {"AudioCapturer_Cht", "IDLNG_TOPPANEL_HELPTOPIC", "Zentavia_Cht.html"},
        {"Oscilloscope_Eng", "IDLNG_PAGEPANEL_HELPTOPIC", "Zentavia_Eng.html"},
        {"SpectrumAnalyzer_Eng", "IDLNG_CTLPANEL_HELPTOPIC", "Zentavia_Eng.html"},
        {"Zentavia_Eng", "IDLNG_HELPDOC_TOPIC", "Zentavia_Eng.html"},
    };
    for (const TopicCase& c : cases) {
        SetLanguageSection(QString::fromLatin1(c.section));
        const QString topic = LookupText(QString::fromLatin1(c.topicKey));
        ASSERT_NE(topic, QString::fromLatin1(c.topicKey)) << "no translation in " << c.section;
        ASSERT_TRUE(ShowHelpTopic(topic)) << c.section;
        QTextBrowser* viewer = HelpViewer();
        ASSERT_NE(viewer, nullptr);
        Settle();
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_EQ(QFileInfo(viewer->source().toLocalFile()).fileName(), QString::fromLatin1(c.document));
        EXPECT_EQ(viewer->source().fragment(), topic);
        EXPECT_FALSE(viewer->toPlainText().isEmpty());
        // The topic's anchor is at the top of the view unless the page ends first.
        const int anchorY = AnchorY(viewer, topic);
        ASSERT_GE(anchorY, 0) << "no anchor " << topic.toStdString();
        const int scroll = viewer->verticalScrollBar()->value();
        EXPECT_NEAR(scroll, std::min(anchorY, viewer->verticalScrollBar()->maximum()), 2) << c.section;
        if (std::string(c.topicKey) != "IDLNG_HELPDOC_TOPIC") {
            EXPECT_GT(scroll, 100) << c.section;
        }
    }
    // One window serves every call.
    QTextBrowser* viewer = HelpViewer();
    SetLanguageSection(QStringLiteral("Zentavia_Eng"));
    EXPECT_TRUE(ShowHelpTopic(LookupText(QStringLiteral("IDLNG_OPTION_HELPTOPIC"))));
    EXPECT_EQ(HelpViewer(), viewer);
    CloseHelpViewer();
    EXPECT_EQ(HelpViewer(), nullptr);
}

// The help window opens inside the screen beside the main window: right of
// it where there is room, else left of it, never past the screen's edges.
TEST(HelpLauncher, OpensInsideTheScreenBesideTheMainWindow)
{
    const QRect screen(0, 0, 1920, 1040);
    struct Case {
        QRect main;
        QRect expected;
        const char* why;
    } cases[] = {
        {QRect(0, 0, 1000, 700), QRect(1000, 0, 720, 560), "room on the right"},
        {QRect(1100, 200, 800, 600), QRect(380, 200, 720, 560), "room on the left only"},
        {QRect(100, 900, 1700, 100), QRect(1200, 480, 720, 560), "no room beside: inside the screen"},
        {QRect(-300, 50, 2500, 1200), QRect(1200, 50, 720, 560), "a main window larger than the screen"},
        {QRect(), QRect(600, 240, 720, 560), "no main window: centred"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HelpWindowPlacement(c.main, QSize(720, 560), screen), c.expected) << c.why;
    EXPECT_EQ(HelpWindowPlacement(QRect(0, 0, 500, 300), QSize(720, 560), QRect(0, 0, 640, 400)),
              QRect(0, 0, 640, 400))
        << "a small screen: no larger than it";

    // The real window on the offscreen screen.
    SetLanguageSection(QStringLiteral("Zentavia_Eng"));
    QMainWindow main;
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    main.setGeometry(avail.left() + avail.width() / 3, avail.top() + 40, avail.width() / 2, avail.height() / 2);
    main.show();
    ASSERT_TRUE(ShowHelpTopic(QString()));
    Settle();
    const QRect placed = HelpViewer()->frameGeometry();
    EXPECT_TRUE(avail.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                        << placed.height();
    EXPECT_EQ(placed, HelpWindowPlacement(main.frameGeometry(), QSize(720, 560), avail));
    CloseHelpViewer();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    CloseHelpViewer();
    return rc;
}

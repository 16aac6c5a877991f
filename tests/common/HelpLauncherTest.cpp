// The help launcher with real widgets (offscreen) and the help documents and
// language file that the build put beside the test executable.
#include "HelpLauncher.h"
#include "TextTable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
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

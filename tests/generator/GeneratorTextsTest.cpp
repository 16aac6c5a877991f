// The generator's texts: every key its code looks up has a row in its section
// of the language table with all three languages (the Chinese ones
// translated), and its help topic is an anchor of each language's document.
#include "ModuleTexts.h"

namespace {

TEST(GeneratorTexts, EveryLookedUpKeyIsTranslated)
{
    zvtest::ExpectEveryLookedUpKeyTranslated("SignalGenerator", "generator", 20);
}

TEST(GeneratorTexts, HelpTopicIsAnAnchorInEveryDocument)
{
    zvtest::ExpectHelpTopicInEveryDocument("SignalGenerator", "IDLNG_GEN_HELPTOPIC", "corvanta-cli generate");
}

// Playback that stops says why in one sentence: the reason from the audio
// side names the device ("there is no output device"), so the text around it
// must not say it as well, in any language.
TEST(GeneratorTexts, PlaybackOffSaysTheReasonOnce)
{
    std::istringstream rows(zvtest::ReadWholeFile(std::filesystem::path(ZV_SOURCE_ROOT) / "lang/texts.tsv"));
    std::vector<std::string> cells;
    for (std::string line; std::getline(rows, line);)
        if (line.rfind("SignalGenerator\tIDLNG_GEN_PLAYBACK_FAILED\t", 0) == 0) {
            std::istringstream in(line);
            for (std::string cell; std::getline(in, cell, '\t');)
                cells.push_back(cell);
        }
    ASSERT_EQ(cells.size(), 5u);
    const char* device[] = {"output device", "\xe8\xbe\x93\xe5\x87\xba\xe8\xae\xbe\xe5\xa4\x87",   // 输出设备
                            "\xe8\xbc\xb8\xe5\x87\xba\xe8\xa3\x9d\xe7\xbd\xae"};                  // 輸出裝置
    for (int k = 0; k < 3; ++k) {
        const std::string& text = cells[static_cast<std::size_t>(2 + k)];
        SCOPED_TRACE(text);
        const auto at = text.find("%s");
        ASSERT_NE(at, std::string::npos) << "the reason has its place";
        EXPECT_EQ(text.find("%s", at + 2), std::string::npos);
        EXPECT_EQ(text.find(device[k]), std::string::npos) << "the reason names the device, once";
    }
}

} // namespace

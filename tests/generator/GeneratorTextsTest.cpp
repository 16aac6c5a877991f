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

} // namespace

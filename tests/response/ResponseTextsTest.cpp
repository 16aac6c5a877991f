// The response instrument's texts: every key its windows look up has a row in
// its section of the language table with all three languages (the Chinese ones
// translated), and its help topic is an anchor of each language's document.
#include "ModuleTexts.h"

namespace {

TEST(ResponseTexts, EveryLookedUpKeyIsTranslated)
{
    zvtest::ExpectEveryLookedUpKeyTranslated("ResponseAnalyzer", "response", 40);
}

TEST(ResponseTexts, HelpTopicIsAnAnchorInEveryDocument)
{
    zvtest::ExpectHelpTopicInEveryDocument("ResponseAnalyzer", "IDLNG_RSP_HELPTOPIC", "corvanta-cli response");
}

} // namespace

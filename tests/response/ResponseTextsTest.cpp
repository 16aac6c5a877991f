// The response instrument's texts: every key its windows look up has a row in
// its section of the language table with all three languages (the Chinese ones
// translated), and its help topic is an anchor of each language's document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::map<std::string, std::vector<std::string>> Section(const std::string& module)
{
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream in(ReadFile(fs::path(ZV_SOURCE_ROOT) / "lang" / "texts.tsv"));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream cells(line);
        for (std::string c; std::getline(cells, c, '\t');)
            f.push_back(c);
        if (f.size() == 5 && f[0] == module)
            rows[f[1]] = {f[2], f[3], f[4]};
    }
    return rows;
}

// T("...") calls and the entries of the key tables (k...Keys[] = {...}).
std::set<std::string> KeysInCode()
{
    std::set<std::string> keys;
    const std::regex call(R"re(\bT\(\s*"([^"]+)"\s*\))re");
    const std::regex table(R"re(k\w*Keys\[\]\s*=\s*\{([^}]*)\})re");
    const std::regex literal(R"re("([^"]+)")re");
    for (const auto& e : fs::directory_iterator(fs::path(ZV_SOURCE_ROOT) / "plugins" / "response")) {
        if (e.path().extension() != ".cpp")
            continue;
        const std::string code = ReadFile(e.path());
        for (std::sregex_iterator it(code.begin(), code.end(), call), end; it != end; ++it)
            keys.insert((*it)[1]);
        for (std::sregex_iterator it(code.begin(), code.end(), table), end; it != end; ++it) {
            const std::string list = (*it)[1];
            for (std::sregex_iterator l(list.begin(), list.end(), literal); l != end; ++l)
                keys.insert((*l)[1]);
        }
    }
    return keys;
}

TEST(ResponseTexts, EveryLookedUpKeyIsTranslated)
{
    const auto rows = Section("ResponseAnalyzer");
    const auto keys = KeysInCode();
    EXPECT_GT(keys.size(), 40u) << "the scan found the windows' texts";
    std::set<std::string> needed = keys;
    needed.insert({"ResponseAnalyzer", "IDLNG_PRODUCT_NAME", "IDLNG_HELPDOCUMENT"});
    for (const std::string& k : needed) {
        const auto it = rows.find(k);
        ASSERT_NE(it, rows.end()) << "no ResponseAnalyzer row for \"" << k << "\"";
        for (const std::string& text : it->second)
            EXPECT_FALSE(text.empty()) << k;
        if (k.find("HELP") == std::string::npos) {
            EXPECT_NE(it->second[1], it->second[0]) << "\"" << k << "\" is not translated to Simplified Chinese";
            EXPECT_NE(it->second[2], it->second[0]) << "\"" << k << "\" is not translated to Traditional Chinese";
        }
    }
}

TEST(ResponseTexts, HelpTopicIsAnAnchorInEveryDocument)
{
    const auto rows = Section("ResponseAnalyzer");
    const auto topic = rows.at("IDLNG_RSP_HELPTOPIC");
    const auto document = rows.at("IDLNG_HELPDOCUMENT");
    for (int lang = 0; lang < 3; ++lang) {
        const std::string html = ReadFile(fs::path(ZV_SOURCE_ROOT) / "help" / document[lang]);
        ASSERT_FALSE(html.empty()) << document[lang];
        EXPECT_NE(html.find("name=\"" + topic[lang] + "\""), std::string::npos)
            << document[lang] << " lacks the anchor " << topic[lang];
        EXPECT_NE(html.find("corvanta-cli response"), std::string::npos) << document[lang];
    }
}

} // namespace

// What a plug-in's texts tests share: its rows of the language table, the keys
// its code looks up, and the check that each of them is there in all three
// languages, translated.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zvtest {

inline std::string ReadWholeFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Key -> texts (Eng, Chs, Cht) of the module's rows in lang/texts.tsv.
inline std::map<std::string, std::vector<std::string>> TextSection(const std::string& module)
{
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream in(ReadWholeFile(std::filesystem::path(ZV_SOURCE_ROOT) / "lang" / "texts.tsv"));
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

// The keys the .cpp files of plugins/<folder> look up: T("...") calls and the
// entries of the key tables (k...Keys[] = {...}).
inline std::set<std::string> KeysInPluginCode(const std::string& folder)
{
    std::set<std::string> keys;
    const std::regex call(R"re(\bT\(\s*"([^"]+)"\s*\))re");
    const std::regex table(R"re(k\w*Keys\[\]\s*=\s*\{([^}]*)\})re");
    const std::regex literal(R"re("([^"]+)")re");
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(ZV_SOURCE_ROOT) / "plugins" / folder)) {
        if (e.path().extension() != ".cpp")
            continue;
        const std::string code = ReadWholeFile(e.path());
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

// Every key the plug-in's code looks up, and its name, product name and help
// document, has a row of the module with three texts; all but the help keys
// differ from the English in both Chinese columns. minKeys guards the scan.
inline void ExpectEveryLookedUpKeyTranslated(const std::string& module, const std::string& folder,
                                             std::size_t minKeys)
{
    const auto rows = TextSection(module);
    std::set<std::string> needed = KeysInPluginCode(folder);
    EXPECT_GT(needed.size(), minKeys) << "the scan found the windows' texts";
    needed.insert({module, "IDLNG_PRODUCT_NAME", "IDLNG_HELPDOCUMENT"});
    for (const std::string& k : needed) {
        const auto it = rows.find(k);
        ASSERT_NE(it, rows.end()) << "no " << module << " row for \"" << k << "\"";
        for (const std::string& text : it->second)
            EXPECT_FALSE(text.empty()) << k;
        if (k.find("HELP") == std::string::npos) {
            EXPECT_NE(it->second[1], it->second[0]) << "\"" << k << "\" is not translated to Simplified Chinese";
            EXPECT_NE(it->second[2], it->second[0]) << "\"" << k << "\" is not translated to Traditional Chinese";
        }
    }
}

// The module's help topic is an anchor of each language's help document, and
// each document mentions the text given (a command of the tool, say).
inline void ExpectHelpTopicInEveryDocument(const std::string& module, const std::string& topicKey,
                                           const std::string& mentioned)
{
    const auto rows = TextSection(module);
    const auto topic = rows.at(topicKey);
    const auto document = rows.at("IDLNG_HELPDOCUMENT");
    for (int lang = 0; lang < 3; ++lang) {
        const std::string html = ReadWholeFile(std::filesystem::path(ZV_SOURCE_ROOT) / "help" / document[lang]);
        ASSERT_FALSE(html.empty()) << document[lang];
        EXPECT_NE(html.find("name=\"" + topic[lang] + "\""), std::string::npos)
            << document[lang] << " lacks the anchor " << topic[lang];
        EXPECT_NE(html.find(mentioned), std::string::npos) << document[lang] << " does not mention " << mentioned;
    }
}

} // namespace zvtest

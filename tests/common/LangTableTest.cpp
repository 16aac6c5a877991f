// The source table of the language file: complete per module and language,
// formats that keep their arguments, help topics that exist, and a round trip
// of every entry through the writer and the reader. Also the writer's refusals.
#include "EnglishFormats.h"
#include "FormatCheck.h"
#include "LangCipher.h"
#include "LangTable.h"
#include "TempDir.h"
#include "TextTable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <filesystem>
#include <map>
#include <set>

namespace {

using zvlang::TableRow;

// The table, help folder and source root come from the ZV_ macros. Every test below reads files
// through these three paths, so the paths must point at the tree whose code and help are being
// checked.
const std::string kTable = ZV_LANG_TABLE;
const std::string kHelpDir = ZV_HELP_DIR;
const std::string kSourceRoot = ZV_SOURCE_ROOT;

// Reads the table once, on the first call, and keeps it for the whole process. Each read error
// becomes a non-fatal failure of whichever test calls first. The rows that were read are still
// returned, so the later checks run on them.
const std::vector<TableRow>& Rows()
{
    static const std::vector<TableRow> rows = [] {
        std::vector<std::string> errors;
        auto r = zvlang::ReadLangTable(kTable, errors);
        for (const std::string& e : errors)
            ADD_FAILURE() << e;
        return r;
    }();
    return rows;
}

// Searches every row in order and returns the first one whose module and key both match. If two
// rows match, the earlier one wins. The result is null when nothing matches, so callers that
// dereference it must assert first.
const TableRow* Find(const std::string& module, const std::string& key)
{
    for (const TableRow& row : Rows())
        if (row.module == module && row.key == key)
            return &row;
    return nullptr;
}

// The keys each module looks up, as the modules' descriptions name them.
std::map<std::string, std::vector<std::string>> KeysUsed()
{
    std::map<std::string, std::vector<std::string>> keys;
    // These two keys are appended to every module's list at the end of the function, after the
    // instrument keys.
    const std::vector<std::string> everyModule = {"IDLNG_HELPDOCUMENT", "IDLNG_PRODUCT_NAME"};
    keys["Zentavia"] = {
        "IDLNG_ABOUT_RIGHT", "IDLNG_ABOUT_LICENCE", "IDLNG_ABOUT_VERSION", "IDLNG_ALL_UNAVAILABLE", "IDLNG_CRASHDETECTED",
        "IDLNG_HELPDOC_TOPIC", "IDLNG_NO_AUDIO_DEVICE", "IDLNG_OPTION_HELPTOPIC",
        "Option", "Help", "Reset", "Close", "Oscilloscope Calibration", "Generator Calibration", "Reset all",
        "Warning", "&File", "&Language", "&Tool", "&Help", "E&xit", "English", "SChinese", "TChinese",
        "Choose Sound Card...", "Record Volume...", "Play Volume...", "&Option...", "&Help Topic...",
        "Home &Page", "&About Zentavia...", "About Zentavia", "OK", "ID_RECVOL", "ID_SNDVOL",
        "ID_LANGUAGE_ENGLISH", "ID_LANGUAGE_SCHINESE", "ID_LANGUAGE_TCHINESE", "ID_HELP_TOPIC",
        "ID_CHOOSESK", "ID_OPTION", "ID_HELP_HOMEPAGE", "ID_APP_ABOUT", "ID_APP_EXIT"};
    keys["AudioCapturer"] = {
        "AudioCapturer", "IDLNG_PROMPT_START", "IDLNG_PROMPT_STOP", "IDLNG_PROMPT_CHANNEL", "IDLNG_PROMPT_BITS",
        "IDLNG_PROMPT_SAMPLE", "IDLNG_PROMPT_TRIGCHANNEL", "IDLNG_PROMPT_TRIGMODE", "IDLNG_PROMPT_TRIGEDGE",
        "IDLNG_PROMPT_TRIGVALUE", "IDLNG_PROMPT_TRIGDELAY", "IDLNG_TOPPANEL_HELPTOPIC", "Start", "Stop",
        "Capturer", "Trigger", "Generator", "None", "Automatic", "Normal", "Single", "Auto", "Rise", "Descend", "UD",
        "JP", "DF", "Channel", "Channel number", "Bits", "Bits number", "Sample", "Trigger Channel",
        "Trigger Mode", "Trigger Edge", "Trigger Value", "Trigger Delay"};
    // These are the colour keys shared by both instrument modules. The trailing space in "Pale
    // green " belongs to the key, so only a row whose key keeps that space matches it.
    const std::vector<std::string> instruments = {
        "IDLNG_CTLPANEL_HELPTOPIC", "IDLNG_PROMPT_BACKGROUND", "IDLNG_PROMPT_GRID", "IDLNG_PROMPT_LINECOLOR1",
        "IDLNG_PROMPT_LINECOLOR2", "IDLNG_TEXT_BACKGROUND", "IDLNG_TEXT_GRID", "IDLNG_TEXT_LINECOLOR1",
        "IDLNG_TEXT_LINECOLOR2", "IDLNG_TOOLTIP_BACKGROUND", "IDLNG_TOOLTIP_GRID", "IDLNG_TOOLTIP_LINECOLOR1",
        "IDLNG_TOOLTIP_LINECOLOR2", "Custom Color...",
        // the colour picker's palette
        "Black", "Brown", "Dark Olive Green", "Dark Green", "Dark Teal", "Dark blue", "Indigo", "Dark grey",
        "Dark red", "Orange", "Dark yellow", "Green", "Teal", "Blue", "Blue-grey", "Grey - 40", "Red",
        "Light orange", "Lime", "Sea green", "Aqua", "Light blue", "Violet", "Grey - 50", "Pink", "Gold",
        "Yellow", "Bright green", "Turquoise", "Skyblue", "Plum", "Light grey", "Rose", "Tan", "Light yellow",
        "Pale green ", "Pale turquoise", "Pale blue", "Lavender", "White"};
    keys["Oscilloscope"] = {
        "Oscilloscope", "IDLNG_PAGEPANEL_HELPTOPIC", "IDLNG_PARAM_FORMAT", "IDLNG_PROMPT_POINTCOLOR1",
        "IDLNG_PROMPT_POINTCOLOR2", "IDLNG_TEXT_POINTCOLOR1", "IDLNG_TEXT_POINTCOLOR2",
        "IDLNG_TOOLTIP_POINTCOLOR1", "IDLNG_TOOLTIP_POINTCOLOR2", "Flour", "Zoom", "Type", "Lissajous",
        "Channel", "Line Width", "Point Rad", "Amplify", "VOffset", "Wave Type", "Line", "Sine", "Point",
        "Line and Point", "Sine and Point"};
    keys["SpectrumAnalyzer"] = {
        "SpectrumAnalyzer", "IDLNG_PARAM_AMS", "IDLNG_PARAM_CCF", "IDLNG_PARAM_CHF", "IDLNG_PARAM_GAP",
        "IDLNG_PARAM_IPR", "XZoom", "YZoom", "Source", "Sound Card", "Generator", "Point", "SType", "AMS",
        "PHS", "ACF", "CCF", "CHF", "GAP", "IPR", "Window", "BartHannWin", "Bartlett", "Blackman",
        "BlackmanHarris", "BlackmanNuttall", "BohmanWin", "FlatTopWin", "GaussWin", "Hamming", "Hann",
        "Kaiser1", "Kaiser2", "NuttallWin", "ParzenWin", "RectWin", "Triang", "TukeyWin", "H-Logarithmic",
        "V-Logarithmic", "Horizontal-logarithmic coordinates", "Vertical-logarithmic coordinates"};
    // The Oscilloscope and SpectrumAnalyzer lists get the shared colour keys after their own keys.
    for (const char* m : {"Oscilloscope", "SpectrumAnalyzer"})
        keys[m].insert(keys[m].end(), instruments.begin(), instruments.end());
    // This runs after the instrument insert, so each of the four modules, those two included, ends
    // with IDLNG_HELPDOCUMENT and IDLNG_PRODUCT_NAME.
    for (auto& [module, list] : keys)
        list.insert(list.end(), everyModule.begin(), everyModule.end());
    return keys;
}

TEST(SourceTable, ReadsWithoutProblems)
{
    std::vector<std::string> errors;
    const auto rows = zvlang::ReadLangTable(kTable, errors);
    // The streamed errors.front() is only evaluated when the expectation fails. At that point
    // errors is non-empty, so front() always has an element.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // This is a floor, not an exact count. It catches a table that was read as nearly empty
    // without fixing the table's size.
    EXPECT_GT(rows.size(), 250u);
}

TEST(SourceTable, EveryModuleHasEveryKeyItUsesInEveryLanguage)
{
    for (const auto& [module, keys] : KeysUsed()) {
        for (const std::string& key : keys) {
            const TableRow* row = Find(module, key);
            // ASSERT ends the test at the first missing key, because the next lines dereference
            // row.
            ASSERT_NE(row, nullptr) << module << " has no row for \"" << key << "\"";
            // The three texts are indexed 0 to 2 in the order of zvlang::Languages(). This check
            // guards that indexing in the loop below.
            ASSERT_EQ(row->texts.size(), 3u);
            for (size_t lang = 0; lang < 3; ++lang)
                EXPECT_FALSE(row->texts[lang].empty()) << module << " " << key << " " << zvlang::Languages()[lang];
        }
    }
}

// The keys the modules' code looks up with a literal key must be in their section.
TEST(SourceTable, LiteralKeysInTheModulesCodeAreListed)
{
    // Maps each source folder under the source root to the table section its code reads from.
    const std::map<std::string, std::string> folders = {{"host", "Zentavia"},
                                                        {"plugins/capturer", "AudioCapturer"},
                                                        {"plugins/scope", "Oscilloscope"},
                                                        {"plugins/analyzer", "SpectrumAnalyzer"}};
    // Matches LookupText or LookupFormat called with a literal wrapped in one of four Qt string
    // helpers. Group 1 keeps the literal's body as written, escapes included. For example,
    // LookupText(QStringLiteral("Start")) yields Start. Keys passed through a variable or built at
    // run time are not seen.
    const QRegularExpression call(QString::fromLatin1(
        R"re(Lookup(?:Text|Format)\(\s*(?:QStringLiteral|QString::fromLatin1|QString::fromUtf8|QLatin1String)\(\s*"((?:[^"\\]|\\.)*)"\s*\))re"));
    int found = 0;
    for (const auto& [folder, module] : folders) {
        const std::filesystem::path dir = std::filesystem::path(kSourceRoot) / folder;
        // A missing folder is skipped without failing, so the test also passes on a tree without
        // that plug-in.
        if (!std::filesystem::exists(dir))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            QFile f(QString::fromStdString(entry.path().string()));
            // A .cpp or .h file that the iterator lists but that cannot be opened fails the test.
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString code = QString::fromUtf8(f.readAll());
            for (auto it = call.globalMatch(code); it.hasNext();) {
                const std::string key = it.next().captured(1).toStdString();
                // found counts every matched call. RecordProperty puts the count in the test
                // report, but the test itself still passes with zero matches.
                ++found;
                EXPECT_NE(Find(module, key), nullptr)
                    << entry.path().string() << " looks up \"" << key << "\", which " << module << " lacks";
            }
        }
    }
    RecordProperty("literal_lookups", found);
}

// Pairs a format row with the built-in English format it must equal and the argument types that
// FormatArguments must return for it.
struct FormatKey {
    const char* module;
    const char* key;
    const char* english;
    std::vector<std::string> arguments;
};

TEST(SourceTable, FormatsKeepTheirArguments)
{
    const std::vector<std::string> d1 = {"double"};
    const std::vector<std::string> d2 = {"double", "double"};
    const std::vector<std::string> d3 = {"double", "double", "double"};
    const std::vector<std::string> d4 = {"double", "double", "double", "double"};
    // The seven rows whose texts are printf-style formats, each with the argument types its
    // callers pass.
    const FormatKey formats[] = {
        {"Oscilloscope", "IDLNG_PARAM_FORMAT", kReadoutParamFormat, d4},
        {"SpectrumAnalyzer", "IDLNG_PARAM_AMS", kReadoutParamAms, d1},
        {"SpectrumAnalyzer", "IDLNG_PARAM_CCF", kReadoutParamCcf, d2},
        {"SpectrumAnalyzer", "IDLNG_PARAM_CHF", kReadoutParamChf, d2},
        {"SpectrumAnalyzer", "IDLNG_PARAM_GAP", kReadoutParamGap, d3},
        {"SpectrumAnalyzer", "IDLNG_PARAM_IPR", kReadoutParamIpr, d2},
        {"Zentavia", "IDLNG_ABOUT_VERSION", kFormatAboutVersion, {"string"}},
    };
    for (const FormatKey& f : formats) {
        const TableRow* row = Find(f.module, f.key);
        ASSERT_NE(row, nullptr) << f.key;
        // Column 0 is the English text. It must equal the built-in constant exactly, so changing
        // one without the other fails.
        EXPECT_EQ(row->texts[0], f.english) << f.key << ": the table's English differs from the built-in format";
        // This checks the built-in format against the listed types too, so the test does not only
        // compare the table with itself.
        EXPECT_EQ(zvfmt::FormatArguments(f.english), f.arguments) << f.key;
        for (size_t lang = 0; lang < 3; ++lang)
            EXPECT_EQ(zvfmt::FormatArguments(row->texts[lang]), f.arguments)
                << f.key << " in " << zvlang::Languages()[lang] << ": \"" << row->texts[lang] << "\"";
    }
    // The readouts carry their units.
    for (const char* unitCheck : {"IDLNG_PARAM_FORMAT", "IDLNG_PARAM_AMS", "IDLNG_PARAM_CCF", "IDLNG_PARAM_IPR"}) {
        // For each key named in the outer list, this finds its FormatKey and checks every
        // language's text for that key's unit.
        for (const FormatKey& f : formats) {
            if (std::string(f.key) != unitCheck)
                continue;
            // IDLNG_PARAM_FORMAT needs mV and IDLNG_PARAM_AMS needs Hz. Every other key reaching
            // this point, CCF or IPR, needs ms.
            const std::string unit = std::string(f.key) == "IDLNG_PARAM_FORMAT" ? "mV"
                : std::string(f.key) == "IDLNG_PARAM_AMS"                       ? "Hz"
                                                                                : "ms";
            // All four keys are in formats, and the first loop already asserted that their rows
            // exist, so this Find cannot return null here.
            for (const std::string& text : Find(f.module, f.key)->texts) {
                EXPECT_NE(text.find(unit), std::string::npos) << f.key << ": " << text;
            }
        }
    }
    // No other row takes arguments a translation could get wrong.
    for (const TableRow& row : Rows()) {
        // Rows whose English text has no '%' are skipped. Every other row compares Chs and Cht
        // (indices 1 and 2) with the English using SameArguments, which covers rows the list above
        // does not name.
        if (row.texts[0].find('%') == std::string::npos)
            continue;
        for (size_t lang = 1; lang < 3; ++lang)
            EXPECT_TRUE(zvfmt::SameArguments(row.texts[lang], row.texts[0])) << row.key;
    }
}

TEST(SourceTable, HelpTopicsAreAnchorsOfTheHelpDocuments)
{
    // Three of these modules, Spectrogram, SignalGenerator and ResponseAnalyzer, have no list in
    // KeysUsed. Here their topic rows are required as well.
    const char* topicKeys[][2] = {{"Zentavia", "IDLNG_HELPDOC_TOPIC"},
                                  {"Zentavia", "IDLNG_OPTION_HELPTOPIC"},
                                  {"AudioCapturer", "IDLNG_TOPPANEL_HELPTOPIC"},
                                  {"Oscilloscope", "IDLNG_CTLPANEL_HELPTOPIC"},
                                  {"Oscilloscope", "IDLNG_PAGEPANEL_HELPTOPIC"},
                                  {"SpectrumAnalyzer", "IDLNG_CTLPANEL_HELPTOPIC"},
                                  {"Spectrogram", "IDLNG_SG_HELPTOPIC"},
                                  {"SignalGenerator", "IDLNG_GEN_HELPTOPIC"},
                                  {"ResponseAnalyzer", "IDLNG_RSP_HELPTOPIC"}};
    for (size_t lang = 0; lang < 3; ++lang) {
        // Each module listed by zvlang::Modules() must have a help-document row, and its text must
        // equal Zentavia's for the same language.
        for (const std::string& module : zvlang::Modules()) {
            const TableRow* doc = Find(module, "IDLNG_HELPDOCUMENT");
            ASSERT_NE(doc, nullptr);
            // Every module names the same document for a language.
            EXPECT_EQ(doc->texts[lang], Find("Zentavia", "IDLNG_HELPDOCUMENT")->texts[lang]);
        }
        // The document's file name is Zentavia's text for this language, opened under the help
        // folder.
        const std::string name = Find("Zentavia", "IDLNG_HELPDOCUMENT")->texts[lang];
        QFile f(QString::fromStdString(kHelpDir + "/" + name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "help document " << name << " is missing";
        const std::string html = f.readAll().toStdString();
        for (const auto& tk : topicKeys) {
            const TableRow* row = Find(tk[0], tk[1]);
            ASSERT_NE(row, nullptr) << tk[1];
            // The anchor must be written exactly as id="topic" with double quotes. A topic marked
            // in any other way is not found.
            const std::string anchor = "id=\"" + row->texts[lang] + "\"";
            EXPECT_NE(html.find(anchor), std::string::npos) << name << " lacks " << anchor;
        }
    }
}

std::string HelpDocument(size_t lang)
{
    // If the file fails to open, this records a non-fatal failure. readAll on a QFile that is not
    // open gives an empty array, so the caller's empty check stops the test.
    QFile f(QString::fromStdString(kHelpDir + "/" + Find("Zentavia", "IDLNG_HELPDOCUMENT")->texts[lang]));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return f.readAll().toStdString();
}

// Every instrument's section has at least one help topic (F1 in its panels), and
// in each language every topic is a section heading of that language's document
// that names the instrument, so no instrument is left without its page.
class HelpPerLanguage : public ::testing::TestWithParam<size_t> {};

TEST_P(HelpPerLanguage, EveryInstrumentHasItsTopicInTheDocument)
{
    // The parameter is the language index 0, 1 or 2, as the instantiation below supplies it.
    const size_t lang = GetParam();
    const std::string html = HelpDocument(lang);
    ASSERT_FALSE(html.empty());
    // The instrument sections and the name each shows on its button.
    const std::pair<const char*, const char*> instruments[] = {
        {"AudioCapturer", "AudioCapturer"},      {"Oscilloscope", "Oscilloscope"},
        {"SpectrumAnalyzer", "SpectrumAnalyzer"}, {"SignalGenerator", "SignalGenerator"},
        {"ResponseAnalyzer", "ResponseAnalyzer"}, {"Spectrogram", "Spectrogram"}};
    for (const auto& [module, nameKey] : instruments) {
        int topics = 0;
        for (const TableRow& row : Rows()) {
            // Keeps rows of this module whose key ends in HELPTOPIC. The size check runs first
            // because, on a key shorter than 9, size() - 9 would wrap around and compare would
            // throw. For example, IDLNG_SG_HELPTOPIC has 18 characters and is compared from
            // position 9.
            if (row.module != module || row.key.size() < 9 ||
                row.key.compare(row.key.size() - 9, 9, "HELPTOPIC") != 0)
                continue;
            ++topics;
            // The topic must open an <a id="..."> tag whose id is this language's text of the row.
            const std::string anchor = "<a id=\"" + row.texts[lang] + "\"";
            const size_t at = html.find(anchor);
            ASSERT_NE(at, std::string::npos) << module << " " << row.key << ": no section " << anchor;
            // The topic opens a section heading.
            const size_t heading = html.rfind("<h", at);
            // The last "<h" before the anchor must also be the last tag start before it, so
            // nothing lies between heading and anchor. For example, <h2><a id="x"> passes, while
            // <h2><b><a id="x"> fails because <b> is the nearer tag.
            EXPECT_EQ(heading, html.rfind('<', at - 1)) << module << ": " << anchor << " is not a heading";
        }
        // Each of the six sections needs at least one HELPTOPIC row.
        EXPECT_GE(topics, 1) << module << " has no help topic";
        // The page names the instrument as its button does.
        const TableRow* name = Find(module, nameKey);
        ASSERT_NE(name, nullptr) << module;
        // AudioCapturer's name is not searched for. The other five names must appear somewhere in
        // the document.
        if (std::string(module) != "AudioCapturer") {
            EXPECT_NE(html.find(name->texts[lang]), std::string::npos)
                << zvlang::Languages()[lang] << " help never names " << name->texts[lang];
        }
    }
    // The contents list links every instrument topic.
    for (const char* key : {"IDLNG_CTLPANEL_HELPTOPIC"})
        for (const char* module : {"Oscilloscope", "SpectrumAnalyzer"})
            EXPECT_NE(html.find("href=\"#" + Find(module, key)->texts[lang] + "\""), std::string::npos) << module;
    // The topics of these three instruments must also be linked from the contents as
    // href="#topic".
    for (const auto& [module, key] : {std::pair{"SignalGenerator", "IDLNG_GEN_HELPTOPIC"},
                                      std::pair{"ResponseAnalyzer", "IDLNG_RSP_HELPTOPIC"},
                                      std::pair{"Spectrogram", "IDLNG_SG_HELPTOPIC"}})
        EXPECT_NE(html.find("href=\"#" + Find(module, key)->texts[lang] + "\""), std::string::npos)
            << "the contents lack " << module;
}

// What the help says agrees with the program: the bit counts offered, the six
// instruments, the generator that does produce frames, the phase unit said once.
TEST_P(HelpPerLanguage, SaysWhatTheProgramDoes)
{
    const size_t lang = GetParam();
    const std::string html = HelpDocument(lang);
    // Holds one phrase per language, indexed like lang, whose presence in that language's document
    // fails the test.
    struct Claim {
        const char* wrong[3];   // Eng, Chs, Cht: texts that contradict the program
    };
    const Claim wrong[] = {
        {{"8 or 16 bits", "8 位或 16 位。", "8 位元或 16 位元。"}},
        {{"do not produce generator", "不产生信号发生器数据帧", "不產生訊號產生器資料框"}},
        {{"(Oscilloscope, Spectrum Analyzer)", "（示波器、频谱分析仪）", "（示波器、頻譜分析儀）"}},
        {{"in cycles", "单位为周", "單位為週"}},
        {{"SChinese", "SChinese", "SChinese"}},
        {{"<b>Rise</b>", "<b>Rise</b>", "<b>Rise</b>"}},
    };
    // Only the column for this instance's language is searched.
    for (const Claim& c : wrong)
        EXPECT_EQ(html.find(c.wrong[lang]), std::string::npos) << zvlang::Languages()[lang] << ": " << c.wrong[lang];
    // The bit counts must be listed as 8, 16 or 24 in the document's own language.
    const char* bits24[] = {"8, 16 or 24 bits", "8 位、16 位或 24 位", "8 位元、16 位元或 24 位元"};
    EXPECT_NE(html.find(bits24[lang]), std::string::npos);
    // Each of the trigger modes of the capture panel, in the panel's words.
    for (const char* key : {"Automatic", "Normal", "Single", "Auto"}) {
        // Each trigger mode must appear in bold exactly as the AudioCapturer row gives it in this
        // language.
        const std::string text = "<b>" + Find("AudioCapturer", key)->texts[lang] + "</b>";
        EXPECT_NE(html.find(text), std::string::npos) << zvlang::Languages()[lang] << " lacks " << text;
    }
}

// Runs each test once for each language index. Each instance is named by Languages()[i], and these
// names must be valid gtest names.
INSTANTIATE_TEST_SUITE_P(Languages, HelpPerLanguage, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<size_t>& i) { return zvlang::Languages()[i.param]; });

// The texts a new user reads say what they mean, in each language.
class TextsPerLanguage : public ::testing::TestWithParam<size_t> {};

TEST_P(TextsPerLanguage, NamesThatSayWhatTheyMean)
{
    const size_t lang = GetParam();
    // For a missing row, this records a failure and returns an empty string, so the checks after
    // it still run.
    auto text = [&](const char* module, const char* key) {
        const TableRow* row = Find(module, key);
        EXPECT_NE(row, nullptr) << module << " " << key;
        return row ? row->texts[lang] : std::string();
    };
    // The language menu names each language in itself, in every language.
    EXPECT_NE(text("Zentavia", "English").find("English"), std::string::npos);
    // Every language's row for SChinese and TChinese must contain the name in that language's own
    // script, not the translation into the current language.
    EXPECT_NE(text("Zentavia", "SChinese").find("简体中文"), std::string::npos);
    EXPECT_NE(text("Zentavia", "TChinese").find("繁體中文"), std::string::npos);
    // The analysis types show their code beside a name.
    for (const char* code : {"AMS", "PHS", "ACF", "CCF", "CHF", "GAP", "IPR"}) {
        const std::string t = text("SpectrumAnalyzer", code);
        // rfind(code, 0) == 0 tests for a prefix. The text must start with the code and be more
        // than three characters longer. For example, AMS needs at least 7 characters, so "AMS ()"
        // with 6 fails.
        EXPECT_EQ(t.rfind(code, 0), 0u) << t;
        EXPECT_GT(t.size(), std::string(code).size() + 3) << code << " has no name: " << t;
    }
    // No entry is only its cryptic key any more, in English either.
    const std::pair<const char*, const char*> cryptic[] = {
        {"AudioCapturer", "Rise"}, {"AudioCapturer", "Descend"}, {"AudioCapturer", "UD"},
        {"AudioCapturer", "JP"},   {"AudioCapturer", "DF"},      {"Oscilloscope", "Flour"},
        {"Oscilloscope", "Point Rad"}, {"Oscilloscope", "VOffset"}, {"SpectrumAnalyzer", "SType"},
        {"Zentavia", "SChinese"}, {"Zentavia", "TChinese"}};
    // Each listed text must differ from its key in all three languages, English included.
    for (const auto& [module, key] : cryptic)
        EXPECT_NE(text(module, key), key) << module << " " << key;
    // The English edges say edge or step.
    if (lang == 0)
        for (const char* key : {"Rise", "Descend", "UD", "JP", "DF"}) {
            const std::string t = text("AudioCapturer", key);
            EXPECT_TRUE(t.find("edge") != std::string::npos || t.find("Step") != std::string::npos) << t;
        }
    // Units as the SI writes them, and no English unit words in Chinese texts.
    for (const TableRow& row : Rows()) {
        // KHz is rejected in every language, and " deg" with its leading space is rejected in the
        // two Chinese columns.
        EXPECT_EQ(row.texts[lang].find("KHz"), std::string::npos) << row.key;
        if (lang > 0) {
            EXPECT_EQ(row.texts[lang].find(" deg"), std::string::npos) << row.key << ": " << row.texts[lang];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TextsPerLanguage, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<size_t>& i) { return zvlang::Languages()[i.param]; });

// Writer, file and reader agree on every entry of the table.
TEST(LangFile, RoundTripOfEveryEntryInAllLanguages)
{
    // The file is written into a temporary folder, so the test never touches a language file
    // outside it.
    TempDir dir;
    const std::string file = dir.File("mmlng.dat");
    std::vector<std::string> errors;
    // The ternary guards the message for the case where the writer fails without reporting any
    // error.
    ASSERT_TRUE(zvlang::WriteLanguageFile(Rows(), file, errors)) << (errors.empty() ? "" : errors.front());
    SetLanguageFilePath(QString::fromStdString(file));
    size_t checked = 0;
    for (const std::string& module : zvlang::Modules()) {
        for (size_t lang = 0; lang < 3; ++lang) {
            // Sections are named module_language, for example Zentavia_Cht, and each one is
            // selected before its keys are looked up.
            SetLanguageSection(QString::fromStdString(module + "_" + zvlang::Languages()[lang]));
            for (const TableRow& row : Rows()) {
                if (row.module != module)
                    continue;
                QString expected = QString::fromStdString(row.texts[lang]);
                // The table stores line breaks as the two characters backslash-n and backslash-r.
                // The lookup is expected to return real control characters, so the expected text
                // is unescaped the same way.
                expected.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
                expected.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
                EXPECT_EQ(LookupText(QString::fromStdString(row.key)), expected)
                    << module << " " << row.key << " " << zvlang::Languages()[lang];
                ++checked;
            }
        }
    }
    // The count reaches rows times 3 only if every row's module is in Modules(). A row of any
    // other module is skipped and makes this fail.
    EXPECT_EQ(checked, Rows().size() * 3);
}

// ---- the writer tool refuses what the reader could not use

int RunWriter(const std::string& table, const std::string& out, QString* errorText)
{
    QProcess p;
    // Passes the table path and the output path to the writer program named by ZV_WRITER.
    p.start(QStringLiteral(ZV_WRITER), {QString::fromStdString(table), QString::fromStdString(out)});
    // After 30 seconds without finishing, this returns -1 without reading stderr.
    if (!p.waitForFinished(30000))
        return -1;
    *errorText = QString::fromUtf8(p.readAllStandardError());
    // A crash also gives -1, so only a normal exit reports its code. Callers expect 1 for a
    // refusal and 0 for a written file.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(LangWriter, RefusesBrokenTables)
{
    // The expected header has five tab-separated columns in this order. The case with Chs and Cht
    // swapped must be refused.
    const std::string header = "module\tkey\tEng\tChs\tCht\n";
    const std::string ok = "Zentavia\tOK\tOK\t确定\t確定\n";
    struct Case {
        std::string table;
        const char* message;
    };
    // Each case gives a table and a phrase that the writer's stderr must contain. The
    // 253-character case is paired with the 252-character row below, which is accepted.
    const Case cases[] = {
        {header + "Zentavia\tK\t" + std::string(253, 'x') + "\ty\tz\n", "253 UTF-16 characters"},
        {header + "Zentavia\tF\tPeak %.2f Hz\t峰值 %s\t峰值 %.2f Hz\n", "does not take the arguments"},
        {header + "Zentavia\tF\tPeak %.2f Hz\t峰值\t峰值 %.2f Hz\n", "does not take the arguments"},
        {header + "Zentavia\tF\tPeak %n\t峰值 %n\t峰值 %n\n", "not a usable format"},
        {header + "Zentavia\tK\tOK\t确定\n", "expected 5"},
        {header + ok + ok, "listed twice"},
        {header + "Hostx\tK\ta\tb\tc\n", "unknown module"},
        {header + "Zentavia\tK\ta\t\tc\n", "no text for \"K\" in Chs"},
        {"module\tkey\tEng\tCht\tChs\n" + ok, "header"},
        {header + "Zentavia\tK\ta\t\xff\xfe\tc\n", "not UTF-8"},
        {"", "empty"},
    };
    TempDir dir;
    const std::string out = dir.File("mmlng.dat");
    for (const Case& c : cases) {
        // Each case overwrites the same texts.tsv. All refusal cases run before any good write, so
        // out must still not exist after each of them.
        const std::string table = dir.Write("texts.tsv", c.table);
        QString err;
        EXPECT_EQ(RunWriter(table, out, &err), 1) << c.message;
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.message))) << err.toStdString();
        EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
    }
    // 252 characters fit, and a good table is written.
    const std::string table =
        dir.Write("texts.tsv", "# comment\n" + header + ok + "Zentavia\tK\t" + std::string(252, 'x') + "\ty\tz\n");
    QString err;
    ASSERT_EQ(RunWriter(table, out, &err), 0) << err.toStdString();
    SetLanguageFilePath(QString::fromStdString(out));
    SetLanguageSection(QStringLiteral("Zentavia_Cht"));
    EXPECT_EQ(LookupText(QStringLiteral("OK")), QString::fromUtf8("確定"));
    SetLanguageSection(QStringLiteral("Zentavia_Eng"));
    // The 252-character English text comes back whole from the Zentavia_Eng section.
    EXPECT_EQ(LookupText(QStringLiteral("K")), QString(252, QLatin1Char('x')));
    // A later broken table leaves the last good file in place.
    const std::string broken = dir.Write("texts.tsv", header + "Zentavia\tK\ta\t\tc\n");
    EXPECT_EQ(RunWriter(broken, out, &err), 1);
    // The section is still Zentavia_Eng. OK reads back from the file the last good run wrote,
    // which the refused run left in place.
    EXPECT_EQ(LookupText(QStringLiteral("OK")), QStringLiteral("OK"));
}

} // namespace

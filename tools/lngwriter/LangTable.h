// The readable source table of the language file: UTF-8 text, one row per
// module and key, tab-separated columns "module", "key", "Eng", "Chs", "Cht".
// Lines that are empty or start with '#' are skipped; the first other line is
// the header. Line breaks inside a text are written as the two characters "\n".
#pragma once
#include <string>
#include <vector>

namespace zvlang {

inline const std::vector<std::string>& Modules()
{
    static const std::vector<std::string> modules = {"Zentavia", "AudioCapturer", "Oscilloscope",
                                                     "SpectrumAnalyzer", "SignalGenerator",
                                                     "ResponseAnalyzer", "Spectrogram"};
    return modules;
}
inline const std::vector<std::string>& Languages()
{
    static const std::vector<std::string> languages = {"Eng", "Chs", "Cht"};
    return languages;
}

struct TableRow {
    int line = 0; // 1-based line in the source file
    std::string module;
    std::string key;
    std::vector<std::string> texts; // one per language, in Languages() order
};

// Reads and checks the table. Every problem goes to errors as "file:line: what";
// the rows come back in file order either way.
std::vector<TableRow> ReadLangTable(const std::string& path, std::vector<std::string>& errors);

// Writes the language file for the rows (sections per module and language, in
// the order of Modules() and Languages()). The file is written beside the target
// and renamed over it, so a failed write leaves the old file. Errors as above.
bool WriteLanguageFile(const std::vector<TableRow>& rows, const std::string& outPath,
                       std::vector<std::string>& errors);

} // namespace zvlang

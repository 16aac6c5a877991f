/*
 * Reads the tab-separated source table into rows and checks each row: its module, its key, whether
 * every text is present, UTF-8 validity, length, and whether each translation takes the same
 * format arguments as the English text. Every problem is collected rather than stopping at the
 * first one. WriteLanguageFile then builds the whole file in memory, with sections named by the
 * Md5Hex of "module_language" and lines of Md5Hex key and encoded value, ending in CRLF. The
 * caller must get no errors from ReadLangTable before writing.
 */
#include "LangTable.h"

#include "FormatCheck.h"
#include "LangCipher.h"

#include <QString>
#include <QStringDecoder>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace zvlang {

namespace {

// Every tab starts a new field, so "a\t\tb" gives three fields with an empty middle one, a
// trailing tab gives an empty last field, and an empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return fields;
}

// Decodes only to learn whether the bytes are well-formed UTF-8; the decoded text is thrown away.
bool ValidUtf8(const std::string& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    for (const std::string& s : list)
        if (s == item)
            return true;
    return false;
}

} // namespace

std::vector<TableRow> ReadLangTable(const std::string& path, std::vector<std::string>& errors)
{
    std::vector<TableRow> rows;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errors.push_back(path + ": cannot open the source table");
        return rows;
    }
    auto fail = [&](int line, const std::string& what) {
        errors.push_back(path + ":" + std::to_string(line) + ": " + what);
    };
    // The header must match exactly, in case and column order, so a header with extra spaces
    // fails.
    const std::vector<std::string> header = {"module", "key", "Eng", "Chs", "Cht"};
    bool headerSeen = false;
    std::set<std::pair<std::string, std::string>> seen;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // A CRLF line loses its '\r', so the last column is compared and stored without it.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A UTF-8 byte order mark is stripped only from the first physical line.
        if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> fields = SplitTabs(line);
        // The first line that is not skipped is always taken as the header, even a wrong one, so
        // later lines are still read as rows.
        if (!headerSeen) {
            headerSeen = true;
            if (fields != header)
                fail(lineNo, "the header must be: module, key, Eng, Chs, Cht (tab-separated)");
            continue;
        }
        // A row with the wrong column count is reported and dropped.
        if (fields.size() != header.size()) {
            fail(lineNo, "expected 5 tab-separated columns, found " + std::to_string(fields.size()));
            continue;
        }
        TableRow row;
        row.line = lineNo;
        row.module = fields[0];
        row.key = fields[1];
        row.texts.assign(fields.begin() + 2, fields.end());
        // Rows with an unknown module, an empty key, a duplicate key or a bad text are still
        // returned; only the errors say not to use them.
        if (!Contains(Modules(), row.module))
            fail(lineNo, "unknown module \"" + row.module + "\"");
        if (row.key.empty())
            fail(lineNo, "empty key");
        // A key must be unique within its module, but the same key may appear under two modules.
        if (!seen.insert({row.module, row.key}).second)
            fail(lineNo, "the key \"" + row.key + "\" is listed twice for " + row.module);
        for (size_t i = 0; i < row.texts.size(); ++i) {
            const std::string& text = row.texts[i];
            const std::string where = "\"" + row.key + "\" in " + Languages()[i];
            if (text.empty())
                fail(lineNo, "no text for " + where);
            else if (!ValidUtf8(text) || !ValidUtf8(row.key))
                fail(lineNo, "not UTF-8: " + where);
            else if (static_cast<size_t>(QString::fromStdString(text).size()) > kMaxTextUnits)
                fail(lineNo, "the text of " + where + " has " +
                                 std::to_string(QString::fromStdString(text).size()) +
                                 " UTF-16 characters; at most " + std::to_string(kMaxTextUnits) +
                                 " fit the 1024-character read buffer");
        }
        // A translation must take the arguments its English text takes.
        const auto english = zvfmt::FormatArguments(row.texts[0]);
        // A '%' in English text that FormatArguments cannot parse is an error, while English text
        // without '%' passes.
        if (row.texts[0].find('%') != std::string::npos && !english)
            fail(lineNo, "the English text of \"" + row.key + "\" is not a usable format");
        // Translations are compared only when the English text takes at least one argument.
        if (english && !english->empty()) {
            for (size_t i = 1; i < row.texts.size(); ++i)
                if (!zvfmt::SameArguments(row.texts[i], row.texts[0]))
                    fail(lineNo, "the " + Languages()[i] + " text of \"" + row.key +
                                     "\" does not take the arguments of the English format");
        }
        rows.push_back(std::move(row));
    }
    if (!headerSeen)
        errors.push_back(path + ": the source table is empty");
    return rows;
}

bool WriteLanguageFile(const std::vector<TableRow>& rows, const std::string& outPath,
                       std::vector<std::string>& errors)
{
    // Every module and language gets a section header, even one with no rows.
    std::ostringstream out;
    bool ok = true;
    for (const std::string& module : Modules()) {
        for (size_t lang = 0; lang < Languages().size(); ++lang) {
            const std::string sectionText = module + "_" + Languages()[lang];
            out << "[" << Md5Hex(sectionText) << "]\r\n";
            for (const TableRow& row : rows) {
                if (row.module != module)
                    continue;
                const auto value = EncodeValue(QString::fromStdString(row.texts[lang]).toStdU16String());
                // Each value that fails is reported and the loop goes on, so all failures show up
                // in one run and nothing is written.
                if (!value) {
                    errors.push_back("line " + std::to_string(row.line) + ": \"" + row.key +
                                     "\" in " + Languages()[lang] + " does not fit a stored value");
                    ok = false;
                    continue;
                }
                out << Md5Hex(row.key) << "=" << *value << "\r\n";
            }
            out << "\r\n";
        }
    }
    if (!ok)
        return false;
    const std::string tmpPath = outPath + ".tmp";
    {
        std::ofstream file(tmpPath, std::ios::binary | std::ios::trunc);
        file << out.str();
        // Flushing before the check makes a buffered write error show up here rather than being
        // lost when the file closes.
        file.flush();
        if (!file) {
            errors.push_back(tmpPath + ": cannot write");
            std::remove(tmpPath.c_str());
            return false;
        }
    }
    // When the rename fails, the temporary file is removed and the old target is left in place.
    if (std::rename(tmpPath.c_str(), outPath.c_str()) != 0) {
        errors.push_back(outPath + ": cannot replace");
        std::remove(tmpPath.c_str());
        return false;
    }
    return true;
}

} // namespace zvlang

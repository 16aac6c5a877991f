/*
 * Reads INI text line by line. ForEachIniEntry finds the first section of the wanted name and
 * hands each trimmed, unquoted entry to a visitor. FindIniString stops at the first matching key
 * and cuts its value with CutIniValue. ReadIniString and ReadIniInt put a fresh read by
 * ReadIniFileText in front of that, so nothing is kept between calls.
 */
#include "IniReader.h"

#include <climits>
#include <cstdio>

namespace {

// '\r' is among the blanks, so lines ending in CRLF lose their carriage return and only '\n'
// splits lines.
constexpr std::string_view kBlanks = " \t\v\f\r";

std::string_view Trim(std::string_view s)
{
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b, IniNameMatch match)
{
    if (a.size() != b.size())
        return false;
    if (match == IniNameMatch::Exact)
        return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// Number of bytes of the UTF-8 sequence that starts with lead, and the UTF-16
// units it stands for. Stray bytes count as one character each.
void SequenceSize(unsigned char lead, size_t& bytes, size_t& units)
{
    // Lead bytes F0 to F4 start four-byte characters, which take a surrogate pair in UTF-16.
    // Continuation bytes and C0, C1, F5 to FF fall through as one byte and one unit.
    if (lead >= 0xF0 && lead <= 0xF4) {
        bytes = 4;
        units = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        bytes = 3;
        units = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        bytes = 2;
        units = 1;
    } else {
        bytes = 1;
        units = 1;
    }
}

std::string_view Unquote(std::string_view v)
{
    // Only a matching pair is stripped, and after trimming, so blanks inside the quotes stay; a
    // lone quote or mismatched quotes are kept as they are.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

} // namespace

std::string CutIniValue(std::string_view value, size_t bufferChars)
{
    const size_t room = bufferChars - 1;
    size_t units = 0;
    size_t pos = 0;
    // Worked example: bufferChars 3 leaves room for 2 units. For "a" followed by a four-byte
    // character, 'a' takes 1 unit and the next needs 2 more; 3 exceeds 2, so the loop stops and
    // the result is "a".
    while (pos < value.size()) {
        size_t seqBytes = 0;
        size_t seqUnits = 0;
        SequenceSize(static_cast<unsigned char>(value[pos]), seqBytes, seqUnits);
        if (pos + seqBytes > value.size()) // a sequence cut short by the line's end
            seqBytes = value.size() - pos;
        if (units + seqUnits > room)
            break;
        units += seqUnits;
        pos += seqBytes;
    }
    return std::string(value.substr(0, pos));
}

void ForEachIniEntry(std::string_view text, std::string_view section, IniNameMatch match,
                     const std::function<bool(std::string_view key, std::string_view value)>& visit)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    bool inSection = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;

        if (line.empty() || line.front() == ';')
            continue;
        // A line starting with '[' but lacking ']' is skipped without ending the current section.
        // Any well-formed header after the matching one ends the walk, even a second header with
        // the same name.
        if (line.front() == '[') {
            const size_t close = line.rfind(']');
            if (close == std::string_view::npos || close == 0)
                continue;
            if (inSection)
                return; // only the first section of the name counts
            inSection = SameName(Trim(line.substr(1, close - 1)), section, match);
            continue;
        }
        if (!inSection)
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        if (!visit(Trim(line.substr(0, eq)), Unquote(Trim(line.substr(eq + 1)))))
            return;
    }
}

std::optional<std::string> FindIniString(std::string_view text, const std::string& section,
                                         const std::string& key, size_t bufferChars,
                                         IniNameMatch match)
{
    if (bufferChars == 0)
        return std::nullopt;
    std::optional<std::string> found;
    // The visitor returns false at the first matching key, so later duplicates in the section are
    // never seen.
    ForEachIniEntry(text, section, match, [&](std::string_view k, std::string_view v) {
        if (!SameName(k, key, match))
            return true;
        found = CutIniValue(v, bufferChars);
        return false;
    });
    return found;
}

std::optional<std::string> ReadIniFileText(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    // Plain stdio: a folder or an unreadable file is "missing", never an exception.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::nullopt;
    std::string text;
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return std::nullopt;
    return text;
}

std::optional<std::string> ReadIniString(const std::string& path, const std::string& section,
                                         const std::string& key, size_t bufferChars,
                                         IniNameMatch match)
{
    const std::optional<std::string> text = ReadIniFileText(path);
    if (!text)
        return std::nullopt;
    return FindIniString(*text, section, key, bufferChars, match);
}

int ReadIniInt(const std::string& path, const std::string& section, const std::string& key,
               int def)
{
    // The profile reader reads the number into a small buffer first.
    const std::optional<std::string> value = ReadIniString(path, section, key, 32);
    // An entry of "" gives def, but text with no leading digits, such as "abc", runs no digit loop
    // and gives 0.
    if (!value || value->empty())
        return def;
    const std::string& s = *value;
    size_t i = 0;
    while (i < s.size() && kBlanks.find(s[i]) != std::string_view::npos)
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    long long n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        n = n * 10 + (s[i] - '0');
        // Capping at INT_MAX + 1 lets a negative value reach exactly INT_MIN: "-99999999999" caps
        // at 2147483648 and negates to -2147483648, while a positive cap is cut back to INT_MAX
        // below.
        if (n > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1; // saturates; no overflow
    }
    if (negative)
        n = -n;
    if (n > INT_MAX)
        n = INT_MAX;
    return static_cast<int>(n);
}

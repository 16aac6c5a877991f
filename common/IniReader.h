// A small read-only reader of profile (INI) files with the profile-string rules
// the module list and the language file rely on:
//  - "[name]" lines open a section; "key = value" lines are entries; lines that
//    start with ';' and lines without '=' are not entries;
//  - blanks around section names, keys and values are dropped, and a value
//    wrapped in a pair of matching quotes (' or ") loses them;
//  - the first section of the name is searched, and in it the first entry of the key;
//  - a value longer than the buffer is cut to bufferChars - 1 characters
//    (UTF-16 units, never splitting a character), as a fixed buffer would cut it.
// The file is read as UTF-8 (a byte-order mark is skipped) and is opened afresh
// on every call: no cache. Any thread; no shared state.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class IniNameMatch {
    IgnoreCase, // section and key compared without regard to ASCII case
    Exact       // byte for byte
};

// The value of key in section, or nothing when the file, the section or the key
// is missing (the caller's default then applies). An entry with an empty value is
// found and gives "". bufferChars of 0 gives nothing: no room for even the end mark.
std::optional<std::string> ReadIniString(const std::string& path, const std::string& section,
                                         const std::string& key, size_t bufferChars,
                                         IniNameMatch match = IniNameMatch::IgnoreCase);

// Profile-integer reading: a missing or empty value gives def; otherwise the
// leading decimal number (blanks and one sign allowed before it), or 0 when the
// value does not start with one. Numbers beyond int's range saturate.
int ReadIniInt(const std::string& path, const std::string& section, const std::string& key,
               int def);

// The same rules over text already in memory (for tests and fuzzing).
std::optional<std::string> FindIniString(std::string_view text, const std::string& section,
                                         const std::string& key, size_t bufferChars,
                                         IniNameMatch match = IniNameMatch::IgnoreCase);

// The entries of the first section named `section`, in file order, with blanks
// and quotes dropped as above (values not cut). `visit` returns false to stop.
void ForEachIniEntry(std::string_view text, std::string_view section, IniNameMatch match,
                     const std::function<bool(std::string_view key, std::string_view value)>& visit);

// The whole file as bytes, or nothing when it cannot be read (a folder, no
// permission, a read error).
std::optional<std::string> ReadIniFileText(const std::string& path);

// A value as a buffer of bufferChars characters (the last one the end mark) holds
// it: at most bufferChars - 1 UTF-16 units, never splitting a character. bufferChars
// must be at least 1.
std::string CutIniValue(std::string_view value, size_t bufferChars);

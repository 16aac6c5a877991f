/*
 * Parses a printf format into the ordered list of argument kinds it consumes, such as "int", "l
 * unsigned", "L double" or "string". A '*' width or precision adds an "int" before its value's
 * kind. The result is nullopt for anything it does not accept: a lone trailing '%', positional
 * arguments, widths or precisions over three digits, %n, unknown conversions and invalid length
 * modifiers. SameArguments compares two such lists.
 */
#include "FormatCheck.h"

namespace zvfmt {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads up to three digits at format[i]; more digits make the field too wide.
bool ReadSmallNumber(std::string_view format, size_t& i)
{
    // "%1234d" fails here because its width has four digits.
    size_t digits = 0;
    while (i < format.size() && IsDigit(format[i])) {
        ++i;
        if (++digits > 3)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::vector<std::string>> FormatArguments(std::string_view format)
{
    std::vector<std::string> kinds;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        ++i;
        if (i >= format.size())
            return std::nullopt;
        // "%%" prints a percent sign and takes no argument.
        if (format[i] == '%') {
            ++i;
            continue;
        }
        while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos)
            ++i;
        if (i < format.size() && format[i] == '*') {
            kinds.emplace_back("int");
            ++i;
        } else {
            const size_t start = i;
            if (!ReadSmallNumber(format, i))
                return std::nullopt;
            // "%1$d" is rejected as positional. A '$' with no digits before it is read as the
            // conversion below and rejected there.
            if (i < format.size() && format[i] == '$' && i > start)
                return std::nullopt; // positional argument
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (i < format.size() && format[i] == '*') {
                kinds.emplace_back("int");
                ++i;
            } else if (!ReadSmallNumber(format, i)) {
                return std::nullopt;
            }
        }
        std::string length;
        // The length letters are collected in any mix and checked as a whole once the conversion
        // is known.
        while (i < format.size() && std::string_view("hlLjzt").find(format[i]) != std::string_view::npos) {
            length.push_back(format[i]);
            ++i;
        }
        if (i >= format.size())
            return std::nullopt;
        const char conv = format[i++];
        std::string kind;
        switch (conv) {
        case 'd':
        case 'i':
            kind = "int";
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            kind = "unsigned";
            break;
        case 'c':
            kind = "char";
            break;
        case 's':
            kind = "string";
            break;
        case 'p':
            // "%p" with a length modifier is rejected.
            if (!length.empty())
                return std::nullopt;
            kind = "pointer";
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // "%lf" is "%f"; "%Lf" takes a long double.
            if (length == "l")
                length.clear();
            if (!length.empty() && length != "L")
                return std::nullopt;
            kind = "double";
            break;
        default: // 'n' and everything unknown
            return std::nullopt;
        }
        if (!length.empty() && length != "h" && length != "hh" && length != "l" && length != "ll"
            && length != "L" && length != "j" && length != "z" && length != "t")
            return std::nullopt;
        // "%5.2f %s" gives {"double", "string"}, and "%*ld" gives {"int", "l int"}.
        kinds.push_back(length.empty() ? kind : length + " " + kind);
    }
    return kinds;
}

// The reference must parse. The candidate matches only if it also parses and gives the same kinds
// in the same order, so "%d %s" against "%s %d" is false.
bool SameArguments(std::string_view candidate, std::string_view reference)
{
    const auto want = FormatArguments(reference);
    if (!want)
        return false;
    const auto got = FormatArguments(candidate);
    return got && *got == *want;
}

} // namespace zvfmt

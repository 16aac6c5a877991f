// What a printf format asks of its arguments. Translated formats come from the
// language file, which is outside input: a format is only used with the
// arguments its English original takes when both ask for the same list.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvfmt {

// The argument kinds the format consumes, in order ("double", "int", "int*"...,
// a '*' width or precision counts as "int"); "%%" consumes nothing. Nothing when
// the format is malformed or asks for what we never pass: "%n", positional
// arguments ("%1$f"), an unknown conversion, a '%' at the end, or a width or
// precision above 999.
std::optional<std::vector<std::string>> FormatArguments(std::string_view format);

// True when candidate is a well-formed format that consumes exactly the
// arguments reference consumes (reference itself well-formed).
bool SameArguments(std::string_view candidate, std::string_view reference);

} // namespace zvfmt

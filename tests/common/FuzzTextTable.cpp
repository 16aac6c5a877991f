// Fuzz entry for the outside input of the text table: stored values, INI text
// and translated formats. The first byte picks the target. Nothing may crash,
// and a format accepted for one double must print with one double.
#include "FormatCheck.h"
#include "IniReader.h"
#include "TextTable.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: {
        const auto decoded = DecodeText(text);
        if (decoded && decoded->size() * 2 > text.size())
            __builtin_trap(); // never more text than the value held
        break;
    }
    case 1:
        for (size_t buffer : {size_t(0), size_t(1), size_t(7), size_t(260), size_t(1024)}) {
            const auto v = FindIniString(text, "S", "k", buffer);
            if (v && buffer > 0 && v->size() > 4 * (buffer - 1))
                __builtin_trap();
            FindIniString(text, "s", "K", buffer, IniNameMatch::Exact);
        }
        break;
    default:
        zvfmt::FormatArguments(text);
        if (zvfmt::SameArguments(text, "%g") && text.find('\0') == std::string::npos)
            (void)QString::asprintf(text.c_str(), 1.5);
        break;
    }
    return 0;
}

// Fuzz target: the profile (INI) reader behind the module list "Corvanta.ini" and
// the language file "mmlng.dat". The input is the file's text. It is looked up
// from memory and from a real file (the two must agree), with fixed names and
// with the first section and key the text itself holds, at the buffer sizes the
// callers use.
#include "IniReader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

int g_fd = -1;
std::string g_path;

// The first "[section]" of the text and the first key after it, as a caller
// that knows the file would ask for them.
void FirstNames(std::string_view text, std::string& section, std::string& key)
{
    const size_t open = text.find('[');
    const size_t close = open == std::string_view::npos ? open : text.find(']', open);
    if (close == std::string_view::npos)
        return;
    section = std::string(text.substr(open + 1, close - open - 1));
    const size_t line = text.find('\n', close);
    const size_t eq = line == std::string_view::npos ? line : text.find('=', line);
    if (eq == std::string_view::npos)
        return;
    size_t start = text.rfind('\n', eq);
    start = start == std::string_view::npos ? 0 : start + 1;
    key = std::string(text.substr(start, eq - start));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_fd = memfd_create("zvfuzz.ini", 0);
    g_path = "/proc/self/fd/" + std::to_string(g_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool onDisk = g_fd >= 0 && ftruncate(g_fd, 0) == 0 &&
                        pwrite(g_fd, data, size, 0) == static_cast<ssize_t>(size);
    std::string section = "ModuleDlls", key = "Module1";
    FirstNames(text, section, key);
    // One buffer size and one way of matching names per input (the callers use
    // these sizes), so that long inputs stay quick.
    static const size_t buffers[] = {0, 1, 7, 260, 1024};
    const size_t buffer = buffers[size % 5];
    const IniNameMatch match = (size / 5) % 2 ? IniNameMatch::Exact : IniNameMatch::IgnoreCase;
    // The module list's count, and the first section and key of the text.
    const std::string names[][2] = {{"ModuleNumber", "Modules"}, {section, key}};
    for (const auto& [s, k] : names) {
        const auto fromMemory = FindIniString(text, s, k, buffer, match);
        if (fromMemory && buffer == 0)
            __builtin_trap();   // no room for even the end mark
        // At most three bytes per UTF-16 unit of the caller's buffer, and always
        // text that stands in the file.
        if (fromMemory && buffer > 0 && fromMemory->size() > 3 * (buffer - 1))
            __builtin_trap();
        if (fromMemory && text.find(*fromMemory) == std::string_view::npos)
            __builtin_trap();
        if (onDisk && ReadIniString(g_path, s, k, buffer, match) != fromMemory)
            __builtin_trap();   // the file and the text disagree
    }
    if (onDisk) {
        const int n = ReadIniInt(g_path, section, key, -7);
        if (FindIniString(text, section, key, 1024).value_or(std::string()).empty() && n != -7)
            __builtin_trap();   // missing or empty gives the default
    }
    return 0;
}

#include "LibraryNoise.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The hooks' types, as the libraries declare them.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* fmt, ...);
using AlsaSetHandler = int (*)(AlsaErrorHandler handler);
using JackPrint = void (*)(const char* text);
using JackSetPrint = void (*)(JackPrint func);

void DropAlsa(const char*, int, const char*, int, const char*, ...) {}
void DropJack(const char*) {}

// A symbol of a library that is already loaded, or null; never loads one.
void* LoadedSymbol(const char* library, const char* symbol)
{
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    void* p = dlsym(handle, symbol);
    dlclose(handle);   // only the reference taken above: the library stays loaded
    return p;
}

struct Hooks {
    AlsaSetHandler alsa = nullptr;
    JackSetPrint jackError = nullptr;
    JackSetPrint jackInfo = nullptr;
};

Hooks Find()
{
    Hooks h;
    h.alsa = reinterpret_cast<AlsaSetHandler>(
        LoadedSymbol("libasound.so.2", "snd_lib_error_set_handler"));
    h.jackError = reinterpret_cast<JackSetPrint>(
        LoadedSymbol("libjack.so.0", "jack_set_error_function"));
    h.jackInfo = reinterpret_cast<JackSetPrint>(
        LoadedSymbol("libjack.so.0", "jack_set_info_function"));
    return h;
}

int g_nDepth = 0;   // under the caller's PortAudio lock
Hooks g_hooks;

} // namespace

CQuietAudioLibraries::CQuietAudioLibraries()
{
    if (g_nDepth++ > 0)
        return;
    g_hooks = Find();
    if (g_hooks.alsa)
        g_hooks.alsa(&DropAlsa);
    if (g_hooks.jackError)
        g_hooks.jackError(&DropJack);
    if (g_hooks.jackInfo)
        g_hooks.jackInfo(&DropJack);
}

CQuietAudioLibraries::~CQuietAudioLibraries()
{
    if (--g_nDepth > 0)
        return;
    // A null handler gives each library its own default back.
    if (g_hooks.alsa)
        g_hooks.alsa(nullptr);
    if (g_hooks.jackError)
        g_hooks.jackError(nullptr);
    if (g_hooks.jackInfo)
        g_hooks.jackInfo(nullptr);
}

bool IsPortAudioDebugLine(const char* text, unsigned long length)
{
    static const char head[] = "Expression '";
    static const char where[] = "' failed in 'src/";
    if (length < sizeof head - 1 || std::memcmp(text, head, sizeof head - 1) != 0)
        return false;
    const std::string line(text, length);
    return line.find(where) != std::string::npos;
}

namespace {

struct StderrFilter {
    FILE* original = nullptr;   // the stream standard error was before
    FILE* filter = nullptr;
    std::string pending;        // a line not ended yet; under the filter stream's own lock
};
StderrFilter g_filter;

void PassOn(StderrFilter& f, const char* text, std::size_t n)
{
    if (n && !IsPortAudioDebugLine(text, n))
        std::fwrite(text, 1, n, f.original);
}

ssize_t FilterWrite(void* cookie, const char* buf, size_t size)
{
    auto& f = *static_cast<StderrFilter*>(cookie);
    f.pending.append(buf, size);
    std::size_t start = 0;
    for (std::size_t nl; (nl = f.pending.find('\n', start)) != std::string::npos; start = nl + 1)
        PassOn(f, f.pending.data() + start, nl + 1 - start);
    f.pending.erase(0, start);
    // A long text without a line end is nobody's debug print: out with it.
    if (f.pending.size() > 4096) {
        PassOn(f, f.pending.data(), f.pending.size());
        f.pending.clear();
    }
    std::fflush(f.original);
    return static_cast<ssize_t>(size);
}

int FilterClose(void* cookie)
{
    auto& f = *static_cast<StderrFilter*>(cookie);
    PassOn(f, f.pending.data(), f.pending.size());
    f.pending.clear();
    std::fflush(f.original);
    return 0;
}

} // namespace

void FilterPortAudioDebugOutput(bool on)
{
    if (on == (g_filter.filter != nullptr))
        return;
    if (on) {
        cookie_io_functions_t io{};
        io.write = &FilterWrite;
        io.close = &FilterClose;
        FILE* filter = fopencookie(&g_filter, "w", io);
        if (!filter)
            return;
        // Line-buffered: each line reaches the filter whole, and at once.
        std::setvbuf(filter, nullptr, _IOLBF, 0);
        std::fflush(stderr);
        g_filter.original = stderr;
        g_filter.filter = filter;
        stderr = filter;
    } else {
        std::fflush(g_filter.filter);
        stderr = g_filter.original;
        std::fclose(g_filter.filter);
        g_filter.filter = nullptr;
        g_filter.original = nullptr;
    }
}

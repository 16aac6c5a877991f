#include "LibraryNoise.h"

#include <dlfcn.h>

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

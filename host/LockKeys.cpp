#include "LockKeys.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

#if __has_include(<X11/XKBlib.h>)
#include <X11/XKBlib.h>
#define ZV_HAVE_XKB 1
#endif

// Only X11 tells the lock states here; on every other platform (offscreen,
// Wayland) Qt offers no way to read them and the indicators stay grey.
bool ReadLockKeys(bool on[3])
{
#ifdef ZV_HAVE_XKB
    // On X11 the keyboard's indicators are read by name from the server.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    static const char* const names[3] = {"Caps Lock", "Num Lock", "Scroll Lock"};
    for (int i = 0; i < 3; ++i) {
        const Atom atom = XInternAtom(display, names[i], True);
        Bool state = False;
        on[i] = atom != None && XkbGetNamedIndicator(display, atom, nullptr, &state, nullptr, nullptr) &&
                state;
    }
    return true;
#else
    return false;
#endif
}

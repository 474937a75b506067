#include "editor/key_repeat.h"

#include <QGuiApplication>

#if defined(VELMORA_HAVE_XKB)
// After every Qt header: Xlib defines macros (KeyPress, None, Bool) that
// clash with Qt's names.
#include <X11/XKBlib.h>
#endif

namespace velmora {

void useDetectableAutoRepeat()
{
#if defined(VELMORA_HAVE_XKB)
    static bool done = false;
    if (done || !qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    done = true;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (Display *display = x11 ? x11->display() : nullptr) {
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display, True, &supported);
        XFlush(display);
    }
#endif
}

} // namespace velmora

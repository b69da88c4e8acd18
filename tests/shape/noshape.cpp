// Preloaded into the program: the X server answers, to Xlib only, that it
// has no SHAPE extension, as a server built without it does. Xvfb cannot
// turn the extension off.
#include <X11/Xlib.h>

#include <cstring>
#include <dlfcn.h>

extern "C" Bool XQueryExtension(Display *display, const char *name, int *opcode, int *event, int *error)
{
    using Query = Bool (*)(Display *, const char *, int *, int *, int *);
    if (std::strcmp(name, "SHAPE") == 0)
        return False;
    static const auto real = reinterpret_cast<Query>(dlsym(RTLD_NEXT, "XQueryExtension"));
    return real(display, name, opcode, event, error);
}

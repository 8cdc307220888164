// Test helper: asks the top-level X11 window with the given title to close, as a window manager's
// close button does (WM_DELETE_WINDOW), so the whole-host test closes the real window. With
// --describe it instead prints what a window manager sees of it: the size hints and the icon.
// usage: kinmap-close-window [--describe] <title>
//        exit status 0 when the window was found, 1 when none was
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::string title_of(Display* display, Window window) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success && data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

Window find(Display* display, Window parent, const std::string& title) {
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    std::unique_ptr<Window, int (*)(void*)> guard(children, XFree);
    for (unsigned int i = 0; i < count; ++i) {
        if (title_of(display, children[i]) == title) return children[i];
        if (Window found = find(display, children[i], title)) return found;
    }
    return 0;
}

}  // namespace

// "min=940x600 icon=32x32": the minimum size the window asks for and the first icon it offers.
void describe(Display* display, Window window) {
    XSizeHints hints{};
    long supplied = 0;
    int min_w = 0, min_h = 0;
    if (XGetWMNormalHints(display, window, &hints, &supplied) && (hints.flags & PMinSize)) {
        min_w = hints.min_width;
        min_h = hints.min_height;
    }
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    long icon_w = 0, icon_h = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 2, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success && data) {
        if (count == 2) {
            icon_w = reinterpret_cast<long*>(data)[0];
            icon_h = reinterpret_cast<long*>(data)[1];
        }
        XFree(data);
    }
    std::printf("min=%dx%d icon=%ldx%ld\n", min_w, min_h, icon_w, icon_h);
}

int main(int argc, char** argv) {
    const bool describing = argc == 3 && std::strcmp(argv[1], "--describe") == 0;
    if (argc != 2 && !describing) {
        std::fprintf(stderr, "usage: kinmap-close-window [--describe] <title>\n");
        return 2;
    }
    const char* title = argv[argc - 1];
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "kinmap-close-window: cannot open the display\n");
        return 2;
    }
    std::unique_ptr<Display, int (*)(Display*)> guard(display, XCloseDisplay);
    Window window = find(display, DefaultRootWindow(display), title);
    if (!window) return 1;
    if (describing) {
        describe(display, window);
        return 0;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return 0;
}

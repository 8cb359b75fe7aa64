// The desktop's scale as an X11 program finds it: the RESOURCE_MANAGER
// property of a private X server's root window and GDK_SCALE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/screen_scale_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace sonivex {
namespace {

// Puts `resources` on the server (as xrdb would) and reads the scale
// through a new connection, which sees them from its start.
int scaleWith(const char* resources, const char* gdkScale) {
    Display* setter = XOpenDisplay(nullptr);
    EXPECT_NE(setter, nullptr);
    if (setter == nullptr) return -1;
    const Atom manager = XInternAtom(setter, "RESOURCE_MANAGER", False);
    if (resources != nullptr)
        XChangeProperty(setter, DefaultRootWindow(setter), manager, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources), static_cast<int>(std::strlen(resources)));
    else
        XDeleteProperty(setter, DefaultRootWindow(setter), manager);
    XSync(setter, False);
    if (gdkScale != nullptr) setenv("GDK_SCALE", gdkScale, 1);
    else unsetenv("GDK_SCALE");
    Display* reader = XOpenDisplay(nullptr);
    const int scale = screenPanelScale(reader);
    if (reader != nullptr) XCloseDisplay(reader);
    XCloseDisplay(setter);
    unsetenv("GDK_SCALE");
    return scale;
}

TEST(ScreenScale, FromXftDpiOrGdkScale) {
    const struct {
        const char* resources;
        const char* gdk;
        int scale;
    } cases[] = {
        {nullptr, nullptr, 1},
        {"Xft.dpi:\t96\n", nullptr, 1},
        {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", nullptr, 2},
        {"Xft.dpi:\t288\n", nullptr, 3},
        {"Xft.dpi:\t144\n", nullptr, 2},
        {"Xft.dpi:\t192\n", "1", 1},
        {nullptr, "2", 2},
        {"Xft.dpi:\tlots\n", nullptr, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleWith(c.resources, c.gdk), c.scale)
            << (c.resources ? c.resources : "(no resources)") << " GDK_SCALE " << (c.gdk ? c.gdk : "unset");
}

TEST(ScreenScale, WithoutAConnectionOnlyTheEnvironment) {
    setenv("GDK_SCALE", "3", 1);
    EXPECT_EQ(screenPanelScale(nullptr), 3);
    unsetenv("GDK_SCALE");
    EXPECT_EQ(screenPanelScale(nullptr), 1);
}

}  // namespace
}  // namespace sonivex

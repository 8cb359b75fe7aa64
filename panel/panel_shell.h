// What the panel controller needs from the window side but does not do
// itself: the modal about box and the skin files in the install folder.
// Each shell's window code implements it; the controller works without one.
#pragma once

#include "gui/geometry.h"

namespace sonivex {

class PanelShell {
public:
    virtual ~PanelShell() = default;

    // Shows the about box owned by `owner` and returns once it is closed.
    virtual void showAboutBox(WindowHandle owner) = 0;

    // A shell whose folder operations change the process's current
    // directory (the Windows one) puts it back with these two; the
    // controller brackets the skin-file calls with them.
    virtual void saveCurrentDirectory() {}
    virtual void restoreCurrentDirectory() {}

    // Number of skin files in the install folder.
    virtual int countSkinFiles() = 0;
    // Makes skinPath name skin file n (counted from 1) in the install folder
    // and returns it, or returns nullptr when no such path can be formed.
    virtual const char* selectSkinFile(int n) = 0;
    // Skin file n (from 1) as listed, without choosing it; nullptr when the
    // shell cannot tell (the controller then keeps its count).
    virtual const char* listedSkinFile(int n) {
        (void)n;
        return nullptr;
    }
};

}  // namespace sonivex

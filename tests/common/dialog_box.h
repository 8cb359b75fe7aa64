// What a user reads in a dialog box (a message box, a wizard's question)
// and what they can press in it. The tests that answer boxes of the DLL and
// of the installer both read them this way.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace sonivex::testing {

struct DialogBoxContents {
    std::wstring text;         // its static texts, one per line
    std::vector<int> buttons;  // its visible buttons' control identifiers (IDOK, IDRETRY, ...)
};

// The box may belong to this process or to another: its texts are asked for
// with WM_GETTEXT, which crosses processes, and a hung owner is given up on.
DialogBoxContents readDialogBox(HWND box);

std::wstring wideClassOf(HWND window);
std::wstring wideTextOf(HWND window);

// Text as the window's ANSI functions (GetWindowTextA) would give it.
std::string ansiOf(const std::wstring& text);

// Dialog boxes have the system class "#32770".
bool isDialogBox(HWND window);

}  // namespace sonivex::testing

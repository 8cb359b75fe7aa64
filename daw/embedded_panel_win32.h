// The DLL's panel (panel/ and gui/'s GDI backend, the about box from the
// module's resources) as a child of a DAW host's window on Windows, for
// either DAW shell: the window class, the pointer's press, drag and release
// with the capture, painting, and a 10 ms timer that the shell's owner
// uses to bring the host's values onto the controls. The shell keeps its
// format's glue (what it reads from the host, how it asks for a size).
#pragma once

#include <windows.h>

#include "panel/panel.h"
#include "panel/panel_shell.h"
#include "panel/parameter_sink.h"

namespace sonivex::daw {

class EmbeddedPanelOwner {
public:
    virtual ~EmbeddedPanelOwner() = default;
    // The timer, before the panel's own tick: the host's values onto the panel.
    virtual void followHost() = 0;
    // The press that began on a control is over (released, the capture
    // lost, the window gone): the gestures it opened end.
    virtual void pressEnded() = 0;
};

class EmbeddedPanelWin32 final : private PanelShell {
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 156;

    // className: a window class of the module's own. Nothing is called on
    // sink or owner before open().
    EmbeddedPanelWin32(const char* className, ParameterSink& sink, EmbeddedPanelOwner& owner);
    // Closes without calling the owner: the shell closes first to hear of it.
    ~EmbeddedPanelWin32() override;
    EmbeddedPanelWin32(const EmbeddedPanelWin32&) = delete;
    EmbeddedPanelWin32& operator=(const EmbeddedPanelWin32&) = delete;

    // A visible child of parent at the scale, the panel built on it with
    // the built-in skin, its timer running; false when a window is open
    // already or none could be made. The shell then sets its values and
    // draws.
    bool open(HWND parent, int scale);
    void close();
    bool isOpen() const { return window_ != nullptr; }
    bool show(bool shown);
    // The window and the panel at another whole-number scale, drawn; false
    // when it was that scale already (or nothing is open).
    bool rescale(int scale);

    Panel& panel() { return panel_; }
    // True from a press on the panel until its release: the edits made
    // meanwhile are one gesture.
    bool pressed() const { return pressed_; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void endPress();

    // PanelShell: the about box; the skins come from the host's saved state.
    void showAboutBox(WindowHandle owner) override;
    int countSkinFiles() override { return 0; }
    const char* selectSkinFile(int) override { return nullptr; }

    const char* className_;
    EmbeddedPanelOwner* owner_;
    Panel panel_;
    HWND window_ = nullptr;
    bool pressed_ = false;
};

}  // namespace sonivex::daw

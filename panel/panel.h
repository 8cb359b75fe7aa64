// One control panel: its root view and ten controls, whether a control
// holds the pointer, and the controller that turns the controls' messages
// into settings. Nothing of a panel lives outside its Panel, so any number
// can be open in one process (two plug-in windows in one host, a desktop
// window beside an LV2 UI), each with its own values and capture.
//
// A shell (the DLL's window, the LV2 UI, the snapshot tool, a desktop
// program) owns the window and the pixels and does this:
//
//   EngineSink sink(&engine);            // or a sink of its own
//   Panel panel(&sink, &shell);          // shell: about box, skin files
//   panel.build(skin, window);           // views on the skin backend
//   panel.controller().loadSettings(preset, values);   // what was stored
//   panel.root()->loadSkin(path, 0); panel.draw();
//   on a left press:   if (panel.press(p))  capture the pointer
//   on a move:         panel.move(p)
//   on a left release: if (panel.release(p)) release the pointer
//   every 10 ms:       panel.tick()
//   to show:           the skin's pixels (PortableSkinBitmap::windowPixels)
//                      or its window drawing (GDI), after panel.draw()
//
// Points are in client pixels of the window, which is the 300 x 156 panel
// times the scale (setScale): the panel maps them back to panel pixels, so
// a control sees the same positions at every size. Everything here runs
// on the shell's window thread; the audio thread reaches the panel only
// through the sink's clip light.
#pragma once


#include "gui/geometry.h"
#include "gui/skin_bitmap.h"
#include "panel/panel_controller.h"
#include "panel/panel_controls.h"
#include "panel/panel_shell.h"
#include "panel/parameter_sink.h"

namespace sonivex {

class Panel {
public:
    // Sink and shell outlive the panel; either may be null.
    Panel(ParameterSink* sink, PanelShell* shell);
    // Destroys the views if they are still up.
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // The views: the root, the skin's create with the window and the
    // built-in resource, the ten controls, and the root taking the skin,
    // which the root owns from here on. create's own answer is not looked
    // at: without an image the panel simply draws nothing. Views built
    // before are destroyed first. Returns the root.
    ContainerView* build(SkinBitmap* skin, WindowHandle window);
    // Empties the control references first, then destroys the root with its
    // controls and skin; a drag in progress ends with it.
    void destroy();
    bool built() const { return controls_.root != nullptr; }

    // The pointer. press and release answer whether a control took the
    // event: the shell captures the pointer on a taken press and lets it go
    // on a taken release. Without views nothing is taken.
    bool press(const Point& p);
    void move(const Point& p);
    bool release(const Point& p);
    // A control holds the pointer (between a taken press and release).
    bool captured() const { return captured_; }
    // The shell lost the pointer without a release (its window went).
    void loseCapture() { captured_ = false; }

    // Each panel pixel drawn as a scale x scale block, 1, 2 or 3 (anything
    // else is 1), now and in every later build; the shell sizes its window
    // to scale times 300 x 156 and draws the panel again.
    void setScale(int scale);
    int scale() const { return scale_; }
    // A window pixel's panel pixel: the block it lies in.
    Point panelPoint(const Point& windowPoint) const;

    // The window's 10 ms timer: true when it drew something anew.
    bool tick() { return controller_.onTimer(); }
    // Draws the whole panel onto the skin's pixels; nothing without views.
    void draw();

    ContainerView* root() const { return controls_.root; }
    const PanelControls& controls() const { return controls_; }
    PanelController& controller() { return controller_; }
    const PanelController& controller() const { return controller_; }

private:
    PanelControls controls_;
    bool captured_ = false;
    int scale_ = 1;
    SkinBitmap* skin_ = nullptr;  // the root's, while it is built
    PanelController controller_;
};

}  // namespace sonivex

// The plug-in's panel inside a host window, as the plug-in sees it: one
// implementation per window system (X11 on Linux, Win32 on Windows). The
// plug-in gives it a peer through which the panel reads the values the
// host sees and sends the user's moves back as edits.
#pragma once

#include <cstdint>
#include <memory>

#include "clap/clap_abi.h"
#include "daw/edit_gestures.h"
#include "engine/clip_indicator.h"

namespace sonivex::clap {

// Its EditTarget side: one edit of a parameter by the user, begin, any
// number of values, end.
class PanelPeer : public daw::EditTarget {
public:
    // The value of a DAW parameter (shell/parameters.h) as the host sees it.
    virtual double parameterValue(std::uint32_t id) const = 0;
    // The skin the user chose ("" for the built-in one) and the panel's size.
    virtual const char* skinPath() const = 0;
    virtual void setSkinPath(const char* path) = 0;
    virtual int panelSize() const = 0;
    virtual void setPanelSize(int size) = 0;
    virtual const clap_host_t* host() const = 0;
    // 1 or 2: the mono plug-in's panel greys the stereo width.
    virtual int channels() const = 0;
    // The engine's clip light, or nullptr before the first activation.
    virtual ClipIndicator* clipIndicator() = 0;
};

// The path the host loaded the .clap file from (entry init), or "".
const char* modulePath();

class PanelView {
public:
    virtual ~PanelView() = default;
    virtual bool setScale(double scale) = 0;
    virtual void size(std::uint32_t& width, std::uint32_t& height) const = 0;
    virtual bool setParent(const clap_window_t& parent) = 0;
    virtual bool show() = 0;
    virtual bool hide() = 0;
    // The host's timer or file descriptor fired.
    virtual void onTimer(clap_id) {}
    virtual void onFd(int, std::uint32_t) {}
    // The state brought another skin or size.
    virtual void reloadSkin() {}
};

// The window system this build embeds into (CLAP_WINDOW_API_*), or nullptr.
const char* panelApi();
// A panel for that window system, or nullptr when none can be made.
std::unique_ptr<PanelView> makePanelView(PanelPeer& peer);

}  // namespace sonivex::clap

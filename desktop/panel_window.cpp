#include "desktop/app.h"
#include "desktop/panel_window.h"

namespace sonivex::desktop {
namespace {

// The program's own rows in the panel's menu, below the skins.
enum MenuItemId { kItemKeepRunning = 1, kItemLimit, kItemRemember };

}  // namespace

PanelWindow::PanelWindow(App& app, std::string skinFolder, std::string userSkinFolder)
    : app_(app), panel_(*this, {std::move(skinFolder), std::move(userSkinFolder)}) {}

PanelWindow::~PanelWindow() { panel_.close(); }

bool PanelWindow::open(const Settings& settings) {
    x11::PanelStart start;
    start.size = settings.size;
    // The player's bring-up: the stored preset, then the stored values.
    start.preset = static_cast<float>(settings.preset);
    for (int i = 0; i < kParameterCount; ++i) start.values[i] = settings.values[i];
    start.bypass = settings.bypass;
    start.skin = settings.skin;
    if (!panel_.open(start)) return false;
    if (settings.hasWindowPosition) panel_.placeAt(settings.windowX, settings.windowY);
    return panel_.live();
}

void PanelWindow::follow(const Settings& settings) {
    for (int i = 0; i < kParameterCount; ++i) panel_.showValue(i, settings.values[i]);
    panel_.showBypass(settings.bypass);
    panel_.showPreset(settings.preset);
}

void PanelWindow::tick() {
    if (!panel_.isOpen()) return;
    panel_.handleEvents();
    // The connection killed (xkill, the server gone) or the window destroyed
    // by another client: the window has ended, as if the user had closed it.
    if (!panel_.live()) {
        if (!ended_) app_.panelClosed();
        ended_ = true;
        return;
    }
    panel_.tick();
}

void PanelWindow::setParameter(int index, float v) { app_.setValue(index, v); }
void PanelWindow::setBypass(bool bypassed) { app_.setBypass(bypassed); }
void PanelWindow::presetChosen(int preset) { app_.notePreset(preset); }
ClipIndicator* PanelWindow::clipIndicator() { return app_.sound().clipIndicator(); }
void PanelWindow::resetClipState() { app_.sound().resetClipState(); }
void PanelWindow::skinChosen(const std::string& path) { app_.setSkin(path); }
void PanelWindow::sizeChosen(int size) { app_.setSize(size); }
void PanelWindow::closeRequested() { app_.panelClosed(); }

std::vector<x11::MenuItem> PanelWindow::menuItems() {
    const Settings& s = app_.settings();
    return {{kItemKeepRunning, "Keep running when closed", s.keepRunning},
            {kItemLimit, "Keep it clean", s.limit},
            {kItemRemember, "Remember for this device", false}};
}

void PanelWindow::menuItemChosen(int id) {
    const Settings& s = app_.settings();
    if (id == kItemKeepRunning) {
        app_.setKeepRunning(!s.keepRunning);
    } else if (id == kItemLimit) {
        app_.setLimit(!s.limit);
    } else if (id == kItemRemember) {
        std::string message;
        app_.rememberForDevice(message);
    }
}

}  // namespace sonivex::desktop

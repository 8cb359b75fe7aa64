#include "desktop/app.h"
#include "desktop/own_presets.h"
#include "desktop/panel_window.h"

namespace sonivex::desktop {
namespace {

// The program's own rows in the panel's menu, below the skins.
// Then the presets: the five built-in ones, then the listener's own.
enum MenuItemId { kItemKeepRunning = 1, kItemLimit, kItemRemember, kItemPresets = 100 };
// The menu keeps room for the skins: more of one's own presets than this
// are there for `sonivex preset NAME`, not in the menu.
constexpr std::size_t kMenuOwnPresetsMax = 16;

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
    std::vector<x11::MenuItem> items = {{kItemKeepRunning, "Keep running when closed", s.keepRunning},
                                        {kItemLimit, "Keep it clean", s.limit},
                                        {kItemRemember, "Remember for this device", false}};
    // Read each time the menu opens: a preset saved or deleted with a
    // command is there, or gone, at once.
    menuPresets_.clear();
    for (int i = 0; i < kPresetCount; ++i) menuPresets_.emplace_back(kPresetNames[i]);
    std::vector<std::string> skipped;
    for (const OwnPreset& own : readOwnPresets(ownPresetFolder(), skipped)) {
        if (menuPresets_.size() >= kPresetCount + kMenuOwnPresetsMax) break;
        menuPresets_.push_back(own.name);
    }
    const std::string current = s.ownPreset.empty() ? std::string(kPresetNames[s.preset]) : s.ownPreset;
    for (std::size_t i = 0; i < menuPresets_.size(); ++i)
        items.push_back({kItemPresets + static_cast<int>(i), "Preset: " + menuPresets_[i], menuPresets_[i] == current});
    return items;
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
    } else if (id >= kItemPresets && static_cast<std::size_t>(id - kItemPresets) < menuPresets_.size()) {
        app_.choosePreset(menuPresets_[static_cast<std::size_t>(id - kItemPresets)]);
    }
}

}  // namespace sonivex::desktop

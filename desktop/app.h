// The running program: the remembered settings, the sound path and the
// output it runs in, the control socket, and the delayed save. Everything
// here runs on the program's main loop; only the sound path's processing
// runs on PipeWire's data thread.
#pragma once

#include <pipewire/pipewire.h>

#include <csignal>
#include <memory>
#include <string>

#include "desktop/audio_output.h"
#include "desktop/control_socket.h"
#include "desktop/settings_file.h"
#include "desktop/sound_path.h"

namespace sonivex::desktop {

class PanelWindow;

// SIGTERM, SIGINT and SIGHUP: blocked in every thread from the start, read
// by the main loop, each ending the program as `quit` does.
void endingSignals(sigset_t& set);

struct Options {
    bool headless = false;
    std::string device;  // play to this device rather than the session's choice
};

class App {
public:
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The exit status of the whole run.
    int run(const Options& options);

    // The controls, as the panel and the socket use them.
    void setValue(int index, float value);
    void selectPreset(int preset);
    void setBypass(bool on);
    void setLimit(bool on);
    bool rememberForDevice(std::string& message);
    std::string status();
    bool modified() const;
    const Settings& settings() const { return settings_; }
    SoundPath& sound() { return *path_; }
    // A preset by name, built-in or one's own, as `sonivex preset NAME`.
    void choosePreset(const std::string& name);

    // From the panel: the preset its button shows now (the values came
    // through setValue), the skin it shows, its menu, its window's close (by
    // the user, or its X connection's loss: the same to the output).
    void notePreset(int preset);
    void setSkin(const std::string& path);
    void setKeepRunning(bool on);
    void setSize(int size);
    void panelClosed();
    // Opens the panel (or raises it); false with `message` without a display.
    bool showPanel(std::string& message);
    void closePanel();
    void panelTick();

    // For the C callbacks.
    bool saveNow();
    void tick();
    void rateChanged(int rate);
    void wake();
    void quit();
    void signalled();
    void rejoin();

private:
    // What run() returns once the loop ends: 1 when the output was lost.
    int exitCode_ = 0;
    bool answer(const Request& request, std::string& reply);
    bool ownPresetRequest(const Request& request, std::string& reply);
    std::string valuesText() const;
    void deviceChanged(const std::string& device);
    void changed();
    void applyAll();
    void followOnPanel();
    void armRejoin(long ms);
    void keepSkinIfFromTheFolders();

    Options options_;
    pw_main_loop* mainLoop_ = nullptr;
    spa_source* saveTimer_ = nullptr;
    spa_source* tickTimer_ = nullptr;
    spa_source* rejoinTimer_ = nullptr;
    bool lost_ = false;
    int signalFd_ = -1;
    spa_source* signalSource_ = nullptr;
    std::string settingsPath_;
    Settings settings_;
    std::unique_ptr<SoundPath> path_;
    std::unique_ptr<AudioOutput> output_;
    ControlServer server_;
    std::unique_ptr<PanelWindow> panel_;
    spa_source* panelIo_ = nullptr;
    spa_source* panelTimer_ = nullptr;
    long panelTickMs_ = 0;
    bool dirty_ = false;
    bool closeRequested_ = false;
    bool quitting_ = false;
    bool saveFailed_ = false;
    // The last device the output played to (never empty once there was one).
    std::string lastDevice_;
};

}  // namespace sonivex::desktop

#include "desktop/app.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "desktop/own_presets.h"
#include "desktop/text_number.h"
#include "engine/presets.h"
// Xlib last (through the panel's window): its macros would rename parts of
// the others.
#include "desktop/panel_window.h"

namespace sonivex::desktop {
namespace {

// A change is saved once the controls have been still this long: a slider
// drag writes the file once, not a hundred times.
constexpr long kSaveDelayMs = 1000;

// How often the main loop looks after the output while something is pending.
constexpr long kTickMs = 50;

// The panel's timer, as the player's window has it.
constexpr long kPanelTickMs = 10;

void onSaveTimer(void* data, uint64_t) { static_cast<App*>(data)->saveNow(); }
void onPanelTimer(void* data, uint64_t) { static_cast<App*>(data)->panelTick(); }
// Input on the panel's connection runs the same tick as the timer, so it need not wait for the
// next 10 ms beat.
void onPanelConnection(void* data, int, uint32_t) { static_cast<App*>(data)->panelTick(); }

// The skins: beside the program as the package installs them (the LV2
// bundle's skins folder), or in the build tree's bundle.
std::string skinFolder() {
    char exe[4096];
    // readlink() adds no terminator, so one byte is held back for the one written below.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "/usr/lib/lv2/sonivex.lv2/skins";
    exe[n] = '\0';
    std::string dir(exe);
    dir.erase(dir.rfind('/'));
    // A program at /usr/bin/sonivex gives /usr/bin/../lib/lv2/sonivex.lv2/skins first. A folder
    // counts only if its builtin.bmp can be read; failing both, the fixed path is returned
    // untested.
    for (const char* relative : {"/../lib/lv2/sonivex.lv2/skins", "/../lv2/sonivex.lv2/skins"}) {
        const std::string candidate = dir + relative;
        if (::access((candidate + "/builtin.bmp").c_str(), R_OK) == 0) return candidate;
    }
    return "/usr/lib/lv2/sonivex.lv2/skins";
}

// The listener's own skins, beside the settings.
std::string userSkinFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/sonivex/skins";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/sonivex/skins";
    return std::string();
}
void onTick(void* data, uint64_t) { static_cast<App*>(data)->tick(); }
void onRejoinTimer(void* data, uint64_t) { static_cast<App*>(data)->rejoin(); }

// How often a lost PipeWire is looked for.
constexpr long kRejoinMs = 200;
void onSignal(void* data, int, uint32_t) { static_cast<App*>(data)->signalled(); }

}  // namespace

void endingSignals(sigset_t& set) {
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
}

// Defined here because app.h only declares PanelWindow, and the unique_ptr to it needs the
// complete type.
App::App() = default;

App::~App() {
    if (signalFd_ >= 0) ::close(signalFd_);
    closePanel();
    output_.reset();
    server_.close();
    if (mainLoop_ != nullptr) {
        pw_loop* loop = pw_main_loop_get_loop(mainLoop_);
        if (saveTimer_ != nullptr) pw_loop_destroy_source(loop, saveTimer_);
        if (tickTimer_ != nullptr) pw_loop_destroy_source(loop, tickTimer_);
        if (rejoinTimer_ != nullptr) pw_loop_destroy_source(loop, rejoinTimer_);
        if (signalSource_ != nullptr) pw_loop_destroy_source(loop, signalSource_);
        pw_main_loop_destroy(mainLoop_);
    }
}

int App::run(const Options& options) {
    options_ = options;
    mainLoop_ = pw_main_loop_new(nullptr);
    if (mainLoop_ == nullptr) {
        std::fprintf(stderr, "sonivex: cannot set up PipeWire\n");
        return 2;
    }
    pw_loop* loop = pw_main_loop_get_loop(mainLoop_);
    // Read from the start: one that comes while the output is being made
    // waits in the descriptor and ends the program once the loop runs.
    sigset_t ending;
    endingSignals(ending);
    signalFd_ = ::signalfd(-1, &ending, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd_ >= 0) signalSource_ = pw_loop_add_io(loop, signalFd_, SPA_IO_IN, false, onSignal, this);
    // Before the control socket opens: a change that comes while the output
    // is being made is saved like any other.
    saveTimer_ = pw_loop_add_timer(loop, onSaveTimer, this);
    path_ = std::make_unique<SoundPath>();
    output_ = std::make_unique<AudioOutput>(*path_);
    output_->onDeviceChanged = [this](const std::string& d) { deviceChanged(d); };
    output_->onRate = [this](int rate) { rateChanged(rate); };
    output_->onDisconnected = [this] {
        // Not here, in the connection's own callback: the next turn of the
        // loop takes the old connection down and waits for a new one.
        std::fprintf(stderr, "sonivex: PipeWire went away; waiting for it to come back\n");
        lost_ = true;
        armRejoin(0);
    };
    rejoinTimer_ = pw_loop_add_timer(loop, onRejoinTimer, this);

    std::string error;
    const AudioOutput::StartResult connected = output_->connect(loop, error);
    if (connected != AudioOutput::StartResult::started) {
        std::fprintf(stderr, "sonivex: %s\n", error.c_str());
        return connected == AudioOutput::StartResult::noPipeWire ? 2 : 1;
    }
    // Read once PipeWire answers: without it nothing is touched.
    settingsPath_ = settingsPath();
    std::string problem;
    if (settingsPath_.empty()) {
        std::fprintf(stderr, "sonivex: neither XDG_CONFIG_HOME nor HOME is set; the settings will not be kept\n");
    } else {
        const bool first = ::access(settingsPath_.c_str(), F_OK) != 0 && errno == ENOENT;
        settings_ = readSettingsFile(settingsPath_, problem);
        if (first)
            std::fprintf(stderr, "sonivex: welcome: this is the first start; your settings will be kept in %s\n",
                         settingsPath_.c_str());
        else if (!problem.empty())
            std::fprintf(stderr, "sonivex: settings %s: %s; starting from the defaults for what could not be read\n",
                         settingsPath_.c_str(), problem.c_str());
    }

    keepSkinIfFromTheFolders();

    // The settings first: the engine is prepared with them (the limiter's
    // look-ahead is in the latency the node publishes from the start).
    applyAll();
    const int rate = output_->sessionRate();
    if (!path_->prepare(rate)) {
        std::fprintf(stderr, "sonivex: the session runs at %d Hz; Sonivex works from %d to %d Hz\n", rate,
                     LiveEngine::kLowestRate, LiveEngine::kHighestRate);
        return 3;
    }
    // A device asked for by name must be there at the start: a typing error
    // would otherwise play every stream into nothing.
    if (!options_.device.empty() && !output_->hasNode(options_.device)) {
        std::string names;
        for (const std::string& n : output_->deviceNames()) names += (names.empty() ? "" : ", ") + n;
        std::fprintf(stderr, "sonivex: there is no device named \"%s\"; the devices are: %s (see --help)\n",
                     options_.device.substr(0, 255).c_str(), names.empty() ? "none" : names.c_str());
        return 2;
    }
    // One instance per session, decided before there is a device to duplicate.
    if (!server_.open(loop, error)) {
        std::fprintf(stderr, "sonivex: %s\n", error.c_str());
        return 1;
    }
    server_.onRequest = [this](const Request& r, std::string& reply) { return answer(r, reply); };
    if (output_->makeNode(options_.device, path_->latencyFrames(), error) != AudioOutput::StartResult::started) {
        std::fprintf(stderr, "sonivex: %s\n", error.c_str());
        return 1;
    }

    tickTimer_ = pw_loop_add_timer(loop, onTick, this);
    output_->onRemakeAsked = [this] { wake(); };
    std::fprintf(stderr, "sonivex: the \"%s\" output is ready (node %s, %d Hz, %d frames of latency)%s%s\n",
                 kNodeDescription, kNodeName, output_->sessionRate(), output_->publishedLatency(),
                 output_->device().empty() ? "" : ", playing to ", output_->device().c_str());
    if (!options_.headless) {
        std::string message;
        if (!showPanel(message))
            std::fprintf(stderr, "sonivex: %s; the output runs without its panel\n", message.c_str());
    }
    // A signal taken while the output was being made has asked already.
    if (!quitting_) pw_main_loop_run(mainLoop_);

    // The device goes first: PipeWire moves its streams back at once.
    output_->stop();
    closePanel();
    if (!saveNow()) {
        std::fprintf(stderr, "sonivex: the settings were not saved (%s)\n", settingsPath_.c_str());
        if (exitCode_ == 0) exitCode_ = 1;
    }
    return exitCode_;
}

bool App::showPanel(std::string& message) {
    if (panel_) {
        panel_->raise();
        message = "the panel is up";
        return true;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        message = "there is no display (DISPLAY is not set)";
        return false;
    }
    auto window = std::make_unique<PanelWindow>(*this, skinFolder(), userSkinFolder());
    if (!window->open(settings_)) {
        message = "the panel cannot open on display " + std::string(display).substr(0, 64);
        return false;
    }
    panel_ = std::move(window);
    pw_loop* loop = pw_main_loop_get_loop(mainLoop_);
    panelIo_ = pw_loop_add_io(loop, panel_->connection(), SPA_IO_IN, false, onPanelConnection, this);
    panelTimer_ = pw_loop_add_timer(loop, onPanelTimer, this);
    panelTickMs_ = kPanelTickMs;
    timespec tick{0, panelTickMs_ * 1000000L};
    pw_loop_update_timer(loop, panelTimer_, &tick, &tick, false);
    message = "the panel is up";
    return true;
}

void App::closePanel() {
    if (!panel_) return;
    int x = 0, y = 0;
    // The position is kept only if it lies strictly inside the limits and differs from the stored
    // one, so closing an unmoved window causes no write.
    if (panel_->position(x, y) && x > -kWindowCoordinateMax && x < kWindowCoordinateMax &&
        y > -kWindowCoordinateMax && y < kWindowCoordinateMax &&
        (!settings_.hasWindowPosition || settings_.windowX != x || settings_.windowY != y)) {
        settings_.hasWindowPosition = true;
        settings_.windowX = x;
        settings_.windowY = y;
        changed();
    }
    pw_loop* loop = pw_main_loop_get_loop(mainLoop_);
    // The sources go before the window, as one of them watches its connection. Cleared pointers
    // let showPanel() start afresh.
    if (panelIo_ != nullptr) pw_loop_destroy_source(loop, panelIo_);
    if (panelTimer_ != nullptr) pw_loop_destroy_source(loop, panelTimer_);
    panelIo_ = panelTimer_ = nullptr;
    panel_.reset();
}

void App::panelTick() {
    if (panel_) panel_->tick();
    // A panel left alone wakes the program less often.
    if (panel_ && panelTimer_ != nullptr && panel_->tickInterval() != panelTickMs_) {
        panelTickMs_ = panel_->tickInterval();
        timespec tick{0, panelTickMs_ * 1000000L};
        pw_loop_update_timer(pw_main_loop_get_loop(mainLoop_), panelTimer_, &tick, &tick, false);
    }
    if (closeRequested_) {
        closeRequested_ = false;
        if (settings_.keepRunning) closePanel();
        else quit();
    }
}

// The window's close: only a request here, taken once its events are done.
void App::panelClosed() { closeRequested_ = true; }

void App::notePreset(int preset) {
    if (preset == settings_.preset && settings_.ownPreset.empty()) return;
    settings_.preset = preset;
    settings_.ownPreset.clear();
    changed();
}

void App::setSkin(const std::string& path) {
    // A path that is too long is ignored and the former skin stays in the settings.
    if (path.size() > kSkinPathMax || path == settings_.skin) return;
    settings_.skin = path;
    changed();
}

void App::setSize(int size) {
    if (size == settings_.size) return;
    settings_.size = size;
    changed();
}

void App::setKeepRunning(bool on) {
    settings_.keepRunning = on;
    changed();
}

// For changes that begin outside the panel, such as a socket command or a device's remembered
// preset. The setters don't call it themselves.
void App::followOnPanel() {
    if (panel_) panel_->follow(settings_);
}

void App::signalled() {
    signalfd_siginfo info;
    while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    quit();
}

void App::quit() {
    quitting_ = true;
    if (mainLoop_ != nullptr) pw_main_loop_quit(mainLoop_);
}

// Writes straight to the sound path instead of through the setters, so that settings just read are
// not marked as changed.
void App::applyAll() {
    for (int i = 0; i < kParameterCount; ++i) path_->setParameter(i, settings_.values[i]);
    path_->setBypass(settings_.bypass);
    path_->setLimit(settings_.limit);
}

// Looks after the output while something is pending (a latency the graph
// has not been told yet, streams to make again), and sleeps otherwise: an
// idle program wakes for nothing.
void App::wake() {
    if (tickTimer_ == nullptr) return;
    timespec tick{0, kTickMs * 1000000L};
    pw_loop_update_timer(pw_main_loop_get_loop(mainLoop_), tickTimer_, &tick, &tick, false);
}

// The streams run at the graph's new rate: so does a new engine, with the
// settings as they are; its latency (the limiter's look-ahead is a time) is
// published once it runs.
void App::rateChanged(int rate) {
    if (rate == path_->rate()) return;
    if (!path_->prepare(rate)) {
        std::fprintf(stderr, "sonivex: the graph runs at %d Hz; Sonivex works from %d to %d Hz\n", rate,
                     LiveEngine::kLowestRate, LiveEngine::kHighestRate);
        return;
    }
    std::fprintf(stderr, "sonivex: the graph runs at %d Hz now, and so does Sonivex\n", rate);
    wake();
}

void App::tick() {
    output_->publishLatency(path_->latencyFrames());
    const bool handing = path_->collect();
    if (path_->latencyFrames() == output_->publishedLatency() && !output_->remakeAsked() && !handing) {
        timespec off{0, 0};
        pw_loop_update_timer(pw_main_loop_get_loop(mainLoop_), tickTimer_, &off, &off, false);
    }
    if (!output_->remakeAsked()) return;
    std::fprintf(stderr, "sonivex: a session manager has come: making the output again for it\n");
    std::string error;
    if (!output_->remakeIfAsked(error)) {
        std::fprintf(stderr, "sonivex: the output could not be made again: %s\n", error.c_str());
        exitCode_ = 1;
        quit();
    }
}

void App::armRejoin(long ms) {
    timespec value{ms / 1000, (ms % 1000) * 1000000L + (ms == 0 ? 1 : 0)}, interval{0, 0};
    pw_loop_update_timer(pw_main_loop_get_loop(mainLoop_), rejoinTimer_, &value, &interval, false);
}

// PipeWire gone: the old connection is taken down and a new one tried until
// the daemon is back; then the output is made again as at the start, with
// the settings, the panel and the control socket as they were.
void App::rejoin() {
    if (!lost_) return;
    output_->stop();
    std::string error;
    if (output_->connect(pw_main_loop_get_loop(mainLoop_), error) != AudioOutput::StartResult::started) {
        armRejoin(kRejoinMs);
        return;
    }
    const int rate = output_->sessionRate();
    if (rate != path_->rate() && !path_->prepare(rate)) {
        std::fprintf(stderr, "sonivex: PipeWire came back at %d Hz; Sonivex works from %d to %d Hz\n", rate,
                     LiveEngine::kLowestRate, LiveEngine::kHighestRate);
        exitCode_ = 3;
        quit();
        return;
    }
    if (output_->makeNode(options_.device, path_->latencyFrames(), error) != AudioOutput::StartResult::started) {
        // Gone again while the output was being made: wait on.
        armRejoin(kRejoinMs);
        return;
    }
    lost_ = false;
    std::fprintf(stderr, "sonivex: PipeWire is back; the \"%s\" output is there again (%d Hz)\n", kNodeDescription,
                 output_->sessionRate());
}

void App::changed() {
    dirty_ = true;
    // Before run() has made the timer, a change is only marked; the save at the end of run() still
    // writes it.
    if (saveTimer_ == nullptr) return;
    // A single shot, restarted by each change: changes at 0, 300 and 900 ms give one write at
    // about 1900 ms. The delay is split because the nanosecond part must stay below one second;
    // 1000 ms becomes 1 s and 0 ns.
    timespec value{kSaveDelayMs / 1000, (kSaveDelayMs % 1000) * 1000000L}, interval{0, 0};
    pw_loop_update_timer(pw_main_loop_get_loop(mainLoop_), saveTimer_, &value, &interval, false);
}

bool App::saveNow() {
    if (settingsPath_.empty()) return true;
    std::string error;
    if (writeSettingsFile(settingsPath_, settings_, error)) {
        dirty_ = false;
        return true;
    }
    // Said once a run; the exit status tells the rest.
    if (!saveFailed_) std::fprintf(stderr, "sonivex: %s\n", error.c_str());
    saveFailed_ = true;
    return false;
}

// A skin from the settings file is shown only when it is a BMP in one of the
// skin folders: the file is outside input, and a path elsewhere is dropped.
void App::keepSkinIfFromTheFolders() {
    if (settings_.skin.empty()) return;
    bool ok = false;
    char* real = ::realpath(settings_.skin.c_str(), nullptr);
    if (real != nullptr) {
        const std::string path(real);
        std::free(real);
        for (const std::string& folder : {skinFolder(), userSkinFolder()}) {
            char* base = folder.empty() ? nullptr : ::realpath(folder.c_str(), nullptr);
            if (base == nullptr) continue;
            const std::string prefix = std::string(base) + "/";
            std::free(base);
            if (path.compare(0, prefix.size(), prefix) == 0 && path.find('/', prefix.size()) == std::string::npos)
                ok = true;
        }
        if (ok) {
            char magic[2] = {};
            std::FILE* f = std::fopen(path.c_str(), "rb");
            ok = f != nullptr && std::fread(magic, 1, 2, f) == 2 && magic[0] == 'B' && magic[1] == 'M';
            if (f != nullptr) std::fclose(f);
        }
    }
    if (ok) return;
    std::fprintf(stderr, "sonivex: the skin in the settings is not a BMP in the skin folders; the built-in one is used\n");
    settings_.skin.clear();
    changed();
}

// `index` must lie from 0 to kParameterCount - 1. The chosen preset stays selected, and modified()
// tells whether the values still match it.
void App::setValue(int index, float value) {
    const Parameter& p = kParameters[index];
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(value >= p.minimum && value <= p.maximum)) return;
    settings_.values[index] = value;
    path_->setParameter(index, value);
    changed();
}

void App::selectPreset(int preset) {
    if (preset < 0 || preset >= kPresetCount) return;
    settings_.preset = preset;
    settings_.ownPreset.clear();
    for (int i = 0; i < kParameterCount; ++i) {
        settings_.values[i] = kPresets[preset][i];
        path_->setParameter(i, settings_.values[i]);
    }
    changed();
}

void App::choosePreset(const std::string& name) {
    Request r;
    r.verb = Verb::preset;
    r.preset = findPreset(name.c_str());
    r.name = name;
    std::string reply;
    if (!answer(r, reply)) std::fprintf(stderr, "sonivex: %s", reply.c_str());
}

void App::setBypass(bool on) {
    settings_.bypass = on;
    path_->setBypass(on);
    changed();
}

void App::setLimit(bool on) {
    settings_.limit = on;
    path_->setLimit(on);
    wake();
    changed();
}

bool App::modified() const {
    OwnPreset own;
    const bool isOwn = !settings_.ownPreset.empty() && readOwnPreset(ownPresetFolder(), settings_.ownPreset, own);
    for (int i = 0; i < kParameterCount; ++i)
        if (settings_.values[i] != (isOwn ? own.values[i] : kPresets[settings_.preset][i])) return true;
    return false;
}

std::string App::valuesText() const {
    std::string text;
    for (int i = 0; i < kParameterCount; ++i)
        text += std::string(i == 0 ? "" : " ") + kParameters[i].symbol + " " + shortestText(settings_.values[i]);
    return text;
}

// The listener's own presets: applied as the built-in ones are, kept as
// files of their own.
bool App::ownPresetRequest(const Request& r, std::string& reply) {
    const std::string folder = ownPresetFolder();
    std::string error;
    switch (r.verb) {
        case Verb::preset: {
            OwnPreset own;
            if (!readOwnPreset(folder, r.name, own)) {
                reply = "there is no preset named " + r.name + " (sonivex preset list)\n";
                return false;
            }
            for (int i = 0; i < kParameterCount; ++i) {
                settings_.values[i] = own.values[i];
                path_->setParameter(i, own.values[i]);
            }
            settings_.ownPreset = r.name;
            changed();
            followOnPanel();
            reply = "preset " + r.name + ": " + valuesText() + "\n";
            return true;
        }
        case Verb::presetSave: {
            OwnPreset own;
            own.name = r.name;
            std::copy(settings_.values, settings_.values + kParameterCount, own.values);
            if (!writeOwnPreset(folder, own, error)) {
                reply = error + "\n";
                return false;
            }
            settings_.ownPreset = r.name;
            changed();
            reply = "preset " + r.name + " saved: " + valuesText() + "\n";
            return true;
        }
        case Verb::presetDelete:
            if (!deleteOwnPreset(folder, r.name, error)) {
                reply = error + "\n";
                return false;
            }
            if (settings_.ownPreset == r.name) {
                settings_.ownPreset.clear();
                changed();
            }
            reply = "preset " + r.name + " deleted\n";
            return true;
        default: {
            std::vector<std::string> skipped;
            const std::vector<OwnPreset> own = readOwnPresets(folder, skipped);
            reply.clear();
            for (int i = 0; i < kPresetCount; ++i) reply += std::string(kPresetNames[i]) + "\n";
            for (const OwnPreset& p : own) reply += p.name + " (your own)\n";
            for (const std::string& f : skipped) {
                std::fprintf(stderr, "sonivex: the preset file %s/%s cannot be read; it is passed over\n",
                             folder.c_str(), f.c_str());
                reply += "(" + f + " cannot be read: passed over)\n";
            }
            return true;
        }
    }
}

bool App::rememberForDevice(std::string& message) {
    const std::string& device = output_->device();
    if (device.empty()) {
        message = "the output plays to no device now";
        return false;
    }
    if (!settings_.remember(device)) {
        message = "cannot remember the setting for " + device.substr(0, 64);
        return false;
    }
    changed();
    message = "the setting (the four values, preset " +
              (settings_.ownPreset.empty() ? std::string(kPresetNames[settings_.preset]) : settings_.ownPreset) +
              ", bypass, limit) remembered for " + device;
    return true;
}

// A device's memory comes back only when the sound moves from one device to
// another: the listener's doing (a new default, a mixer's move). The first
// device after a start, and the same device found again after the session
// manager or PipeWire came back, leave what the listener set alone, as does
// a device with nothing remembered.
void App::deviceChanged(const std::string& device) {
    const DeviceSetting* kept = nullptr;
    if (!device.empty() && !lastDevice_.empty() && device != lastDevice_) kept = settings_.settingFor(device);
    if (!device.empty()) lastDevice_ = device;
    if (kept != nullptr) {
        settings_.apply(*kept);
        applyAll();
        wake();
        changed();
        followOnPanel();
    }
    std::fprintf(stderr, "sonivex: playing to %s%s\n", device.empty() ? "no device" : device.c_str(),
                 kept != nullptr ? ", with the setting remembered for it" : "");
    if (!options_.device.empty() && device != options_.device && !output_->hasNode(options_.device))
        std::fprintf(stderr, "sonivex: the device \"%s\" has gone; %s until it is back\n",
                     options_.device.substr(0, 255).c_str(),
                     output_->sessionManaged() ? "the session manager's fallback plays" : "nothing plays");
}

std::string App::status() {
    std::string s;
    char line[512];
    for (int i = 0; i < kParameterCount; ++i) {
        s += std::string(kParameters[i].symbol) + " " + shortestText(settings_.values[i]) + "\n";
    }
    s += "preset " + (settings_.ownPreset.empty() ? std::string(kPresetNames[settings_.preset]) : settings_.ownPreset) + "\n";
    s += std::string("modified ") + (modified() ? "yes" : "no") + "\n";
    s += std::string("bypass ") + (settings_.bypass ? "on" : "off") + "\n";
    s += std::string("clip ") + (path_->clipLit() ? "on" : "off") + "\n";
    s += std::string("limit ") + (settings_.limit ? "on" : "off") + "\n";
    s += std::string("node ") + kNodeName + "\n";
    std::snprintf(line, sizeof line, "node-id %u\nlatency %d\nrate %d\n", output_->nodeId(), path_->settledLatencyFrames(),
                  path_->rate());
    s += line;
    s += "device " + (output_->device().empty() ? std::string("none") : output_->device()) + "\n";
    s += std::string("panel ") + (panel_ ? "open" : "closed") + "\n";
    s += std::string("keep-running ") + (settings_.keepRunning ? "on" : "off") + "\n";
    return s;
}

bool App::answer(const Request& r, std::string& reply) {
    switch (r.verb) {
        case Verb::status: reply = status(); return true;
        case Verb::set:
            setValue(r.parameter, r.value);
            followOnPanel();
            reply = std::string(kParameters[r.parameter].symbol) + " " + shortestText(settings_.values[r.parameter]) + "\n";
            return true;
        case Verb::presetSave:
        case Verb::presetDelete:
        case Verb::presetList: return ownPresetRequest(r, reply);
        case Verb::preset: {
            if (r.preset < 0) return ownPresetRequest(r, reply);
            selectPreset(r.preset);
            followOnPanel();
            reply = std::string("preset ") + kPresetNames[r.preset] + ": " + valuesText() + "\n";
            return true;
        }
        case Verb::bypass:
            setBypass(r.on);
            followOnPanel();
            reply = std::string("bypass ") + (r.on ? "on" : "off") + "\n";
            return true;
        case Verb::limit:
            setLimit(r.on);
            reply = std::string("limit ") + (r.on ? "on" : "off") + ", latency " +
                    std::to_string(path_->settledLatencyFrames()) + " frames\n";
            return true;
        case Verb::remember: {
            const bool ok = rememberForDevice(reply);
            reply += "\n";
            return ok;
        }
        case Verb::show: {
            const bool ok = showPanel(reply);
            reply += "\n";
            return ok;
        }
        case Verb::quit: reply = "leaving\n"; quit(); return true;
    }
    return false;
}

}  // namespace sonivex::desktop

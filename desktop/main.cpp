// sonivex: the Sonivex sound on the whole desktop. With no command it makes
// the "Sonivex" output in the user's PipeWire session (with the panel, or
// --headless without); with a command it talks to the instance that runs.
#include <pipewire/pipewire.h>
#include <pthread.h>

#include <csignal>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app.h"
#include "desktop/control_protocol.h"
#include "desktop/control_socket.h"

namespace {

constexpr const char* kHelp =
    "Usage: sonivex [--headless] [--device NAME]\n"
    "       sonivex COMMAND\n"
    "\n"
    "Without a command, makes a \"Sonivex\" output device in your PipeWire session:\n"
    "whatever plays to it gets Sonivex's bass, exciter and stereo widening and goes on\n"
    "to a sound device. Choose \"Sonivex\" as the output in your sound settings (or\n"
    "wpctl set-default). Its sound goes where the session manager sends it: the device\n"
    "you chose before Sonivex (your default), or where you move Sonivex's output in a\n"
    "mixer (pavucontrol, pactl move-sink-input); with nothing playing the device may\n"
    "sleep. One instance runs per session: starting it again brings the running one's\n"
    "panel up. If PipeWire restarts, it waits and comes back. The engine runs at the\n"
    "graph's rate, and when that changes (pw-metadata -n settings 0 clock.force-rate)\n"
    "it is made again at the new one with the same settings.\n"
    "\n"
    "  --headless      no window (for the user unit: systemctl --user enable --now sonivex)\n"
    "  --device NAME   send the sound to the device with this node name (pw-cli ls Node);\n"
    "                  while it is missing the session manager's fallback plays it\n"
    "  --help          this text;  --version  the version\n"
    "\n"
    "Commands for the running instance (each change answers in one line):\n"
    "  status                       the values, preset, bypass, clip light, node, latency,\n"
    "                               rate in use and the device it plays to\n"
    "  set bass|exciter|stereo|volume VALUE   one control, 0 to 1 (volume 0.5 is unity)\n"
    "  preset classical|hiphop|jazz|rock|techno|NAME   all four controls at once (any case)\n"
    "  preset save NAME             keep the four values as a preset of your own (NAME:\n"
    "                               letters, digits, _ and -, up to 32)\n"
    "  preset delete NAME           remove one of your own;  preset list  all of them\n"
    "                               (the panel's menu lists them too, after the built-in)\n"
    "  bypass on|off                the plain sound, delayed alike, faded over 10 ms\n"
    "  limit on|off                 \"Keep it clean\": hold loud peaks under full scale\n"
    "  remember                     keep the whole setting (values, preset, bypass, limit)\n"
    "                               for the device played to now; it comes back when you\n"
    "                               switch to that device\n"
    "  show                         bring the panel up\n"
    "  quit                         close the output (streams move back to the device)\n"
    "\n"
    "Settings are kept in $XDG_CONFIG_HOME/sonivex/settings (~/.config/sonivex/), your\n"
    "own presets in $XDG_CONFIG_HOME/sonivex/presets/NAME.preset, one file each.\n"
    "SIGTERM, SIGINT and SIGHUP save them and end the program cleanly.\n"
    "Exit status: 0 done; 1 refused, no instance running, or the settings could not be\n"
    "saved; 2 no PipeWire or bad usage; 3 the engine cannot run at the session's rate.\n";

// Returns the exit status: 0 when the request was accepted, 1 when it was refused or nobody
// answered, 2 when the words are not a request. Bad words are caught here, before any connection
// is made, so usage errors read the same whether or not an instance runs.
int command(const std::vector<std::string_view>& words) {
    sonivex::desktop::Request request;
    std::string error;
    if (!sonivex::desktop::parseRequestWords(words, request, error)) {
        std::fprintf(stderr, "sonivex: %s\n", error.c_str());
        return 2;
    }
    std::string reply;
    const int answered = sonivex::desktop::sendRequest(request, reply);
    if (answered < 0) {
        std::fprintf(stderr, "sonivex: Sonivex is not running in this session (start it with \"sonivex\" or "
                             "\"systemctl --user start sonivex\")\n");
        return 1;
    }
    // Refusals go to stderr, so a script reading stdout sees only the replies to accepted
    // requests.
    std::fputs(reply.c_str(), answered == 0 ? stdout : stderr);
    return answered == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    sonivex::desktop::Options options;
    std::vector<std::string_view> words;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("sonivex %s\n", SONIVEX_VERSION);
            return 0;
        }
        if (a == "--headless") {
            options.headless = true;
        } else if (a == "--device") {
            if (i + 1 == argc) {
                std::fprintf(stderr, "sonivex: --device needs a node name (see --help)\n");
                return 2;
            }
            options.device = argv[++i];
        } else if (!words.empty()) {
            // After the command every word is its own: "set bass -0.1" is a
            // value (out of range), not an option.
            words.push_back(a);
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "sonivex: unknown option %.64s (see --help)\n", argv[i]);
            return 2;
        } else {
            words.push_back(a);
        }
    }
    if (!words.empty()) {
        if (options.headless || !options.device.empty()) {
            std::fprintf(stderr, "sonivex: options are for starting the output, not for commands (see --help)\n");
            return 2;
        }
        return command(words);
    }

    // A second start brings the first one's panel up instead of making a
    // second device; --headless leaves it as it is, and --device, which only
    // a start can give, is refused rather than ignored.
    sonivex::desktop::Request first;
    first.verb = options.headless ? sonivex::desktop::Verb::status : sonivex::desktop::Verb::show;
    std::string reply;
    const int answered = sonivex::desktop::sendRequest(first, reply);
    if (answered >= 0 && !options.device.empty()) {
        std::fprintf(stderr, "sonivex: Sonivex already runs in this session; --device is taken at the start "
                             "(sonivex quit, then start it again with --device)\n");
        return 1;
    }
    if (answered >= 0) {
        std::fprintf(stderr, "sonivex: Sonivex already runs in this session%s\n",
                     options.headless ? "" : answered == 0 ? "; its panel is up" : "");
        return 0;
    }

    // The signals that end the program (systemctl stop and a logout send
    // SIGTERM, a terminal SIGINT or SIGHUP) are blocked here, before any
    // thread exists, so that every thread PipeWire starts inherits the mask
    // and they arrive only where the main loop reads them (App::run).
    sigset_t ending;
    sonivex::desktop::endingSignals(ending);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    pw_init(&argc, &argv);
    int status;
    {
        sonivex::desktop::App app;
        status = app.run(options);
    }
    pw_deinit();
    return status;
}

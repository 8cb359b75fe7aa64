// sonivex-test-host: plays a WAV file through dsp_soni.dll as the player
// does and writes what ModifySamples returned as headerless PCM.
//
//   sonivex-test-host [--preset NAME] [--bass V] [--exciter V] [--stereo V] [--volume V]
//                     [--bypass] [--match-rate] [--bits 8|16|24|32] [--block N] [--quiet] INPUT.wav OUTPUT.raw
//
// The DLL beside this program is loaded, started with a window of this
// program as its host window, fed every block from a second thread while
// this thread pumps the window messages, quit and unloaded, all before the
// output is written. INPUT must already be in the host format (8-bit
// unsigned or 16-bit PCM, or 32-bit float; mono or stereo); --bits, when
// given, has to agree with it. A message box from the plug-in is answered
// and makes the run fail.
//
// The DLL takes its settings where a user's come from: the preset and the
// slider values are written into its registry settings ("LastSettings")
// before Init, --match-rate is the panel's saved "MatchRate" of 1, and
// --bypass is a click on the panel's bypass button. The
// plug-in's registry key is removed before and after the run, so without
// options the DLL plays its start-up preset (classical). --fresh, the
// stages as constructed, is not a state the DLL can be in.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engine/presets.h"
#include "tests/win32/message_box_watcher.h"
#include "tests/win32/player_host.h"
#include "tests/win32/render_options.h"
#include "tests/win32/saved_settings.h"
#include "tests/win32/wav_file.h"

namespace {

using namespace sonivex::test;

int presetNumber(const std::string& name) {
    for (int i = 0; i < sonivex::kPresetCount; ++i)
        if (name == sonivex::kPresetNames[i]) return i;
    throw std::invalid_argument("unknown preset '" + name + "'");
}

void writeSettings(const RenderOptions& options) {
    if (options.preset) writeFloat("PR", static_cast<float>(presetNumber(*options.preset)));
    if (options.bass) writeFloat("BS", *options.bass);
    if (options.exciter) writeFloat("HE", *options.exciter);
    if (options.stereo) writeFloat("QS", *options.stereo);
    if (options.volume) writeFloat("VO", *options.volume);
    if (options.matchRate) writeValue(Key::kMain, "MatchRate", REG_DWORD, {1, 0, 0, 0});
}

// A press and a release on the bypass button, as the user's click arrives.
void clickBypass(PlayerHost& player) {
    const std::vector<HWND> panels = panelWindowsOfThisThread();
    if (panels.size() != 1) throw std::runtime_error("no panel window to click on");
    const LPARAM at = MAKELPARAM(40, 97);
    SendMessageA(panels[0], WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(panels[0], WM_LBUTTONUP, 0, at);
    player.pumpPending();
}

int run(const RenderOptions& options) {
    if (options.fresh)
        throw std::invalid_argument("--fresh is not available: the DLL always starts from a preset");
    WavAudio audio = readWav(options.input);
    if (options.bits && *options.bits != audio.bitsPerSample)
        throw std::invalid_argument("--bits " + std::to_string(*options.bits) + " but " + options.input +
                                    " holds " + std::to_string(audio.bitsPerSample) + "-bit samples");

    {
        const CleanSettings clean;
        writeSettings(options);
        PlayerHost player;
        MessageBoxWatcher watcher;
        const int started = player.init();
        const std::vector<SeenMessageBox> boxes = watcher.stop();
        if (!boxes.empty())
            throw std::runtime_error("Init showed \"" + boxes.front().text + "\" (" + boxes.front().caption + ")");
        if (started != 0) throw std::runtime_error("Init returned " + std::to_string(started));
        if (options.bypass) clickBypass(player);

        player.runOnAudioThread([&] {
            renderBlocks(audio.pcm.data(), audio.frames(), audio.frameBytes(), options.blockFrames,
                         [&](unsigned char* block, int frames) {
                             return player.modifySamples(block, frames, audio.bitsPerSample,
                                                         audio.channels, audio.sampleRate);
                         });
        });
        player.quit();
    }
    writeBytes(options.output, audio.pcm);
    if (!options.quiet)
        std::fprintf(stderr, "sonivex-test-host: %d frames through dsp_soni.dll -> %s\n", audio.frames(),
                     options.output.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(parseRenderOptions(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "sonivex-test-host: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sonivex-test-host: %s\n", e.what());
        return 1;
    }
}

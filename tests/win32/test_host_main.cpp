// sonivex-test-host: plays a WAV file through dsp_soni.dll as the player
// does and writes what ModifySamples returned as headerless PCM.
//
//   sonivex-test-host [--bits 8|16|32] [--block N] [--quiet] INPUT.wav OUTPUT.raw
//
// The DLL beside this program is loaded, started with a window of this
// program as its host window, fed every block from a second thread while
// this thread pumps the window messages, quit and unloaded, all before the
// output is written. INPUT must already be in the host format (8-bit
// unsigned or 16-bit PCM, or 32-bit float; mono or stereo); --bits, when
// given, has to agree with it. A message box from the plug-in is answered
// and makes the run fail. The panel's presets and bypass reach the DLL only
// through its panel and settings, so --preset, the values and --bypass are
// refused until those are part of the DLL.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/win32/message_box_watcher.h"
#include "tests/win32/player_host.h"
#include "tests/win32/render_options.h"
#include "tests/win32/wav_file.h"

namespace {

using namespace sonivex::test;

int run(const RenderOptions& options) {
    if (options.preset || options.bass || options.exciter || options.surround || options.volume ||
        options.bypass || options.fresh)
        throw std::invalid_argument("the DLL plays with the settings its panel restores; "
                                    "--preset, the values, --bypass and --fresh are not available");
    WavAudio audio = readWav(options.input);
    if (options.bits && *options.bits != audio.bitsPerSample)
        throw std::invalid_argument("--bits " + std::to_string(*options.bits) + " but " + options.input +
                                    " holds " + std::to_string(audio.bitsPerSample) + "-bit samples");

    {
        PlayerHost player;
        MessageBoxWatcher watcher;
        const int started = player.init();
        const std::vector<SeenMessageBox> boxes = watcher.stop();
        if (!boxes.empty())
            throw std::runtime_error("Init showed \"" + boxes.front().text + "\" (" + boxes.front().caption + ")");
        if (started != 0) throw std::runtime_error("Init returned " + std::to_string(started));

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

// sonivex-core-render: a WAV file in the host format through the pipeline,
// linked straight in, to headerless PCM. It is the renderer without the file
// conversions, so that the Windows build can run it under Wine and compare
// its bytes with the native sonivex-render and with the DLL.
//
//   sonivex-core-render [--preset NAME] [--bass V --exciter V --stereo V --volume V]
//                       [--fresh] [--bits 8|16|24|32] [--block N] [--bypass] [--match-rate] [--quiet]
//                       INPUT.wav OUTPUT.raw
//
// Like sonivex-render it sets the four parameters once before the first
// block, from the preset (classical unless named) and any value given.
// --fresh sets none: the stages play as constructed, as the DLL does until
// its panel restores the settings.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/presets.h"
#include "engine/engine.h"
#include "tests/win32/render_options.h"
#include "tests/win32/wav_file.h"

namespace {

using namespace sonivex;

int presetIndex(const std::string& name) {
    for (int i = 0; i < kPresetCount; ++i)
        if (name == kPresetNames[i]) return i;
    throw std::invalid_argument("unknown preset '" + name + "'");
}

int run(const test::RenderOptions& options) {
    test::WavAudio audio = test::readWav(options.input);
    if (options.bits && *options.bits != audio.bitsPerSample)
        throw std::invalid_argument("--bits " + std::to_string(*options.bits) + " but " + options.input +
                                    " holds " + std::to_string(audio.bitsPerSample) + "-bit samples");

    auto pipeline = std::make_unique<Engine>();
    const bool setsParameters = options.preset || options.bass || options.exciter ||
                                options.stereo || options.volume;
    if (options.fresh && setsParameters)
        throw std::invalid_argument("--fresh sets no parameters; drop --preset and the values");
    if (!options.fresh) {
        const float* preset = kPresets[options.preset ? presetIndex(*options.preset) : 0];
        const std::optional<float> given[kParameterCount] = {options.bass, options.exciter, options.stereo,
                                                             options.volume};
        for (int i = 0; i < kParameterCount; ++i) pipeline->setParameter(i, given[i].value_or(preset[i]));
    }
    pipeline->setBypass(options.bypass);
    pipeline->setMatchRate(options.matchRate);

    test::renderBlocks(audio.pcm.data(), audio.frames(), audio.frameBytes(), options.blockFrames,
                       [&](unsigned char* block, int frames) {
                           return pipeline->process(block, frames, audio.bitsPerSample,
                                                          audio.channels, audio.sampleRate);
                       });
    test::writeBytes(options.output, audio.pcm);
    if (!options.quiet)
        std::fprintf(stderr, "sonivex-core-render: %d frames, %d-bit, %d channel(s) -> %s\n",
                     audio.frames(), audio.bitsPerSample, audio.channels, options.output.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(test::parseRenderOptions(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "sonivex-core-render: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sonivex-core-render: %s\n", e.what());
        return 1;
    }
}

// sonivex-render: runs an audio file through the plug-in's own block
// pipeline and writes what comes back.
#include <CLI/CLI.hpp>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "engine/parameters.h"
#include "engine/presets.h"
#include "tools/render/render_error.h"
#include "tools/render/render_job.h"

namespace {

using sonivex::kParameterCount;
using sonivex::kParameters;
using sonivex::kPresetCount;
using sonivex::kPresetNames;
using sonivex::kPresets;
using sonivex::render::oneLine;
using sonivex::render::RenderError;
using sonivex::render::RenderOptions;

constexpr const char* kProgram = "sonivex-render";

// Parsed as a float directly, so that "0.3" is the very float the preset
// table holds for 0.3 (no detour through double). Every spelling strtof
// takes counts ("+.5", "5e-1", "1e-50"): a value too small for a float is
// rounded to one, which underflow only reports, and is still in range.
bool parseValue(const std::string& text, const sonivex::Parameter& parameter, float& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    if (errno == ERANGE && std::isinf(v)) return false;
    if (!parameter.accepts(v)) return false;
    value = v;
    return true;
}

// "0..1"
std::string rangeText(const sonivex::Parameter& parameter) {
    char text[64];
    std::snprintf(text, sizeof text, "%g..%g", static_cast<double>(parameter.minimum),
                  static_cast<double>(parameter.maximum));
    return text;
}

CLI::Validator rangeCheck(const sonivex::Parameter& parameter) {
    return CLI::Validator(
        [&parameter](std::string& text) {
            float v;
            return parseValue(text, parameter, v)
                       ? std::string()
                       : "'" + text + "' is outside the valid range " + rangeText(parameter);
        },
        "", "range");
}

const CLI::Validator kBlockRange(
    [](std::string& text) {
        int v = 0;
        const char* end = text.data() + text.size();
        const auto result = std::from_chars(text.data(), end, v);
        return result.ec == std::errc() && result.ptr == end && v >= 1 &&
                       v <= sonivex::render::kMaxBlockFrames
                   ? std::string()
                   : "'" + text + "' is not a whole number of frames from 1 to " +
                         std::to_string(sonivex::render::kMaxBlockFrames);
    },
    "", "block size");

std::string presetTable() {
    std::string text = "Presets (bass, exciter, stereo, volume):\n";
    const char* notes[kPresetCount] = {"  (default: what a fresh install plays)", "", "", "", ""};
    for (int i = 0; i < kPresetCount; ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "  %-10s %.2f  %.2f  %.2f  %.2f%s\n", kPresetNames[i],
                      kPresets[i][0], kPresets[i][1], kPresets[i][2], kPresets[i][3], notes[i]);
        text += line;
    }
    return text;
}

std::string footer() {
    return "\n"
           "The effects, in the order the audio goes through them:\n"
           "  bass      drives the band below 150 Hz through a saturating curve, levels it\n"
           "            with look-ahead and mixes it back: a fuller, firmer low end\n"
           "  exciter   adds harmonics to the band above 2500 Hz, held under a look-ahead\n"
           "            limiter: presence and air\n"
           "  stereo    widens a stereo image with a delayed, high-passed copy of the mid\n"
           "            signal added to the left and taken from the right (no effect on mono)\n"
           "  volume    output level; 0.5 is unity gain, the output is clamped to full scale\n"
           "\n" +
           presetTable() +
           "\n"
           "INPUT is any file libsndfile reads (WAV, FLAC, OGG, AIFF, ...) with 1 to 8\n"
           "channels; it is handed to the pipeline at its own rate in the PCM a Winamp host\n"
           "would deliver (--bits). Samples already in that format pass bit for bit; others\n"
           "are scaled to full scale, rounded to the nearest step and clamped (a NaN is\n"
           "silence). What the pipeline does with each format:\n"
           "  8, 16, 32 bits   processed as they are\n"
           "  24 bits          processed on the 32-bit float path and converted back\n"
           "  mono, stereo     every channel processed\n"
           "  3 to 8 channels  the first two (front left, right) processed as a stereo pair;\n"
           "                   the others only delayed by the same 1024 frames\n"
           "  more channels    refused\n"
           "OUTPUT's extension picks the container (.wav, .flac, .aiff, ...), or --format\n"
           "does; .raw writes the headerless little-endian PCM exactly as the pipeline\n"
           "returned it. OUTPUT - writes to standard output, raw unless --format names a\n"
           "container; an OUTPUT that exists must be a regular file, and keeps its\n"
           "permissions. The output\n"
           "lags the input by 1024 frames (23 ms at 44100 Hz) unless --align is given\n"
           "(bypassed audio has no latency, so --align leaves it as it is).\n"
           "\n"
           "Example:\n"
           "  sonivex-render --preset rock --bass 0.6 song.flac song-sonivex.wav\n"
           "  sonivex-render --format wav song.flac - | aplay\n";
}

int fail(const std::string& message, int code) {
    std::fprintf(stderr, "%s: error: %s\n", kProgram, oneLine(message).c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(
        "sonivex-render: runs an audio file through the Sonivex sound enhancer, the same block\n"
        "pipeline as the Winamp plug-in dsp_soni.dll, and writes exactly the PCM that comes back.",
        kProgram);
    app.footer(footer());
    app.get_formatter()->column_width(26);

    RenderOptions options;
    std::string presetName = kPresetNames[0];
    std::string overrides[kParameterCount];

    app.add_option("INPUT", options.input, "audio file to read")->required();
    app.add_option("OUTPUT", options.output,
                   "file to write (.wav, .flac, .aiff, ..., or .raw), or - for standard output")
        ->required();
    app.add_option("--format", options.format,
                   "container to write whatever OUTPUT is called: wav, flac, aiff, ..., raw")
        ->type_name("NAME");
    std::vector<std::string> names(kPresetNames, kPresetNames + kPresetCount);
    app.add_option("--preset", presetName, "slider values to start from (default classical)")
        ->check(CLI::IsMember(names))
        ->type_name("NAME");
    for (int i = 0; i < kParameterCount; ++i) {
        const sonivex::Parameter& p = kParameters[i];
        std::string flags = std::string("--") + p.symbol;
        std::string description = std::string(p.help) + ", overrides the preset";
        if (p.formerSymbol != nullptr) {
            flags += std::string(",--") + p.formerSymbol;
            description += std::string(" (also --") + p.formerSymbol + ")";
        }
        app.add_option(flags, overrides[i], description)->check(rangeCheck(p))->type_name(rangeText(p));
    }
    app.add_flag("--bypass", options.bypass,
                 "pass the audio through untouched, as the panel's bypass button");
    app.add_option("--bits", options.bits,
                   "host sample format: 8 (unsigned), 16 (signed), 24 (signed, packed) or 32\n"
                   "(float); default 16")
        ->check(CLI::IsMember({8, 16, 24, 32}))
        ->type_name("BITS");
    app.add_option("--block", options.blockFrames,
                   "host block size in frames, as the player hands them over: 1 to " +
                       std::to_string(sonivex::render::kMaxBlockFrames) + "; default 576")
        ->check(kBlockRange)
        ->type_name("N");
    app.add_flag("--align", options.align,
                 "cancel the 1024-frame latency: output lines up with input, same length");
    app.add_flag("--quiet", options.quiet, "no progress bar, no notes");
    app.add_flag("--match-rate", options.matchRate,
                 "tune the filters to the file's rate (8000 to 192000 Hz), as the panel's\n"
                 "\"Tune filters to the sample rate\"; without it they stay tuned for 44100 Hz");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return fail(std::string(e.what()) + " (see --help)", 2);
    }

    for (int i = 0; i < kPresetCount; ++i)
        if (presetName == kPresetNames[i]) options.preset = i;
    for (int i = 0; i < kParameterCount; ++i) {
        float v;
        if (!overrides[i].empty() && parseValue(overrides[i], kParameters[i], v)) options.parameters[i] = v;
    }

    try {
        sonivex::render::render(options);
    } catch (const RenderError& e) {
        return fail(e.what(), 1);
    } catch (const std::bad_alloc&) {
        return fail(
            "out of memory (is --block " + std::to_string(options.blockFrames) + " too large?)", 1);
    } catch (const std::exception& e) {
        return fail(e.what(), 1);
    }
    return 0;
}

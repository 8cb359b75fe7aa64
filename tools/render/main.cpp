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
#include "tools/render/command_line.h"
#include "tools/render/render_error.h"
#include "tools/render/render_job.h"

namespace {

using sonivex::kParameterCount;
using sonivex::kParameters;
using sonivex::kPresetCount;
using sonivex::kPresetNames;
using sonivex::kPresets;
using sonivex::render::HelpSection;
using sonivex::render::oneLine;
using sonivex::render::RenderError;
using sonivex::render::RenderOptions;

constexpr const char* kProgram = "sonivex-render";

// Parsed as a float directly, so that "0.3" is the very float the preset
// table holds for 0.3 (no detour through double). Every spelling strtof
// takes counts ("+.5", "5e-1", "1e-50"): a value too small for a float is
// rounded to one, which underflow only reports, and is still in range.
enum class Value { kInRange, kNotANumber, kOutOfRange };

// Called twice for each override: by rangeCheck() while the command line is parsed, and by main()
// afterwards to get the number. value is written only when the result is kInRange, so a caller
// must not read it otherwise.
Value parseValue(const std::string& text, const sonivex::Parameter& parameter, float& value) {
    // strtof would skip leading white space, and for an empty text it stops where it began, which
    // is also the end, so the test below would let it through as 0. The cast is needed because
    // isspace is undefined for a negative char.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return Value::kNotANumber;
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text.c_str(), &end);
    // A stop before the end means trailing characters, as in "0.5x". The second test refuses
    // "nan", which strtof reads without complaint.
    if (end != text.c_str() + text.size() || v != v) return Value::kNotANumber;
    // ERANGE is set for overflow and may be set for underflow, and the infinity tells them apart:
    // "1e50" is refused here, while "1e-50" goes on to the parameter's own range test.
    if (errno == ERANGE && std::isinf(v)) return Value::kOutOfRange;
    if (!parameter.accepts(v)) return Value::kOutOfRange;
    value = v;
    return Value::kInRange;
}

// "0..1"
std::string rangeText(const sonivex::Parameter& parameter) {
    char text[64];
    std::snprintf(text, sizeof text, "%g..%g", static_cast<double>(parameter.minimum),
                  static_cast<double>(parameter.maximum));
    return text;
}

// CLI11 takes an empty string as a pass and any other as the error message. The parameter is
// captured by reference, so it must outlive the validator; main() passes entries of the
// kParameters table. The number parsed here is dropped, since the validator leaves the text as the
// user wrote it.
CLI::Validator rangeCheck(const sonivex::Parameter& parameter) {
    return CLI::Validator(
        [&parameter](std::string& text) {
            float v;
            switch (parseValue(text, parameter, v)) {
                case Value::kInRange: return std::string();
                case Value::kNotANumber:
                    return "'" + text + "' is not a number (a value in " + rangeText(parameter) + " is wanted)";
                default: return "'" + text + "' is outside the valid range " + rangeText(parameter);
            }
        },
        "", "range");
}

std::string presetList() {
    std::string names;
    for (int i = 0; i < kPresetCount; ++i) names += std::string(i ? ", " : "") + kPresetNames[i];
    return names;
}

// Any case: the panel shows the names in capitals.
const CLI::Validator kPresetName(
    [](std::string& text) {
        // The text is replaced by the table's own spelling, so "ROCK" and "rock" leave the same
        // name behind, and the lookup main() makes after parsing finds it again.
        const int index = sonivex::findPreset(text.c_str());
        if (index < 0) return "'" + text + "' is not a preset; the presets are " + presetList();
        text = kPresetNames[index];
        return std::string();
    },
    "", "preset name");

const CLI::Validator kBlockRange(
    [](std::string& text) {
        int v = 0;
        const char* end = text.data() + text.size();
        // from_chars takes no leading space or plus sign, and result.ptr must reach the end, so
        // "+5", "576x" and "12.5" are all refused. An empty text or a number too large for an int
        // comes back as an error code, not as a wrapped value.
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
    // One note per preset, in table order. A preset added without a note here would hand a null
    // pointer to %s below. The first row is marked as the default because main() starts from
    // kPresetNames[0].
    const char* notes[kPresetCount] = {"  (default: what a fresh install plays)", "", "", "", ""};
    for (int i = 0; i < kPresetCount; ++i) {
        char line[128];
        // The four columns follow the order in the heading, so the two must change together. A
        // line longer than the buffer would be cut, losing its line break.
        std::snprintf(line, sizeof line, "  %-10s %.2f  %.2f  %.2f  %.2f%s\n", kPresetNames[i],
                      kPresets[i][0], kPresets[i][1], kPresets[i][2], kPresets[i][3], notes[i]);
        text += line;
    }
    return text;
}

// What --help prints after the options, and the manual page's later sections.
std::vector<HelpSection> helpSections() {
    // The same sections go to the --help footer and to the manual page, so an edit shows in both.
    // Figures such as the 1024 frames, the rates and the channel counts are plain text here and do
    // not follow the engine's constants.
    return {
        {"EFFECTS",
         "The effects, in the order the audio goes through them:\n"
         "  bass      drives the band below 150 Hz through a saturating curve, levels it\n"
         "            with look-ahead and mixes it back: a fuller, firmer low end\n"
         "  exciter   adds harmonics to the band above 2500 Hz, held under a look-ahead\n"
         "            limiter: presence and air\n"
         "  stereo    widens a stereo image with a delayed, high-passed copy of the mid\n"
         "            signal added to the left and taken from the right (no effect on mono)\n"
         "  volume    output level; 0.5 is unity gain, the output is clamped to full scale\n"},
        {"PRESETS", presetTable() + "Names are taken in any case (rock, Rock, ROCK).\n"},
        {"FORMATS",
         "INPUT is any file libsndfile reads (WAV, FLAC, OGG, MP3, AIFF, ...) with 1 to 8\n"
         "channels, at 8000 to 192000 Hz (the rates the filters can be designed for; others\n"
         "are processed with a warning). It is handed to the pipeline at its own rate in the\n"
         "PCM a Winamp host would deliver (--bits). Samples already in that format pass bit\n"
         "for bit; others are scaled to full scale, rounded to the nearest step and clamped\n"
         "(a NaN is silence). What the pipeline does with each format:\n"
         "  8, 16, 32 bits   processed as they are\n"
         "  24 bits          processed on the 32-bit float path and converted back\n"
         "  mono, stereo     every channel processed\n"
         "  3 to 8 channels  the first two (front left, right) processed as a stereo pair;\n"
         "                   the others only delayed by the same 1024 frames\n"
         "  more channels    refused\n"
         "A WAV file that declares more frames than it holds (cut short) is rendered as far\n"
         "as it goes, with a warning that says how many frames were read of how many\n"
         "declared.\n"
         "OUTPUT's extension picks the container (.wav, .flac, .aiff, ...), or --format\n"
         "does; .raw writes the headerless little-endian PCM exactly as the pipeline\n"
         "returned it. Ogg Vorbis (.ogg), Opus (.opus) and MP3 (.mp3) are lossy: they hold\n"
         "no exact samples, so they are written only with --lossy. OUTPUT - writes to\n"
         "standard output, raw unless --format names a container, and not to a terminal;\n"
         "an OUTPUT that exists must be a regular file, and keeps its permissions.\n"
         "OUTPUT starts with the input and is exactly as long: the pipeline's latency of\n"
         "1024 frames (23 ms at 44100 Hz) is taken off its front and the pipeline is\n"
         "flushed with silence at the end, so that the input's last frames come out.\n"
         "--player-stream writes the stream as the player hands it on instead, delayed by\n"
         "1024 frames and 1024 frames longer than the input (bypassed audio is not\n"
         "delayed; it is followed by the 1024 frames of silence all the same).\n"},
        {"EXIT STATUS",
         "Exit status: 0 when OUTPUT is written, 1 when a file cannot be read or written (no\n"
         "output is left behind then), 2 for a wrong command line.\n"},
        {"EXAMPLES",
         "Example:\n"
         "  sonivex-render --preset rock --bass 0.6 song.flac song-sonivex.wav\n"
         "  sonivex-render --format wav song.flac - | aplay\n"
         "  sonivex-render --bits 32 --player-stream song.wav as-the-player-gets-it.wav\n"},
        {"SEE ALSO",
         "The same sound in players and hosts: the Winamp plug-in dsp_soni.dll and the LV2\n"
         "plug-ins of the sonivex.lv2 bundle (stereo and mono; see lv2ls and lv2apply).\n"},
    };
}

// Hands the code back so that a caller can report and leave in one statement. The message goes to
// stderr because standard output may be carrying the audio when OUTPUT is "-".
int fail(const std::string& message, int code) {
    std::fprintf(stderr, "%s: error: %s\n", kProgram, oneLine(message).c_str());
    return code;
}

}  // namespace

// Declares the options, checks the raw command line, answers --help-man, parses, turns the preset
// name and the override texts into numbers, and then renders. Faults found before rendering starts
// end with status 2, failures while rendering with 1.
int main(int argc, char** argv) {
    CLI::App app(
        "sonivex-render: runs an audio file through the Sonivex sound enhancer, the same block\n"
        "pipeline as the Winamp plug-in dsp_soni.dll, and writes exactly the PCM that comes back.",
        kProgram);
    const std::vector<HelpSection> sections = helpSections();
    app.footer(sonivex::render::helpFooter(sections));
    app.get_formatter()->column_width(26);

    RenderOptions options;
    // Already a name from the table, so it can be looked up after parsing even when --preset is
    // not given.
    std::string presetName = kPresetNames[0];
    // Kept as text so that an empty string can mean "not given", which a float could not tell from
    // a value of 0, and so that parseValue() alone does the conversion. CLI11 writes into these
    // strings during the parse, so they must live until it is over.
    std::string overrides[kParameterCount];

    app.add_option("INPUT", options.input, "audio file to read")->required();
    app.add_option("OUTPUT", options.output,
                   "file to write (.wav, .flac, .aiff, ..., or .raw), or - for standard output")
        ->required();
    app.add_option("--format", options.format,
                   "container to write whatever OUTPUT is called: wav, flac, aiff, ..., raw")
        ->type_name("NAME");
    app.add_option("--preset", presetName, "slider values to start from (default classical)")
        ->transform(kPresetName)
        ->type_name("NAME");
    for (int i = 0; i < kParameterCount; ++i) {
        const sonivex::Parameter& p = kParameters[i];
        std::string flags = std::string("--") + p.symbol;
        std::string description = std::string(p.help) + ", overrides the preset";
        // CLI11 reads a comma in the flags as a separator between names for one option, so the
        // former name fills the same override as the present one. A null means there is no former
        // name.
        if (p.formerSymbol != nullptr) {
            flags += std::string(",--") + p.formerSymbol;
            description += std::string(" (also --") + p.formerSymbol + ")";
        }
        app.add_option(flags, overrides[i], description)->check(rangeCheck(p))->type_name(rangeText(p));
    }
    app.add_flag("--bypass", options.bypass,
                 "pass the audio through untouched, as the panel's bypass button");
    // IsMember stops every other width at the command line, so the default branches of the later
    // switches on the bits stand for 32.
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
    // Nothing reads align after the parse. The flag is there to be accepted and to give
    // --player-stream something to exclude: both together are a parse error.
    bool align = false;
    CLI::Option* alignFlag =
        app.add_flag("--align", align,
                     "the default, kept for command lines that give it: the output lines up with\n"
                     "the input and is exactly as long (the pipeline's latency removed, its last\n"
                     "frames flushed out)");
    app.add_flag("--player-stream", options.playerStream,
                 "the stream as the player gets it: delayed by the 1024-frame latency, and\n"
                 "1024 frames longer than the input so that its end still comes out")
        ->excludes(alignFlag);
    app.add_flag("--quiet", options.quiet, "no progress bar, no notes (warnings are still shown)");
    app.add_flag("--limit", options.limit,
                 "keep it clean: a look-ahead limiter holds the output under -0.3 dBTP (its\n"
                 "true peak, between the samples too), at every --bits and channel count,\n"
                 "all channels by the same gain (the effect runs on the float path then;\n"
                 "with --player-stream its look-ahead adds to the delay and the length)");
    app.add_flag("--match-rate", options.matchRate,
                 "tune the filters to the file's rate (8000 to 192000 Hz), as the panel's\n"
                 "\"Tune filters to the sample rate\"; without it they stay tuned for 44100 Hz");
    app.add_flag("--lossy", options.lossy,
                 "allow a lossy OUTPUT (Ogg Vorbis, Opus, MP3): it holds no exact samples");
    // The variable is not read either; the scan of argv below acts on the flag. Declaring it makes
    // the option known to CLI11 and lists it in the help.
    bool helpMan = false;
    app.add_flag("--help-man", helpMan, "print this help as a manual page (roff) and exit");

    // Runs ahead of the --help-man scan and of the parse, so a fault found here wins over both.
    const std::string fault = sonivex::render::commandLineFault(app, argc, argv);
    if (!fault.empty()) return fail(fault + " (see --help)", 2);
    // The manual page needs no files.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help-man") {
            // Done before app.parse(), which would throw when the required INPUT and OUTPUT are
            // absent.
            std::fputs(sonivex::render::manPage(app, "run an audio file through the Sonivex sound enhancer",
                                                "Sonivex " SONIVEX_VERSION, sections)
                           .c_str(),
                       stdout);
            return 0;
        }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp derives from ParseError, so its handler has to stand first, or --help would
        // be reported as a wrong command line. app.exit() prints the help and returns 0.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return fail(std::string(e.what()) + " (see --help)", 2);
    }

    // The name is the default or one that kPresetName has put in the table's spelling, so the
    // index is a valid row of kPresets.
    options.preset = sonivex::findPreset(presetName.c_str());
    for (int i = 0; i < kParameterCount; ++i) {
        float v;
        // The range check has already passed on any text given, so this second parse is for the
        // number. An empty text leaves the optional unset: with --preset rock --bass 0.6 only bass
        // is set here, and the other sliders keep rock's values.
        if (!overrides[i].empty() && parseValue(overrides[i], kParameters[i], v) == Value::kInRange)
            options.parameters[i] = v;
    }

    try {
        sonivex::render::render(options);
    } catch (const RenderError& e) {
        return fail(e.what(), 1);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so it must be caught before the general handler
        // for the hint about --block to be shown.
        return fail(
            "out of memory (is --block " + std::to_string(options.blockFrames) + " too large?)", 1);
    } catch (const std::exception& e) {
        return fail(e.what(), 1);
    }
    return 0;
}

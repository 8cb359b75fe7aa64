// sonivex-democlip: writes the project's own demo clip, so that the first
// render needs nothing from the internet.
#include <sndfile.h>
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/democlip/groove.h"
#include "tools/render/host_pcm.h"
#include "tools/render/output_file.h"
#include "tools/render/render_error.h"

namespace {

constexpr const char* kProgram = "sonivex-democlip";
constexpr double kMaxSeconds = 600.0;

// Prints the message as a single line on stderr and hands the code back, so that main can report
// and return in one statement: 2 for a bad command line, 1 for a clip that could not be written.
int fail(const std::string& message, int code) {
    std::fprintf(stderr, "%s: error: %s\n", kProgram, sonivex::render::oneLine(message).c_str());
    return code;
}

void writeClip(const std::string& output, double seconds) {
    namespace fs = std::filesystem;
    using sonivex::render::RenderError;

    // One error code serves both steps: the second runs only if the first succeeded, so the
    // message names the step that failed. weakly_canonical accepts a path whose last parts do not
    // exist yet, as for a new file.
    std::error_code ec;
    fs::path target = fs::absolute(output, ec);
    if (!ec) target = fs::weakly_canonical(target, ec);
    if (ec) throw RenderError("cannot write '" + output + "': " + ec.message());
    // With an error code this call returns false for a missing path instead of throwing, so a new
    // file name goes on to the writing.
    if (fs::is_directory(target, ec))
        throw RenderError("cannot write '" + output + "': it is a folder");

    // Rounded to whole frames: the default 12 s gives 529200, the longest 600 s gives 26460000.
    const auto frames =
        static_cast<std::size_t>(std::llround(seconds * sonivex::democlip::kSampleRate));
    // -12 dBFS: the bass stage lifts and levels the low band, so the demo
    // comes out near full scale through the default preset without clipping.
    const std::vector<float> clip =
        sonivex::democlip::renderGroove(frames, std::pow(10.0, -12.0 / 20.0));
    // Holds left and right in turn, so its size is twice the frame count, while the write below
    // counts in frames.
    std::vector<short> pcm(clip.size());
    for (std::size_t i = 0; i < clip.size(); ++i) pcm[i] = sonivex::render::hostSample16(clip[i]);

    sonivex::render::OutputFile out(target, output);
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.channels = 2;
    info.samplerate = sonivex::democlip::kSampleRate;
    // libsndfile closes its own copy of the descriptor; the output file keeps
    // the original until it is in place.
    const int fd = dup(out.fd());
    if (fd < 0) throw RenderError("cannot write '" + output + "': " + std::strerror(errno));
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    // There is no handle to ask after a failed open, so the null argument fetches the library's
    // last open error.
    if (file == nullptr)
        throw RenderError("cannot write '" + output + "': " + sf_strerror(nullptr));
    const sf_count_t written = sf_writef_short(file, pcm.data(), static_cast<sf_count_t>(frames));
    // The text has to be fetched before sf_close, which frees the handle it is read from.
    const std::string why = sf_strerror(file);
    const int closed = sf_close(file);
    if (written != static_cast<sf_count_t>(frames) || closed != 0)
        throw RenderError("cannot write '" + output + "': " + why);
    // Every failure above throws past this call, so a clip is committed only after all its frames
    // were written and the WAV file closed.
    out.commit();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(
        "sonivex-democlip: writes a short synthesised groove (kick, snare, hi-hat, a bass line\n"
        "and chords in A minor at 120 BPM) as a 44100 Hz 16-bit stereo WAV file, the same\n"
        "on every run, peaking at -12 dBFS: something to hear Sonivex on.",
        kProgram);
    app.footer(
        "\nExample:\n  sonivex-democlip demo.wav && sonivex-render demo.wav demo-sonivex.wav\n");
    std::string output;
    double seconds = 12.0;
    app.add_option("OUTPUT", output, "WAV file to write")->required();
    // The validator accepts by returning an empty string. Text after the number counts as bad:
    // "12abc" parses as 12 but uses 2 of 5 characters, so it becomes -1 and fails the range test,
    // as does text that makes stod throw. NaN fails too, since its comparisons are false.
    app.add_option("--seconds", seconds, "length of the clip in seconds (default 12)")
        ->check(CLI::Validator(
            [](std::string& text) {
                double v = 0;
                try {
                    std::size_t used = 0;
                    v = std::stod(text, &used);
                    if (used != text.size()) v = -1;
                } catch (const std::exception&) {
                    v = -1;
                }
                return v > 0 && v <= kMaxSeconds
                           ? std::string()
                           : "'" + text + "' is not a length above 0 and at most 600 seconds";
            },
            "0<N<=600"));
    // CallForHelp derives from ParseError, so it must be caught first, or --help would be reported
    // as a mistake with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return fail(std::string(e.what()) + " (see --help)", 2);
    }
    try {
        writeClip(output, seconds);
    } catch (const std::exception& e) {
        return fail(e.what(), 1);
    }
    return 0;
}

// sonivex-plot: measures the engine with sines and draws what the presets do
// to the sound, as SVG pictures and, on request, as CSV numbers.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/plot/plots.h"
#include "tools/render/cores.h"

namespace {

constexpr const char* kProgram = "sonivex-plot";

const char* const kDescription =
    "Measures the Sonivex engine itself: sines go through the same block pipeline as the renderer's\n"
    "(576-frame host blocks, 32-bit float), after the latency and the parameter glides have settled,\n"
    "and the tone and its harmonics are read back from the output. Writes these pictures:\n"
    "  response.svg     magnitude response 20 Hz - 20 kHz of the five presets and bypass at -30 dBFS,\n"
    "                   mono and the left channel of a stereo stream\n"
    "  harmonics.svg    2nd to 5th harmonic against input level (-40..0 dBFS) of a 60 Hz and a 4 kHz\n"
    "                   tone at the default preset\n"
    "  widening.svg     L - R for identical channels at the five presets' stereo values\n"
    "  rate-tuning.svg  the default preset at 44.1 kHz and 96 kHz, with and without match-rate";

const char* const kFooter =
    "Examples:\n"
    "  sonivex-plot --out tools/plot          write the pictures (what `make plots` runs)\n"
    "  sonivex-plot --csv > sonivex.csv       the measured numbers: figure,curve,x,x_unit,y,y_unit\n"
    "  sonivex-plot --csv --points-per-octave 2 --threads 2   a quick look\n"
    "The CSV also holds what the pictures leave out: the fundamental of the harmonics tones, L - R at\n"
    "stereo 0, and the figure \"bands\": the bass stage's low-band gain at 60 Hz, the exciter's band\n"
    "gain at 8 kHz and the -3 dB point of the bass split at each rate.";

}  // namespace

// Everything is measured before any output is made, so the CSV and the pictures of one run show
// the same numbers. The status is 1 if a picture cannot be written.
int main(int argc, char** argv) {
    CLI::App app(kDescription, kProgram);
    app.footer(kFooter);
    sonivex::plot::PlotOptions options;
    // Set before the options are declared, because capture_default_str records the value at that
    // moment for the help text.
    options.threads = std::min(4, sonivex::render::usableCores());
    std::string out;
    bool csv = false;
    app.add_option("--out", out, "folder for the SVG files (default: the current folder, unless --csv)")
        ->type_name("DIR");
    app.add_flag("--csv", csv, "print the measured numbers as CSV on standard output");
    app.add_option("--points-per-octave", options.pointsPerOctave, "frequencies measured per octave")
        ->check(CLI::Range(1, 48))
        ->capture_default_str();
    app.add_option("--threads", options.threads, "measurements run in parallel")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    // The macro returns from main by itself after --help or a parse error, so no measuring starts
    // then.
    CLI11_PARSE(app, argc, argv);

    const auto curves = sonivex::plot::measureAll(options);
    // The numbers go out before any picture is tried, so a folder that cannot be written does not
    // cost the CSV.
    if (csv) std::fputs(sonivex::plot::toCsv(curves).c_str(), stdout);
    // With --csv alone the run ends here; with --out as well, both the numbers and the pictures
    // are produced.
    if (csv && out.empty()) return 0;
    // The folder is used as it is and not created: if it is missing, the stream fails to open and
    // the check in the loop reports it.
    const std::filesystem::path folder = out.empty() ? "." : out;
    for (const auto& [name, figure] : sonivex::plot::toFigures(curves)) {
        const std::filesystem::path path = folder / name;
        std::ofstream file(path, std::ios::binary);
        file << sonivex::plot::renderSvg(figure);
        // Closed before the test because buffered data may reach the disk only now, and a full
        // disk would show up no earlier.
        file.close();
        if (!file) {
            std::fprintf(stderr, "%s: cannot write %s\n", kProgram, path.string().c_str());
            // Stops at the first failure; pictures already written stay in the folder.
            return 1;
        }
        // With --csv, standard output belongs to the numbers, and file names among them would
        // spoil a redirected CSV.
        if (!csv) std::printf("%s\n", path.string().c_str());
    }
    return 0;
}

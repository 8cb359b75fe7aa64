// sonivex-panel-snapshot: draws the control panel with a skin and chosen
// settings into a PNG file, through the same views and controls as the
// plug-in's window.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/presets.h"
#include "tools/snapshot/panel_snapshot.h"
#include "tools/snapshot/png_writer.h"

namespace {

// Printed whole for --help and before the message for an unknown option. The preset count, names
// and slider ranges are spelled out by hand here, while the checks go by kPresetCount, findPreset
// and kParameters, so a change to those tables needs the same change here.
const char* kUsage =
    "Usage: sonivex-panel-snapshot [options]\n"
    "Draws the Sonivex control panel into a PNG file.\n"
    "\n"
    "  -o, --output FILE    PNG to write (default: sonivex-panel.png)\n"
    "  --skin FILE          skin bitmap, 512 x 156 (default: the built-in skin)\n"
    "  --preset P           0 to 4, or classical, hiphop, jazz, rock, techno (default: 0)\n"
    "  --bass V             bass slider, 0 to 1 (default: the preset's)\n"
    "  --exciter V          exciter slider, 0 to 1\n"
    "  --stereo V           stereo width slider, 0 to 1\n"
    "  --volume V           volume slider, 0 to 1\n"
    "  --bypass             the bypass button switched on\n"
    "  --clip               the clip indicator lit\n"
    "  --scale N            the panel at N times its size, 1, 2 or 3: each skin\n"
    "                       pixel an N x N block, as the plug-ins draw it (default: 1)\n"
    "  -h, --help           show this text\n"
    "\n"
    "Slider values that differ from the preset show the Custom image, as in the plug-in.\n";

// Takes the text only if all of it is one number: "0.5" passes, while "", "0.5x" and a value
// strtof reports as out of range fail and leave out alone. It sets no limits of its own; each
// caller checks the range, and --scale uses it for values up to 3.
bool parseUnit(const char* text, float& out) {
    char* end = nullptr;
    // strtof leaves errno alone on success, so an older error would otherwise make a good number
    // fail.
    errno = 0;
    const float v = std::strtof(text, &end);
    if (end == text || *end != '\0' || errno != 0) return false;
    out = v;
    return true;
}

// Numbers are compared as text, so "3" is an index but "03" goes on to the name lookup. out
// changes only on a match.
bool parsePreset(const std::string& text, int& out) {
    for (int i = 0; i < sonivex::kPresetCount; ++i)
        if (text == std::to_string(i)) {
            out = i;
            return true;
        }
    const int named = sonivex::findPreset(text.c_str());
    if (named >= 0) out = named;
    return named >= 0;
}

// A range end as the usage text writes it ("0", "1").
std::string number(float v) {
    // Room to spare: %g writes at most six significant digits, a sign and an exponent.
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// Returns the exit status, so that main can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "sonivex-panel-snapshot: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    sonivex::SnapshotSettings settings;
    settings.skinPath = SONIVEX_DEFAULT_SKIN;
    std::string output = "sonivex-panel.png";

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i onto the value, so the loop does not read it again as an option. Whatever comes
        // next is taken, even with a leading dash: "--skin --clip" makes "--clip" the skin's path.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--bypass") {
            settings.bypass = true;
        } else if (arg == "--clip") {
            settings.clipLit = true;
        } else if (arg == "-o" || arg == "--output" || arg == "--skin" || arg == "--preset" ||
                   arg == "--bass" || arg == "--exciter" || arg == "--stereo" || arg == "--volume" ||
                   arg == "--scale") {
            const char* v = value();
            if (v == nullptr) return fail(arg + " needs a value");
            float f = 0.0f;
            if (arg == "-o" || arg == "--output") {
                output = v;
            } else if (arg == "--skin") {
                settings.skinPath = v;
            } else if (arg == "--preset") {
                if (!parsePreset(v, settings.preset)) return fail(std::string("unknown preset ") + v);
            } else if (arg == "--scale") {
                // The comparison with the truncated value refuses fractions: 2.5 becomes 2 and
                // differs, while "2.0" passes.
                if (!parseUnit(v, f) || f < 1 || f > 3 || f != static_cast<int>(f))
                    return fail("--scale takes 1, 2 or 3");
                settings.scale = static_cast<int>(f);
            } else {
                // This i indexes the parameter table and hides the argument index, which value()
                // has already moved on.
                for (int i = 0; i < sonivex::kParameterCount; ++i) {
                    const sonivex::Parameter& p = sonivex::kParameters[i];
                    if (arg != std::string("--") + p.symbol) continue;
                    if (!parseUnit(v, f) || !p.accepts(f))
                        return fail(arg + " takes a value from " + number(p.minimum) + " to " + number(p.maximum));
                    // Sliders not named on the command line stay empty, which keeps the preset's
                    // value.
                    settings.sliders[i] = f;
                }
            }
        } else {
            std::fputs(kUsage, stderr);
            return fail("unknown option " + arg);
        }
    }

    sonivex::RgbImage panel;
    std::string error;
    if (!sonivex::renderPanelSnapshot(settings, panel, error)) return fail(error);

    // The output file is opened only after the panel has been drawn, so a bad setting or skin
    // leaves an existing file as it was.
    if (!sonivex::writePng(output, panel.width, panel.height, panel.pixels))
        return fail("cannot write " + output);
    return 0;
}

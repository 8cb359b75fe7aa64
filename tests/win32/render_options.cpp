/*
 * Turns an argument list into RenderOptions in one pass from left to right. Options may stand
 * before, between or after the two file names, and a repeated option keeps its last value. Options
 * that are not given keep the defaults of the struct, so an empty optional tells the caller that
 * nothing was asked for. Bad input ends the parse with std::invalid_argument.
 */
#include "tests/win32/render_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace sonivex::test {
namespace {

// strtof, so that "0.3" is the very float a preset holds.
float parseFloat(const std::string& option, const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text.c_str(), &end);
    // Parsing stops at the first character that does not fit, so "0.5x" leaves end on the x. Empty
    // text leaves end on the terminator and needs its own test. The isfinite test turns away "inf"
    // and "nan", which strtof accepts.
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v))
        throw std::invalid_argument(option + " needs a number, not '" + text + "'");
    return v;
}

int parseInt(const std::string& option, const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // Where long has 32 bits, as on Windows, a number too large shows up through errno; the
    // explicit limits matter where long is wider. They also exclude -2147483648.
    if (text.empty() || *end != '\0' || errno != 0 || v < -2147483647L || v > 2147483647L)
        throw std::invalid_argument(option + " needs a whole number, not '" + text + "'");
    return static_cast<int>(v);
}

}  // namespace

RenderOptions parseRenderOptions(const std::vector<std::string>& arguments) {
    RenderOptions options;
    std::vector<std::string> files;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Moves i on to the value, so the loop does not read it again as an option. The value is
        // taken as it stands, even with a leading dash: "--bass -3" gives -3.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw std::invalid_argument(a + " needs a value");
            return arguments[++i];
        };
        if (a == "--bits") {
            const int bits = parseInt(a, value());
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
                throw std::invalid_argument("--bits is 8, 16, 24 or 32");
            options.bits = bits;
        } else if (a == "--block") {
            options.blockFrames = parseInt(a, value());
            // renderBlocks steps by this number, so with 0 it would never advance.
            if (options.blockFrames < 1) throw std::invalid_argument("--block needs at least 1 frame");
        } else if (a == "--preset") {
            options.preset = value();
        } else if (a == "--bass") {
            options.bass = parseFloat(a, value());
        } else if (a == "--exciter") {
            options.exciter = parseFloat(a, value());
        } else if (a == "--stereo" || a == "--surround") {  // the renderer takes both
            options.stereo = parseFloat(a, value());
        } else if (a == "--volume") {
            options.volume = parseFloat(a, value());
        } else if (a == "--bypass") {
            options.bypass = true;
        } else if (a == "--fresh") {
            options.fresh = true;
        } else if (a == "--quiet") {
            options.quiet = true;
        } else if (a == "--match-rate") {
            options.matchRate = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" or an empty argument does not get here; both count as file names.
            throw std::invalid_argument("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    // The order decides the roles: the first name is the input, the second the output.
    if (files.size() != 2) throw std::invalid_argument("needs INPUT and OUTPUT");
    options.input = files[0];
    options.output = files[1];
    return options;
}

}  // namespace sonivex::test

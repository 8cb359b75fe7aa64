/*
 * Turns scale factors and desktop settings text into a whole panel scale, and enlarges pictures by
 * such a scale. xResourceValue cuts one value out of the resource text, panelScaleFromSettings
 * parses text of that kind, and panelScaleFromFactor does the rounding and clamping for both
 * settings. Nothing is kept between calls.
 */
#include "gui/panel_scale.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace sonivex {

int panelScaleFromFactor(double factor) {
    if (!(factor > 0.0) || !(factor < 8.0)) return 1;  // NaN fails both
    const double nearest = std::floor(factor + 0.5);
    // A factor of 0.3 rounds to 0 and is lifted to 1; 5.0 is cut to 3.
    if (nearest <= kMinPanelScale) return kMinPanelScale;
    if (nearest >= kMaxPanelScale) return kMaxPanelScale;
    return static_cast<int>(nearest);
}

namespace {

// The whole text as a number, blanks around it allowed; false for anything
// else (empty, trailing words, out of range).
bool parseNumber(const char* text, double& out) {
    if (text == nullptr) return false;
    char* end = nullptr;
    // strtod sets errno on overflow but does not clear it, so an older error would reject a good
    // number.
    errno = 0;
    const double v = std::strtod(text, &end);
    if (end == text || errno != 0) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return false;
    out = v;
    return true;
}

}  // namespace

int panelScaleFromSettings(const char* gdkScale, const char* xftDpi) {
    double v = 0.0;
    // GTK takes only whole numbers here; so do we.
    if (parseNumber(gdkScale, v) && v == std::floor(v) && v >= 1.0) return panelScaleFromFactor(v);
    // A GDK_SCALE of 1.5 or 0 falls through to here as if unset. A DPI of 144 gives 1.5, which
    // becomes 2.
    if (parseNumber(xftDpi, v) && v > 0.0) return panelScaleFromFactor(v / 96.0);
    return 1;
}

bool xResourceValue(const char* resources, const char* name, char* value, std::size_t valueSize) {
    if (resources == nullptr || name == nullptr || value == nullptr || valueSize == 0) return false;
    const std::size_t nameLength = std::strlen(name);
    for (const char* line = resources; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        if (end == nullptr) end = line + std::strlen(line);
        const char* p = line;
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        // Strictly longer than the name, to leave room for the colon. A name that merely begins
        // the same, such as Xft.dpiX, fails the colon test below.
        if (static_cast<std::size_t>(end - p) > nameLength && std::strncmp(p, name, nameLength) == 0) {
            const char* q = p + nameLength;
            while (q < end && (*q == ' ' || *q == '\t')) ++q;
            if (q < end && *q == ':') {
                ++q;
                while (q < end && (*q == ' ' || *q == '\t')) ++q;
                std::size_t n = static_cast<std::size_t>(end - q);
                // A long value is cut, not refused: with valueSize 4, "120.5" becomes "120".
                if (n > valueSize - 1) n = valueSize - 1;
                std::memcpy(value, q, n);
                value[n] = '\0';
                return true;
            }
        }
        line = *end == '\0' ? end : end + 1;
    }
    return false;
}

RgbImage scaledImage(const RgbImage& image, int scale) {
    const int n = panelScaleFrom(scale);
    if (n == 1) return image;
    RgbImage out;
    out.width = image.width * n;
    out.height = image.height * n;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    // Integer division repeats pixels: at n = 2, output columns 0 and 1 both read source column 0.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<std::size_t>(y) * out.width + x] =
                image.pixels[static_cast<std::size_t>(y / n) * image.width + x / n];
    return out;
}

}  // namespace sonivex

/*
 * Builds a whole figure as one growing SVG string. renderSvg works out the canvas size first,
 * because the number of legend rows decides the height, then has renderPanel append each panel at
 * its own x offset. Inside a panel, yRange fixes the vertical scale, two lambdas turn data into
 * pixels, and frame, grid, labels, curves and legend follow in that order, since later SVG
 * elements paint over earlier ones. legendRows and the legend loop in renderPanel both wrap by
 * entryWidth and must keep the same rule, or the reserved height no longer fits what is drawn.
 */
#include "tools/plot/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace sonivex::plot {

namespace {

// Lengths are in SVG user units. kBottom has to hold the tick labels (16 below the plot) and the
// axis label (36 below), because the legend starts right after it.
constexpr double kPlotHeight = 250;
constexpr double kLeft = 58, kRight = 14, kTop = 34, kBottom = 50;
constexpr double kLegendRow = 17;
constexpr double kFigureTop = 34, kCaptionHeight = 26;
// Okabe-Ito: told apart by most colour-blind readers too.
constexpr const char* kColours[] = {"#0072B2", "#E69F00", "#009E73", "#D55E00", "#CC79A7", "#56B4E9", "#000000"};

// A series' own colour wins. Otherwise its place picks from the seven palette entries and wraps,
// so place 7 gets the first colour again.
std::string colourOf(const Series& series, size_t place) {
    if (!series.colour.empty()) return series.colour;
    return kColours[place % (sizeof kColours / sizeof *kColours)];
}

// Goes through the input once, so the '&' of an entity just written is not escaped again. Other
// bytes, UTF-8 sequences included, pass unchanged.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string num(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    std::string s = buffer;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative such as -0.001 prints as "-0.00" and is trimmed to "-0", which would look
    // odd as an axis label.
    return s == "-0" ? "0" : s;
}

std::string frequencyLabel(double f) {
    if (f >= 1000) return num(f / 1000) + "k";
    return num(f);
}

struct Range {
    double lo, hi;
};

// A panel's own range is used as it stands when yMax exceeds yMin. Otherwise the range follows the
// finite data and ends on multiples of yStep: with a step of 5, data from -3 to 4 gives -5 to 5.
Range yRange(const Panel& p) {
    if (p.yMax > p.yMin) return {p.yMin, p.yMax};
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Series& s : p.series)
        for (double v : s.y)
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    // With no finite value lo is still infinity. A fixed range keeps the later division by hi - lo
    // meaningful.
    if (!std::isfinite(lo)) return {-1, 1};
    // A little room, so that no curve runs along the frame.
    const double margin = 0.1 * p.yStep;
    lo = std::floor((lo - margin) / p.yStep) * p.yStep;
    hi = std::ceil((hi + margin) / p.yStep) * p.yStep;
    // At least two steps are kept for nearly flat curves: data from 1 to 3 with step 5 first gives
    // 0 to 5, then -5 to 10.
    if (hi - lo < 2 * p.yStep) {
        lo -= p.yStep;
        hi += p.yStep;
    }
    return {lo, hi};
}

// An estimate, since nothing here measures text: 40 for the line sample and gaps plus 6.4 per byte
// of the label, so "bass" takes 65.6. Bytes are counted, so non-ASCII letters get extra room.
double entryWidth(const Series& s) { return 40 + 6.4 * static_cast<double>(s.label.size()); }

// The legend sits under the axes in rows as wide as the plot, so that it
// never hides a curve.
int legendRows(const Panel& p, double width) {
    int rows = p.series.empty() ? 0 : 1;
    double x = 0;
    for (const Series& s : p.series) {
        // Testing x > 0 lets an entry wider than the row stand alone on it, without an empty row
        // before it.
        if (x > 0 && x + entryWidth(s) > width) {
            ++rows;
            x = 0;
        }
        x += entryWidth(s);
    }
    return rows;
}

void renderPanel(std::string& svg, const Panel& p, double originX, double originY, int index, double panelWidth) {
    const double w = panelWidth - kLeft - kRight, h = kPlotHeight;
    const double x0 = originX + kLeft, y0 = originY + kTop;
    const Range yr = yRange(p);
    auto px = [&](double x) {
        // t runs from 0 at xMin to 1 at xMax. On the log axis from 20 to 20000, 200 lands at log
        // 10 / log 1000, a third of the way. The log form needs xMin above zero.
        const double t = p.logX ? std::log(x / p.xMin) / std::log(p.xMax / p.xMin) : (x - p.xMin) / (p.xMax - p.xMin);
        return x0 + t * w;
    };
    // SVG's y grows downwards, so the top of the range maps to y0 and the bottom to y0 + h.
    auto py = [&](double y) { return y0 + (yr.hi - y) / (yr.hi - yr.lo) * h; };

    svg += "<g class=\"panel\">\n";
    svg += "<text x=\"" + num(x0 + w / 2) + "\" y=\"" + num(originY + 20) +
           "\" text-anchor=\"middle\" font-size=\"14\" font-weight=\"bold\">" + escape(p.title) + "</text>\n";
    svg += "<rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
           "\" fill=\"#ffffff\" stroke=\"#444444\" stroke-width=\"1\"/>\n";

    // Grid and tick labels.
    std::string grid, labels;
    if (p.logX) {
        // Each decade offers lines at 1 to 9 times its start, and those outside the axis are
        // skipped. Only the multiples 1, 2 and 5 are darker and labelled, because the rest crowd
        // together on a log scale.
        for (double decade = 1; decade <= p.xMax; decade *= 10)
            for (int m = 1; m < 10; ++m) {
                const double f = decade * m;
                // The small tolerance keeps the lines at the two ends of the axis despite
                // rounding.
                if (f < p.xMin - 1e-9 || f > p.xMax + 1e-9) continue;
                const bool major = m == 1 || m == 2 || m == 5;
                grid += "<line x1=\"" + num(px(f)) + "\" y1=\"" + num(y0) + "\" x2=\"" + num(px(f)) + "\" y2=\"" +
                        num(y0 + h) + "\" stroke=\"" + (major ? "#cccccc" : "#ececec") + "\"/>\n";
                if (major)
                    labels += "<text x=\"" + num(px(f)) + "\" y=\"" + num(y0 + h + 16) +
                              "\" text-anchor=\"middle\">" + frequencyLabel(f) + "</text>\n";
            }
    } else {
        const double step = (p.xMax - p.xMin) / 8;
        for (int i = 0; i <= 8; ++i) {
            const double x = p.xMin + i * step;
            grid += "<line x1=\"" + num(px(x)) + "\" y1=\"" + num(y0) + "\" x2=\"" + num(px(x)) + "\" y2=\"" +
                    num(y0 + h) + "\" stroke=\"#dddddd\"/>\n";
            labels += "<text x=\"" + num(px(x)) + "\" y=\"" + num(y0 + h + 16) + "\" text-anchor=\"middle\">" +
                      num(x) + "</text>\n";
        }
    }
    const int ySteps = static_cast<int>(std::round((yr.hi - yr.lo) / p.yStep));
    // Rounded-up division thins the lines to 13 at most: 30 steps give (30 + 11) / 12 = 3, so
    // every third step is drawn.
    const int yEvery = ySteps > 12 ? (ySteps + 11) / 12 : 1;
    for (int i = 0; i <= ySteps; i += yEvery) {
        // Computed from i each time, so rounding errors do not add up along the axis.
        const double y = yr.lo + i * p.yStep;
        // The zero line is darker. The comparison has a tolerance because lo plus a multiple of a
        // step like 0.1 may miss zero slightly.
        grid += "<line x1=\"" + num(x0) + "\" y1=\"" + num(py(y)) + "\" x2=\"" + num(x0 + w) + "\" y2=\"" +
                num(py(y)) + "\" stroke=\"" + (std::fabs(y) < 1e-9 ? "#999999" : "#dddddd") + "\"/>\n";
        labels += "<text x=\"" + num(x0 - 6) + "\" y=\"" + num(py(y) + 4) + "\" text-anchor=\"end\">" + num(y) +
                  "</text>\n";
    }
    svg += grid;
    svg += "<g font-size=\"11\" fill=\"#333333\">\n" + labels + "</g>\n";
    svg += "<text x=\"" + num(x0 + w / 2) + "\" y=\"" + num(y0 + h + 36) + "\" text-anchor=\"middle\">" +
           escape(p.xLabel) + "</text>\n";
    svg += "<text transform=\"translate(" + num(originX + 16) + " " + num(y0 + h / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">" + escape(p.yLabel) + "</text>\n";

    // Curves, clipped to the plot area.
    const std::string clip = "plot" + std::to_string(index);
    // Element ids must be unique within an SVG document, hence the panel's index in the name.
    svg += "<clipPath id=\"" + clip + "\"><rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + num(w) +
           "\" height=\"" + num(h) + "\"/></clipPath>\n";
    svg += "<g clip-path=\"url(#" + clip + ")\" fill=\"none\" stroke-width=\"2\" stroke-linejoin=\"round\">\n";
    for (size_t s = 0; s < p.series.size(); ++s) {
        const Series& series = p.series[s];
        const std::string colour = colourOf(series, s);
        std::string points;
        // Writes the points gathered so far as one polyline and starts afresh. It does nothing
        // when there are none, so gaps at the start, at the end or in a row leave no empty
        // elements.
        auto flush = [&] {
            if (points.empty()) return;
            svg += "<polyline stroke=\"" + colour + "\"" +
                   (series.dashed ? " stroke-dasharray=\"6 4\"" : "") + " points=\"" + points + "\"/>\n";
            points.clear();
        };
        for (size_t i = 0; i < series.x.size() && i < series.y.size(); ++i) {
            // A NaN or infinity breaks the curve rather than being bridged: 1, 2, NaN, 4, 5
            // becomes two polylines.
            if (!std::isfinite(series.y[i])) {
                flush();
                continue;
            }
            // Far below the axis stays just below it, so the line leaves the area cleanly.
            const double y = std::max(series.y[i], yr.lo - (yr.hi - yr.lo));
            if (!points.empty()) points += ' ';
            points += num(px(series.x[i]));
            points += ',';
            points += num(py(y));
        }
        flush();
    }
    svg += "</g>\n";

    svg += "<g font-size=\"11\">\n";
    double lx = 0, ly = y0 + h + kBottom + 4;
    for (size_t s = 0; s < p.series.size(); ++s) {
        const Series& series = p.series[s];
        // The same wrapping test as in legendRows, with w equal to the width renderSvg passes
        // there.
        if (lx > 0 && lx + entryWidth(series) > w) {
            lx = 0;
            ly += kLegendRow;
        }
        // Uses the same place as the curve loop, so the legend's colour matches the line.
        const std::string colour = colourOf(series, s);
        const double x = x0 + lx;
        svg += "<line x1=\"" + num(x) + "\" y1=\"" + num(ly) + "\" x2=\"" + num(x + 22) + "\" y2=\"" + num(ly) +
               "\" stroke=\"" + colour + "\" stroke-width=\"2.5\"" +
               (series.dashed ? " stroke-dasharray=\"6 4\"" : "") + "/>\n";
        svg += "<text x=\"" + num(x + 27) + "\" y=\"" + num(ly + 4) + "\">" + escape(series.label) + "</text>\n";
        lx += entryWidth(series);
    }
    svg += "</g>\n</g>\n";
}

}  // namespace

std::string renderSvg(const Figure& figure) {
    const double panelWidth = figure.panels.size() == 1 ? 700 : 470;
    const double width = panelWidth * static_cast<double>(figure.panels.size());
    int rows = 0;
    // The panel with the most legend rows sets the height for all. With one row the total is 34 +
    // 34 + 250 + 50 + 17 + 26 = 411.
    for (const Panel& p : figure.panels) rows = std::max(rows, legendRows(p, panelWidth - kLeft - kRight));
    const double height = kFigureTop + kTop + kPlotHeight + kBottom + kLegendRow * rows + kCaptionHeight;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
           "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
           "\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"12\" fill=\"#222222\">\n";
    svg += "<title>" + escape(figure.title) + "</title>\n";
    // SVG has no background of its own, so without this the page colour would show around the
    // plots.
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + num(width / 2) + "\" y=\"22\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">" +
           escape(figure.title) + "</text>\n";
    for (size_t i = 0; i < figure.panels.size(); ++i)
        renderPanel(svg, figure.panels[i], panelWidth * static_cast<double>(i), kFigureTop, static_cast<int>(i),
                    panelWidth);
    svg += "<text x=\"" + num(width / 2) + "\" y=\"" + num(height - 9) +
           "\" text-anchor=\"middle\" font-size=\"11\" fill=\"#555555\">" + escape(figure.caption) + "</text>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace sonivex::plot

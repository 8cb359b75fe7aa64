// Line charts as plain SVG text: one or more panels side by side, each with
// its axes, grid, curves and legend. Written here so that the pictures need
// nothing but a browser.
#pragma once

#include <string>
#include <vector>

namespace sonivex::plot {

struct Series {
    std::string label;
    std::vector<double> x, y;
    bool dashed = false;
    // Empty: the palette's colour for the series' place.
    std::string colour;
};

struct Panel {
    std::string title;
    std::string xLabel, yLabel;
    bool logX = true;
    double xMin = 20, xMax = 20000;
    // Left at their defaults, the y range follows the data in steps of yStep.
    double yMin = 0, yMax = 0, yStep = 5;
    std::vector<Series> series;
};

struct Figure {
    std::string title;
    std::string caption;
    std::vector<Panel> panels;
};

std::string renderSvg(const Figure& figure);

}  // namespace sonivex::plot

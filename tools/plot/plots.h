// The whole set of measurements behind the pictures, and the two ways out:
// CSV for people who check or reuse the numbers, SVG figures for the README.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/plot/svg_chart.h"

namespace sonivex::plot {

struct Curve {
    std::string figure;  // which measurement: response-mono, widening, bands, ...
    std::string label;
    std::string xUnit, yUnit;
    std::vector<double> x, y;
    bool dashed = false;
    std::string colour;  // empty: the palette's
    bool drawn = true;  // false: in the CSV only
};

struct PlotOptions {
    int pointsPerOctave = 6;
    int threads = 4;
};

std::vector<Curve> measureAll(const PlotOptions& options);

// figure,curve,x,x_unit,y,y_unit, one measured point a line.
std::string toCsv(const std::vector<Curve>& curves);

// File name (without folder) and figure for each picture.
std::vector<std::pair<std::string, Figure>> toFigures(const std::vector<Curve>& curves);

}  // namespace sonivex::plot

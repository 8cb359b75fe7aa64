/*
 * Plans every measurement of the tool, runs them in parallel and shapes the results into CSV text
 * or figures. measureAll first lays out all curves with empty values and queues the points to
 * measure; only then do threads fill the values in by index. The figure name stored in a curve is
 * the key by which toFigures gathers it into a panel, so the names in both places must agree.
 * Curves marked as not drawn appear in the CSV alone.
 */
#include "tools/plot/plots.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

#include "engine/presets.h"
#include "tools/plot/measure.h"

namespace sonivex::plot {

namespace {

using Task = std::function<void()>;

// The calling thread works too, so a count of 1 starts no others. All threads are joined before
// the return, which lets tasks refer to the caller's locals. A task must not throw: an exception
// leaving a pool thread ends the program.
void runAll(const std::vector<Task>& tasks, int threads) {
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // The atomic increment gives each index to one worker only, and slow tasks do not hold up
        // the rest, since a free worker takes the next one.
        for (size_t i = next++; i < tasks.size(); i = next++) tasks[i]();
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
}

// A curve over frequency whose every point is one measured tone.
Curve& frequencyCurve(std::vector<Curve>& curves, const std::string& figure, const std::string& label,
                      const std::vector<double>& frequencies) {
    Curve c;
    c.figure = figure;
    c.label = label;
    c.xUnit = "Hz";
    c.yUnit = "dB";
    c.x = frequencies;
    // Sized now so that the threads later write to existing elements and never resize a vector
    // they share.
    c.y.assign(frequencies.size(), 0.0);
    curves.push_back(std::move(c));
    // The reference holds only while the vector does not reallocate; callers finish with it before
    // they add the next curve.
    return curves.back();
}

std::string stereoLabel(int preset) {
    char value[16];
    std::snprintf(value, sizeof value, "%.2f", kPresets[preset][kParameterStereo]);
    return std::string(kPresetNames[preset]) + " (" + value + ")";
}

}  // namespace

std::vector<Curve> measureAll(const PlotOptions& options) {
    const std::vector<double> frequencies = responseFrequencies(options.pointsPerOctave);
    // With five presets there are 12 response, 6 widening, 4 rate, 10 harmonics and 6 band curves:
    // 38 in all, within the 64 reserved. More presets add three curves each.
    std::vector<Curve> curves;
    // Curves are filled by index after all are in place: the vector must not move.
    curves.reserve(64);
    // One number still to be measured, with the curve and position it belongs to.
    struct Point {
        size_t curve, index;
        std::function<double()> measure;
    };
    std::vector<Point> points;
    // The frequency and the measuring function are copied into each point, because the points run
    // long after this loop and its caller's variables are gone.
    auto addFrequencyPoints = [&](size_t curve, std::function<double(double)> measure) {
        for (size_t i = 0; i < curves[curve].x.size(); ++i) {
            const double f = curves[curve].x[i];
            points.push_back({curve, i, [measure, f] { return measure(f); }});
        }
    };

    // Small-signal response of each preset and of bypass, mono and the left
    // channel of a stereo stream with the tone on the left.
    for (Input input : {Input::Mono, Input::LeftOnly}) {
        const std::string figure = input == Input::Mono ? "response-mono" : "response-stereo-left";
        // The index one past the last preset stands for bypass, so it is tested before kPresets or
        // kPresetNames is read.
        for (int p = 0; p <= kPresetCount; ++p) {
            const bool bypass = p == kPresetCount;
            const Settings settings = bypass ? bypassSettings() : presetSettings(p);
            Curve& c = frequencyCurve(curves, figure, bypass ? "bypass" : kPresetNames[p], frequencies);
            if (bypass) {
                c.dashed = true;
                c.colour = "#555555";
            }
            // The curve just added is the last one, hence the index. Settings are captured by
            // value, since the local ends with this pass of the loop.
            addFrequencyPoints(curves.size() - 1, [settings, input](double f) {
                return decibels(std::abs(measureTone(settings, input, f, kResponseLevelDbfs).out[0][0]));
            });
        }
    }

    // The widening: L - R for identical channels, at the default preset with
    // each preset's stereo value; stereo 0 shows that mono stays mono.
    for (int p = -1; p < kPresetCount; ++p) {
        Settings settings = presetSettings(0);
        settings.values[kParameterStereo] = p < 0 ? 0.0f : kPresets[p][kParameterStereo];
        Curve& c = frequencyCurve(curves, "widening", p < 0 ? "stereo 0" : stereoLabel(p), frequencies);
        // At stereo 0 equal channels leave a difference of 0, whose level is minus infinity and
        // has no place on an axis; the curve is kept for the CSV.
        c.drawn = p >= 0;
        addFrequencyPoints(curves.size() - 1, [settings](double f) {
            // Subtracts the complex values, not their magnitudes, so phase counts: channels of 1
            // and -1 are equally loud, yet differ by 2, about +6 dB.
            const ToneResult r = measureTone(settings, Input::Both, f, kResponseLevelDbfs);
            return decibels(std::abs(r.out[0][0] - r.out[1][0]));
        });
    }

    // The rate tuning: the default preset at 44.1 kHz and at 96 kHz, with
    // the filters kept at their 44.1 kHz design and designed for the rate.
    for (int rate : {44100, 96000})
        for (bool match : {false, true}) {
            Settings settings = presetSettings(0);
            settings.sampleRate = rate;
            settings.matchRate = match;
            Curve& c = frequencyCurve(curves, "rate-tuning",
                                      std::string(rate == 44100 ? "44.1 kHz" : "96 kHz") + (match ? " match rate" : ""),
                                      frequencies);
            // Colour tells the rate and dashes tell the filter design, so the four curves can be
            // compared in pairs.
            c.dashed = match;
            c.colour = rate == 44100 ? "#0072B2" : "#D55E00";
            addFrequencyPoints(curves.size() - 1, [settings](double f) {
                return decibels(std::abs(measureTone(settings, Input::Mono, f, kResponseLevelDbfs).out[0][0]));
            });
        }

    // Harmonics of a bass tone and of a treble tone against the input level.
    std::vector<double> levels;
    for (int level = -40; level <= 0; level += 2) levels.push_back(level);
    // Both tones keep their 5th harmonic below half of 44100 Hz (300 Hz and 20 kHz), so all five
    // numbers are really measured. A higher tone could lose some and yield minus infinity.
    for (double tone : {60.0, 4000.0}) {
        const std::string figure = tone < 1000 ? "harmonics-60Hz" : "harmonics-4kHz";
        // The five curves are added in a row from here, so harmonic k sits at first + k - 1.
        const size_t first = curves.size();
        for (int k = 1; k <= kMaxHarmonic; ++k) {
            static const char* const names[] = {"fundamental", "2nd", "3rd", "4th", "5th"};
            Curve c;
            c.figure = figure;
            c.label = names[k - 1];
            c.xUnit = "dBFS in";
            c.yUnit = "dBFS out";
            c.x = levels;
            c.y.assign(levels.size(), 0.0);
            c.drawn = k > 1;
            curves.push_back(std::move(c));
        }
        for (size_t i = 0; i < levels.size(); ++i) {
            const double level = levels[i];
            // One tone gives all five numbers; the first point carries them.
            points.push_back({first, i, [&curves, first, i, tone, level] {
                const ToneResult r = measureTone(presetSettings(0), Input::Mono, tone, level);
                // Harmonics 2 to 5 are stored here directly, and the fundamental is returned for
                // the runner to store. No other task writes these elements, so no lock is needed.
                for (int k = 2; k <= kMaxHarmonic; ++k)
                    curves[first + k - 1].y[i] = decibels(std::abs(r.out[0][k - 1])) + level;
                // measureTone reports relative to the input, so the level is added to get dBFS: a
                // ratio of 0.01 is -40 dB, and at -20 dBFS in it becomes -60 dBFS.
                return decibels(std::abs(r.out[0][0])) + level;
            }});
        }
    }

    // The stages' band gains and the bass split as the engine has them.
    auto single = [&](const std::string& label, double x, const std::string& xUnit, const std::string& yUnit,
                      std::function<double()> measure) {
        // A single number is stored as a curve of one point, so it passes through the same task
        // list and CSV code as the rest.
        Curve c;
        c.figure = "bands";
        c.label = label;
        c.xUnit = xUnit;
        c.yUnit = yUnit;
        c.x = {x};
        c.y = {0.0};
        c.drawn = false;
        curves.push_back(std::move(c));
        points.push_back({curves.size() - 1, 0, std::move(measure)});
    };
    single("bass low band gain", 60, "Hz", "dB", [] { return decibels(lowBandGain(presetSettings(0), 60)); });
    single("exciter band gain", 8000, "Hz", "dB", [] { return decibels(exciterBandGain(presetSettings(0), 8000)); });
    for (int rate : {44100, 96000})
        for (bool match : {false, true}) {
            // The label does not name the rate: the two rates share it and are told apart by x,
            // which holds the rate.
            single(std::string("bass split -3 dB") + (match ? " match rate" : ""), rate, "Hz rate", "Hz",
                   [rate, match] {
                       Settings s = presetSettings(0);
                       s.sampleRate = rate;
                       s.matchRate = match;
                       return bassSplitMinus3dB(s);
                   });
        }

    // Built only after the last point is queued, because each task keeps a reference into points,
    // and a later push_back could move them. Both vectors outlive the tasks, as runAll waits for
    // all of them.
    std::vector<Task> tasks;
    for (Point& p : points)
        tasks.push_back([&curves, &p] { curves[p.curve].y[p.index] = p.measure(); });
    runAll(tasks, options.threads);
    return curves;
}

// Writes one row per value, in curve order. Fields are not quoted, so figure names, labels and
// units must not contain commas, and a row has to fit in 255 characters.
std::string toCsv(const std::vector<Curve>& curves) {
    std::string out = "figure,curve,x,x_unit,y,y_unit\n";
    char line[256];
    for (const Curve& c : curves)
        for (size_t i = 0; i < c.x.size(); ++i) {
            // x keeps six significant digits, enough for 96000 to print in full; a level of minus
            // infinity prints as -inf.
            std::snprintf(line, sizeof line, "%s,%s,%.6g,%s,%.6f,%s\n", c.figure.c_str(), c.label.c_str(), c.x[i],
                          c.xUnit.c_str(), c.y[i], c.yUnit.c_str());
            out += line;
        }
    return out;
}

namespace {

// Gathers the drawn curves of one figure in the order they were measured. The axis labels come
// from the last match, so the curves of a panel need common units. A name that matches nothing
// gives a panel with no series, not an error.
Panel panelOf(const std::vector<Curve>& curves, const std::string& figure, const std::string& title) {
    Panel p;
    p.title = title;
    for (const Curve& c : curves)
        if (c.figure == figure && c.drawn) {
            p.xLabel = c.xUnit == "Hz" ? "frequency (Hz)" : "input level (dBFS)";
            p.yLabel = c.yUnit == "dB" ? "gain (dB)" : "output level (dBFS)";
            p.series.push_back({c.label, c.x, c.y, c.dashed, c.colour});
        }
    return p;
}

}  // namespace

// The first of each pair is the file name that the caller joins to its folder; the order here is
// the order of writing.
std::vector<std::pair<std::string, Figure>> toFigures(const std::vector<Curve>& curves) {
    std::vector<std::pair<std::string, Figure>> figures;

    Figure response{"Sonivex: response of the presets",
                    "sines at -30 dBFS through the engine, 44.1 kHz, 32-bit float; stereo: tone on the left only, "
                    "the widening's 9.9 ms copy makes the ripple",
                    {panelOf(curves, "response-mono", "mono"),
                     panelOf(curves, "response-stereo-left", "stereo, left channel")}};
    figures.emplace_back("response.svg", response);

    Figure harmonics{"Sonivex: harmonics at the default preset (classical)",
                     "level of the 2nd to 5th harmonic in the output of a mono sine, 44.1 kHz, 32-bit float",
                     {panelOf(curves, "harmonics-60Hz", "60 Hz tone (bass stage)"),
                      panelOf(curves, "harmonics-4kHz", "4 kHz tone (exciter)")}};
    // These panels run over input level rather than frequency, so the axis is linear and spans the
    // measured -40 to 0 dBFS. The other figures keep the panel's defaults.
    for (Panel& p : harmonics.panels) {
        p.logX = false;
        p.xMin = -40;
        p.xMax = 0;
        p.yMin = -140;
        p.yMax = 0;
        p.yStep = 20;
    }
    figures.emplace_back("harmonics.svg", harmonics);

    Figure widening{"Sonivex: stereo widening",
                    "L - R of the output for identical channels at -30 dBFS, default preset with each preset's "
                    "stereo value; at stereo 0 it is silent",
                    {panelOf(curves, "widening", "difference L - R")}};
    figures.emplace_back("widening.svg", widening);

    Figure rate{"Sonivex: rate tuning",
                "default preset, mono, sines at -30 dBFS; dashed: with --match-rate, the filters designed for "
                "the stream's rate",
                {panelOf(curves, "rate-tuning", "classical at 44.1 kHz and 96 kHz")}};
    figures.emplace_back("rate-tuning.svg", rate);
    return figures;
}

}  // namespace sonivex::plot

/*
 * Requests reach the same `Request` by two ways in: command-line words go straight to
 * `parseRequestWords`, while a received line is first checked and split by `parseRequestLine`,
 * which then hands its words on. Grammar and ranges are therefore decided in one place for both
 * ends. `formatRequest` goes the other way and writes the line for a filled request. Nothing is
 * kept between calls, and a request is meaningful only when its parser returned true.
 */
#include "desktop/control_protocol.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "desktop/own_presets.h"
#include "desktop/settings_file.h"
#include "desktop/text_number.h"
#include "engine/parameters.h"
#include "engine/presets.h"

namespace sonivex::desktop {
namespace {

// Takes just these three spellings of each word, so "oN" is refused; `on` keeps its old value
// then.
bool parseSwitch(std::string_view s, bool& on) {
    if (s == "on" || s == "ON" || s == "On") on = true;
    else if (s == "off" || s == "OFF" || s == "Off") on = false;
    else return false;
    return true;
}

bool parseValue(std::string_view s, float& out) {
    if (!parseWholeFloat(s, out)) return false;
    out += 0.0f;  // -0 is 0
    return true;
}

}  // namespace

// The reset comes first because the checks below rely on `parameter` and `preset` starting at -1
// to mean "none found". On failure `r` may be half filled, for instance with its verb set but no
// value.
bool parseRequestWords(const std::vector<std::string_view>& words, Request& r, std::string& error) {
    r = Request();
    if (words.empty()) {
        error = "no command";
        return false;
    }
    const std::string_view verb = words[0];
    const std::size_t n = words.size();
    auto wrongCount = [&](const char* usage) {
        error = std::string("usage: sonivex ") + usage;
        return false;
    };
    if (verb == "status" || verb == "remember" || verb == "show" || verb == "quit") {
        if (n != 1) return wrongCount(std::string(verb).c_str());
        r.verb = verb == "status" ? Verb::status : verb == "remember" ? Verb::remember : verb == "show" ? Verb::show : Verb::quit;
        return true;
    }
    if (verb == "set") {
        if (n != 3) return wrongCount("set bass|exciter|stereo|volume VALUE");
        r.verb = Verb::set;
        for (int i = 0; i < kParameterCount; ++i)
            if (words[1] == kParameters[i].symbol) r.parameter = i;
        // The renderer's older name for the stereo width.
        if (words[1] == "surround") r.parameter = kParameterStereo;
        if (r.parameter < 0) {
            // The echoed word is cut to 32 characters, so a long one can't swell the message.
            error = "no such control: " + std::string(words[1]).substr(0, 32) + " (bass, exciter, stereo or volume)";
            return false;
        }
        const Parameter& p = kParameters[r.parameter];
        // Both bounds are themselves allowed. With a range of 0 to 1, "1" passes and "-0.1" gets
        // the message naming the range.
        if (!parseValue(words[2], r.value) || r.value < p.minimum || r.value > p.maximum) {
            char range[64];
            std::snprintf(range, sizeof range, "%g to %g", static_cast<double>(p.minimum), static_cast<double>(p.maximum));
            error = std::string(p.symbol) + " takes a number from " + range;
            return false;
        }
        return true;
    }
    if (verb == "preset") {
        constexpr const char* usage = "preset classical|hiphop|jazz|rock|techno|NAME, preset save|delete NAME, preset list";
        if (n == 2 && words[1] == "list") {
            r.verb = Verb::presetList;
            return true;
        }
        // These forms need their third word. A bare "preset save" falls through to the name lookup
        // below and ends as "no such preset: save", since `ownPresetName` refuses the command's
        // own words.
        if (n == 3 && (words[1] == "save" || words[1] == "delete")) {
            r.verb = words[1] == "save" ? Verb::presetSave : Verb::presetDelete;
            r.name = std::string(words[2]);
            if (ownPresetName(r.name)) return true;
            error = "a preset's name is 1 to 32 letters, digits, _ or -, and not a built-in preset's";
            return false;
        }
        if (n != 2) return wrongCount(usage);
        r.verb = Verb::preset;
        // Built-in presets win. Any other well-formed name is accepted with `preset` left negative
        // and `name` filled: only its form is checked here, not whether such a preset exists.
        r.preset = findPreset(std::string(words[1]).c_str());
        if (r.preset < 0 && ownPresetName(words[1])) {
            r.name = std::string(words[1]);
            return true;
        }
        if (r.preset < 0) {
            error = "no such preset: " + std::string(words[1]).substr(0, 32) + " (classical, hiphop, jazz, rock or techno)";
            return false;
        }
        return true;
    }
    if (verb == "bypass" || verb == "limit") {
        r.verb = verb == "bypass" ? Verb::bypass : Verb::limit;
        // The count is tested first, so `words[1]` is not touched when it isn't there.
        if (n != 2 || !parseSwitch(words[1], r.on)) return wrongCount(verb == "bypass" ? "bypass on|off" : "limit on|off");
        return true;
    }
    error = "unknown command: " + std::string(verb).substr(0, 32) + " (see sonivex --help)";
    return false;
}

bool parseRequestLine(std::string_view line, Request& r, std::string& error) {
    // The added 1 stands for the newline already taken off: 255 characters pass, 256 do not.
    if (line.size() + 1 > kRequestMax) {
        error = "request too long";
        return false;
    }
    // Tabs and other control characters fail the first test. Bytes from 0x80 up fail one or the
    // other, depending on whether `char` is signed.
    for (char c : line)
        if (c < 0x20 || c > 0x7e) {
            error = "request not plain text";
            return false;
        }
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t space = line.find(' ', at);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        // A space where a word should start means a leading or doubled space. An empty line never
        // enters the loop and is refused later as "no command".
        if (end == at) {
            error = "request not in words";
            return false;
        }
        // No request has more than three words. A fourth is let through to get its usage message;
        // a fifth stops here, which bounds the vector.
        if (words.size() == 4) {
            error = "request too long";
            return false;
        }
        words.push_back(line.substr(at, end - at));
        at = end == line.size() ? end : end + 1;
        // A trailing space would otherwise go unnoticed, as the loop simply ends. In "quit " the
        // space is at 4, so `at` becomes 5, the line's length. A last word with no space after it
        // also ends there, but with `space` at npos.
        if (at == line.size() && space != std::string_view::npos) {
            error = "request not in words";
            return false;
        }
    }
    return parseRequestWords(words, r, error);
}

// For `set`, `parameter` must be a valid index, as a successful parse leaves it; it is used here
// unchecked.
std::string formatRequest(const Request& r) {
    switch (r.verb) {
        case Verb::status: return "status";
        case Verb::remember: return "remember";
        case Verb::show: return "show";
        case Verb::quit: return "quit";
        case Verb::set:
            return std::string("set ") + kParameters[r.parameter].symbol + " " + shortestText(r.value);
        case Verb::preset: return std::string("preset ") + (r.preset >= 0 ? kPresetNames[r.preset] : r.name.c_str());
        case Verb::presetSave: return "preset save " + r.name;
        case Verb::presetDelete: return "preset delete " + r.name;
        case Verb::presetList: return "preset list";
        case Verb::bypass: return std::string("bypass ") + (r.on ? "on" : "off");
        case Verb::limit: return std::string("limit ") + (r.on ? "on" : "off");
    }
    // Reached only by a value outside the enum, since the switch returns for every verb.
    return "status";
}

}  // namespace sonivex::desktop

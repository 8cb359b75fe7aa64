// The messages between `sonivex COMMAND` and the running program: one line
// of printable ASCII words each way in, a few lines back. Both ends check
// every message against the same rules, and nothing in one is ever used as
// a path or passed to a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sonivex::desktop {

inline constexpr std::size_t kRequestMax = 256;   // bytes, newline included
inline constexpr std::size_t kReplyMax = 8192;

enum class Verb { status, set, preset, presetSave, presetDelete, presetList, bypass, limit, remember, show, quit };

struct Request {
    Verb verb = Verb::status;
    int parameter = -1;  // set
    float value = 0.0f;  // set
    int preset = -1;     // preset: a built-in one, or -1 with `name`
    std::string name;    // preset (one's own), presetSave, presetDelete
    bool on = false;     // bypass, limit
};

// From the command line's words (without the program's name); false with
// `error` for anything that is not a request.
bool parseRequestWords(const std::vector<std::string_view>& words, Request& request, std::string& error);
// From one received line (without its newline).
bool parseRequestLine(std::string_view line, Request& request, std::string& error);
// The line that parseRequestLine reads back as `request`.
std::string formatRequest(const Request& request);

}  // namespace sonivex::desktop

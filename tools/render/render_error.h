// Every failure the renderer reports: one line for the user, then a non-zero exit.
#pragma once

#include <stdexcept>
#include <string>

namespace sonivex::render {

class RenderError : public std::runtime_error {
public:
    explicit RenderError(const std::string& message) : std::runtime_error(message) {}
};

// libsndfile's texts sometimes end in a full stop or span lines; the user gets one line.
std::string oneLine(std::string text);

// A file name as messages show it: 'name'.
inline std::string quoteName(const std::string& name) { return "'" + name + "'"; }

}  // namespace sonivex::render

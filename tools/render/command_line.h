// The renderer's command line beyond what CLI11 checks by itself: values
// that are empty or blank, misspelt options, and the manual page written
// from the same texts as --help.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace sonivex::render {

// What is wrong with the options in argv before CLI11 sees them, or "" when
// nothing is: a long option that does not exist (with the nearest one that
// does), or an option given an empty or blank value, whichever way it is
// written (--bits '', --bits ' ', --bits=). Without this, an empty value
// reaches the program as if it were a valid one, and "--bits=" takes the
// next argument, so the message names the input file instead.
std::string commandLineFault(const CLI::App& app, int argc, const char* const* argv);

// The long option nearest to a misspelt one, or "" when none is near.
std::string nearestOption(const CLI::App& app, const std::string& given);

// A part of the text --help prints after the options, and the section of
// the manual page it becomes. Lines that start with two spaces are kept as
// they are (tables, examples); the others are running text.
struct HelpSection {
    std::string manTitle;
    std::string text;
};

std::string helpFooter(const std::vector<HelpSection>& sections);

// The manual page (man(7) roff) of the program: its description, its
// arguments and options with their --help texts, and the footer's sections.
std::string manPage(const CLI::App& app, const std::string& summary, const std::string& version,
                    const std::vector<HelpSection>& sections);

}  // namespace sonivex::render

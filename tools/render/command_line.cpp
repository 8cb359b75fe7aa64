/*
 * Works on both sides of CLI11's parsing. Before it, commandLineFault walks the raw arguments and
 * returns a message for the first bad long option, asking nearestOption for a suggestion. For
 * documentation, helpFooter and manPage turn the same sections into plain text and roff. The app
 * is only read, so its options must be registered before these calls.
 */
#include "tools/render/command_line.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace sonivex::render {
namespace {

// Empty text counts as blank, since all_of holds for an empty range. The unsigned char parameter
// matters because isspace is undefined for negative values.
bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Levenshtein distance: edits from one name to the other.
size_t distance(const std::string& a, const std::string& b) {
    // One row of the edit table is enough: after round i, row[j] is the distance from the first i
    // characters of a to the first j of b.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old value has to be saved before it is overwritten, as it is the diagonal
            // neighbour of the next column.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The name comes without its dashes, and must match exactly. The returned pointer belongs to the
// app.
const CLI::Option* longOption(const CLI::App& app, const std::string& name) {
    for (const CLI::Option* opt : app.get_options())
        for (const std::string& l : opt->get_lnames())
            if (name == l) return opt;
    return nullptr;
}

std::string shown(const std::string& value) { return "'" + value + "'"; }

// The options as --help lists them: "--bass, --surround" and the value's name.
std::string optionNames(const CLI::Option& opt) {
    std::string names;
    for (const std::string& s : opt.get_snames()) names += (names.empty() ? "-" : ",-") + s;
    for (const std::string& l : opt.get_lnames()) names += (names.empty() ? "--" : ",--") + l;
    return names;
}

// Text for roff: backslashes and hyphens as roff wants them, and no line
// that roff would take for a request.
std::string roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // The zero-width \& keeps a leading dot or quote as text: ".5" becomes "\&.5". Only the first
    // character is checked, so the text must be a single line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// Joins the lines, so that roff's check of the first character covers the whole text.
std::string oneParagraph(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

// The given name must include its two dashes: the allowance below subtracts 2 from an unsigned
// size. Candidates get the dashes too, so these add nothing to the distance.
std::string nearestOption(const CLI::App& app, const std::string& given) {
    std::string best;
    size_t bestDistance = 0;
    for (const CLI::Option* opt : app.get_options())
        for (const std::string& l : opt->get_lnames()) {
            const std::string name = "--" + l;
            const size_t d = distance(given, name);
            // The strict comparison keeps the option registered first when two are equally near.
            if (best.empty() || d < bestDistance) {
                best = name;
                bestDistance = d;
            }
        }
    // Near: a slip of a key or two, not a different word.
    const size_t allowed = std::max<size_t>(2, (given.size() - 2) / 3);
    // "--surond" has 8 characters, so max(2, 6 / 3) allows 2 edits, which reaches "--surround". A
    // name of 12 letters is allowed 4.
    return !best.empty() && bestDistance <= allowed ? best : std::string();
}

std::string commandLineFault(const CLI::App& app, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;  // what follows are file names
        // Short options and positional arguments are passed over, and so are their values.
        if (arg.rfind("--", 0) != 0) continue;
        const size_t equals = arg.find('=');
        // Without an '=' the position is npos, and substr takes the whole argument.
        const std::string name = arg.substr(0, equals);
        const CLI::Option* opt = longOption(app, name.substr(2));
        if (opt == nullptr) {
            const std::string near = nearestOption(app, name);
            return "unknown option " + name + (near.empty() ? "" : "; did you mean " + near + "?");
        }
        const bool takesValue = opt->get_expected_max() != 0;
        if (!takesValue) continue;  // a flag's "=true" is CLI11's to judge
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            // Moving i on keeps the value from being examined as an option in the next round.
            value = argv[++i];
        } else {
            continue;  // CLI11 says that it needs one
        }
        if (blank(value))
            return name + " was given " + (value.empty() ? "an empty value" : "a blank value " + shown(value)) +
                   "; it takes " + opt->get_type_name();
    }
    return "";
}

std::string helpFooter(const std::vector<HelpSection>& sections) {
    std::string text;
    for (const HelpSection& s : sections) text += "\n" + s.text;
    return text;
}

std::string manPage(const CLI::App& app, const std::string& summary, const std::string& version,
                    const std::vector<HelpSection>& sections) {
    std::ostringstream out;
    std::string name = app.get_name();
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    out << ".\\\" Written by " << name << " --help-man from the texts of --help.\n";
    out << ".TH " << upper << " 1 \"\" \"" << roff(version) << "\" \"User Commands\"\n";
    out << ".SH NAME\n" << roff(name) << " \\- " << roff(summary) << "\n";
    out << ".SH SYNOPSIS\n.B " << roff(name) << "\n.RI [ OPTIONS ]";
    // An option with a dashed name is nonpositional, so this test sends each one to either
    // ARGUMENTS or OPTIONS, not both.
    for (const CLI::Option* opt : app.get_options())
        if (!opt->nonpositional()) out << "\n.I " << roff(opt->get_name());
    out << "\n.SH DESCRIPTION\n" << roff(oneParagraph(app.get_description())) << "\n";

    out << ".SH ARGUMENTS\n";
    for (const CLI::Option* opt : app.get_options())
        if (!opt->nonpositional())
            out << ".TP\n.I " << roff(opt->get_name()) << "\n" << roff(oneParagraph(opt->get_description())) << "\n";
    out << ".SH OPTIONS\n";
    for (const CLI::Option* opt : app.get_options()) {
        if (!opt->nonpositional()) continue;
        out << ".TP\n.B " << roff(optionNames(*opt));
        if (opt->get_expected_max() != 0) out << " \\fI" << roff(opt->get_type_name()) << "\\fR";
        out << "\n" << roff(oneParagraph(opt->get_description())) << "\n";
    }

    for (const HelpSection& s : sections) {
        out << ".SH " << roff(s.manTitle) << "\n";
        std::istringstream lines(s.text);
        std::string line;
        bool literal = false;
        while (std::getline(lines, line)) {
            // Indented lines form a no-fill block. The requests that open or close it are written
            // only when the kind of line changes, and an empty line counts as running text, so it
            // ends the block.
            const bool kept = line.rfind("  ", 0) == 0;
            if (kept != literal) {
                out << (kept ? ".PP\n.nf\n.RS 2\n" : ".RE\n.fi\n.PP\n");
                literal = kept;
            }
            // The two leading spaces are dropped because .RS 2 already indents the block.
            if (line.empty())
                out << ".PP\n";
            else
                out << roff(kept ? line.substr(2) : line) << "\n";
        }
        // A section that ends in an indented line must close its block here, or the next section
        // would inherit no-fill mode.
        if (literal) out << ".RE\n.fi\n";
    }
    return out.str();
}

}  // namespace sonivex::render

// sonivex-lv2-ttl: writes the bundle's Turtle (manifest.ttl, sonivex.ttl,
// presets.ttl) from the parameter table, the presets and the port layout,
// so that names, ranges, defaults and preset values are the ones the engine
// and the other front ends use, with nothing typed twice.
//
// Usage: sonivex-lv2-ttl BUNDLE_DIR BINARY_NAME VERSION [UI_BINARY_NAME]
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "engine/parameters.h"
#include "engine/presets.h"
#include "lv2/ports.h"

namespace {

using namespace sonivex;
using namespace sonivex::lv2;

// Builds three Turtle documents as whole strings and writes each to the bundle. The manifest
// describes the UI and announces the plug-ins and presets, with links to the two larger files,
// where plugins and presets fill in the details under the same subjects. Those subjects have to be
// spelled alike in every file, so they come from the variant table and from presetId. Port numbers
// come from PortLayout, which the plug-in's connectPort also uses, so the text and the binary
// agree on them. This prefix block opens all three files, since a Turtle prefix holds only within
// its own file.
const char* const kPrefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n";

// "sonivex:" followed by a variant's fragment expands to the base URI, "#" and the fragment, which
// is the very string Descriptors builds for the binary. Change one without the other and hosts no
// longer find the plug-in they read about. Presets have a namespace of their own, so their names
// cannot collide with those of plug-ins or port groups.
std::string pluginPrefixes() {
    return std::string("@prefix sonivex: <") + kPluginBaseUri + "#> .\n" +
           "@prefix spset:   <" + kPluginBaseUri + "/presets#> .\n";
}

// The shortest text that reads back as the very same float, written as a
// Turtle decimal or double (never a bare integer, so every value has one type).
std::string number(float v) {
    // 32 characters are more than the shortest form of any float takes, so the result's error code
    // is not looked at. to_chars ignores the locale, so the decimal sign is a point on every
    // system.
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    std::string s(text, r.ptr);
    // 0.5 gives "0.5" and stays as it is; 1 gives "1" and becomes "1.0"; 1e10 gives "1e+10", which
    // the "e" already marks as a double. Values have to be finite, as Turtle has no bare form for
    // the others.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// The fragment is part of the id because a preset applies to one plug-in: the same preset name
// yields a separate subject for each variant. The name goes in unescaped, so it may hold only
// characters that Turtle allows in a prefixed name, which rules out spaces.
std::string presetId(const Variant& v, int preset) {
    return std::string("spset:") + v.fragment + "-" + kPresetNames[preset];
}

// Hosts read the manifest of every bundle when they scan, so it holds just enough to list the
// plug-ins and presets. The UI is the exception: its whole description is here. The symbols "clip"
// and "notify" below must match those that plugins gives the ports, or the panel is not told of
// their changes.
std::string manifest(const std::string& binary, const std::string& uiBinary) {
    std::ostringstream t;
    t << kPrefixes << pluginPrefixes() << "\n";
    // One panel for both plug-ins; the ports it reads and writes have the
    // same symbols in each.
    t << "<" << kUiUri << ">\n"
      << "\ta ui:X11UI ;\n"
      << "\tui:binary <" << uiBinary << "> ;\n"
      << "\tlv2:requiredFeature urid:map, ui:idleInterface ;\n"
      // ui:resize is no longer a feature a UI declares; the panel still
      // tells a host that passes it the size it wants.
      << "\tlv2:optionalFeature ui:parent, ui:noUserResize ;\n"
      << "\tlv2:extensionData ui:idleInterface ;\n"
      // The host's scale factor, at instantiate and whenever it changes.
      << "\tlv2:optionalFeature <http://lv2plug.in/ns/ext/options#options> ;\n"
      << "\tlv2:extensionData <http://lv2plug.in/ns/ext/options#interface> ;\n"
      << "\t<http://lv2plug.in/ns/ext/options#supportedOption> ui:scaleFactor ;\n"
      << "\tui:portNotification [\n"
      << "\t\tlv2:symbol \"clip\" ;\n"
      << "\t\tui:protocol ui:floatProtocol\n"
      << "\t] , [\n"
      << "\t\tlv2:symbol \"notify\" ;\n"
      << "\t\tui:notifyType atom:Object ;\n"
      << "\t\tui:protocol atom:eventTransfer\n"
      << "\t] .\n\n";
    // The same subject appears again in sonivex.ttl. Turtle statements about one subject add up,
    // so this entry and the full one describe a single plug-in.
    for (const Variant& v : kVariants)
        t << "sonivex:" << v.fragment << "\n"
          << "\ta lv2:Plugin ;\n"
          << "\tlv2:binary <" << binary << "> ;\n"
          << "\tui:ui <" << kUiUri << "> ;\n"
          << "\trdfs:seeAlso <sonivex.ttl> .\n\n";
    // Announces every preset for every variant, the same two loops as in presets, so that each id
    // listed here has its body there.
    for (const Variant& v : kVariants)
        for (int p = 0; p < kPresetCount; ++p)
            t << presetId(v, p) << "\n"
              << "\ta pset:Preset ;\n"
              << "\tlv2:appliesTo sonivex:" << v.fragment << " ;\n"
              << "\trdfs:seeAlso <presets.ttl> .\n\n";
    return t.str();
}

// Who makes the plug-ins and under which terms, said once for both: the
// home page belongs to the project (a plug-in of its own would claim it
// twice, and doap:homepage names one subject only), and the maintainer is
// the person hosts show as the maker and write to.
const char* const kProjectUri = kPluginBaseUri;
// The fragment keeps the person a separate subject from the home page, which has the same address
// without it.
const char* const kMaintainerUri = "http://www.kestrow-systems.example/#sonivex-maintainer";
const char* const kLicenseUri = "http://www.kestrow-systems.example/sonivex/license";

// These two subjects are complete statements, each closed with a full stop, so plugins can place
// them ahead of its own. The plug-ins then only link to them by URI. The project's URI is the
// plug-in base without the "#", so it is not the subject of either plug-in.
std::string project() {
    std::ostringstream t;
    t << "<" << kMaintainerUri << ">\n"
      << "\ta foaf:Person ;\n"
      << "\tfoaf:name \"Kestrow Systems\" ;\n"
      << "\tfoaf:mbox <mailto:sonivex@kestrow-systems.example> ;\n"
      << "\tfoaf:homepage <http://www.kestrow-systems.example/> .\n\n"
      << "<" << kProjectUri << ">\n"
      << "\ta doap:Project ;\n"
      << "\tdoap:name \"Sonivex\" ;\n"
      << "\tdoap:shortdesc \"Sound enhancer: shaped bass, an exciter on the highs and a stereo widener\" ;\n"
      << "\tdoap:homepage <http://www.kestrow-systems.example/> ;\n"
      << "\tdoap:license <" << kLicenseUri << "> ;\n"
      << "\tdoap:maintainer <" << kMaintainerUri << "> .\n\n";
    return t.str();
}

// What each port is for, in the words of the panel's help; a port without a
// line here goes without a comment.
const char* portComment(const std::string& symbol) {
    // The keys are port symbols exactly as they are written to the file, with audio symbols
    // already carrying their channel suffix. The texts land between double quotes without
    // escaping, so they must not contain a double quote or a backslash. The clip and limit ports
    // have no entry because plugins writes their comments itself.
    static const std::pair<const char*, const char*> kComments[] = {
        {"in", "The signal to enhance"},
        {"out", "The enhanced signal, 1024 frames later"},
        {"in_l", "Left channel of the signal to enhance"},
        {"in_r", "Right channel of the signal to enhance"},
        {"out_l", "Left channel of the enhanced signal, 1024 frames later"},
        {"out_r", "Right channel of the enhanced signal, 1024 frames later"},
        {"enabled", "Off fades over 10 ms to the input, delayed as the effect is; the effect runs on behind it"},
        {"bass", "Drive of the band below 150 Hz into a curve that adds warm harmonics"},
        {"exciter", "Drive of the band above 2500 Hz into a curve that adds sparkle"},
        {"stereo", "Width: a delayed, high-passed copy of the mid signal added to the left and taken from the right"},
        {"volume", "Output level, unity in the middle"},
        {"latency", "The delay of the whole chain, the same whether the effect is on or off"},
        {"control", "The panel's skin choice, as patch:Set and patch:Get of the skin"},
        {"notify", "The plug-in's answers to the panel: the skin kept in the session"},
    };
    for (const auto& [s, c] : kComments)
        if (symbol == s) return c;
    return nullptr;
}

// Writes a whole line or nothing. It ends in a semicolon like the other lines of a port block;
// Turtle accepts one right before the closing bracket, so a block may end after any line.
void comment(std::ostringstream& t, const std::string& symbol) {
    if (const char* c = portComment(symbol)) t << "\t\trdfs:comment \"" << c << "\" ;\n";
}

// The caller has already opened the first port block. Each pass fills the open block, closes it
// and opens the next, so on return an empty block waits for the caller to fill. With two channels
// the order is left in, right in, left out, right out.
void audioPorts(std::ostringstream& t, const Variant& v, const PortLayout& l) {
    // The first index of these tables is the channel count less one: mono reads row 0, stereo row
    // 1. The empty second cell of a mono row is never reached, because c stays below the channel
    // count. A variant with more than two channels would need larger tables.
    const char* const designations[2][2] = {{"pg:center", ""}, {"pg:left", "pg:right"}};
    const char* const suffix[2][2] = {{"", ""}, {"_l", "_r"}};
    const char* const label[2][2] = {{"", ""}, {" L", " R"}};
    const int ch = v.channels;
    for (int dir = 0; dir < 2; ++dir)
        for (int c = 0; c < ch; ++c) {
            const bool input = dir == 0;
            t << "\t\ta lv2:AudioPort, " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
              << "\t\tlv2:index " << (input ? l.audioIn(c) : l.audioOut(c)) << " ;\n"
              << "\t\tlv2:symbol \"" << (input ? "in" : "out") << suffix[ch - 1][c] << "\" ;\n"
              << "\t\tlv2:name \"" << (input ? "Input" : "Output") << label[ch - 1][c] << "\" ;\n";
            // Puts the symbol together just as the line above did, for example "in" and "_l" to
            // "in_l", so that the lookup finds its entry.
            comment(t, std::string(input ? "in" : "out") + suffix[ch - 1][c]);
            t
              << "\t\tpg:group sonivex:" << v.fragment << (input ? "_in" : "_out") << " ;\n"
              << "\t\tlv2:designation " << designations[ch - 1][c] << " ;\n"
              << "\t] , [\n";
        }
}

// The version given on the command line goes only into doap:revision. The lv2:minorVersion and
// lv2:microVersion further down are fixed text, and hosts compare those to choose between
// installed copies, so they have to be raised by hand when the ports change.
std::string plugins(const std::string& version) {
    std::ostringstream t;
    t << kPrefixes << pluginPrefixes() << "\n"
      << project()
      << "<" << kSkinPropertyUri << ">\n"
      << "\ta lv2:Parameter ;\n"
      << "\trdfs:label \"Skin\" ;\n"
      << "\trdfs:comment \"The panel's skin file, kept with the session\" ;\n"
      << "\trdfs:range atom:Path .\n\n";

    // Port groups are subjects in their own right. The names ending in "_in" and "_out" must stay
    // the same as those audioPorts writes for pg:group and those the plug-in gives as its main
    // input and output.
    for (const Variant& v : kVariants) {
        const char* group = v.channels == 2 ? "pg:StereoGroup" : "pg:MonoGroup";
        t << "sonivex:" << v.fragment << "_in\n"
          << "\ta " << group << ", pg:InputGroup ;\n"
          << "\tlv2:symbol \"" << v.fragment << "_in\" ;\n"
          << "\trdfs:label \"" << (v.channels == 2 ? "Stereo" : "Mono") << " Input\" .\n\n"
          << "sonivex:" << v.fragment << "_out\n"
          << "\ta " << group << ", pg:OutputGroup ;\n"
          << "\tlv2:symbol \"" << v.fragment << "_out\" ;\n"
          << "\trdfs:label \"" << (v.channels == 2 ? "Stereo" : "Mono") << " Output\" .\n\n";
    }

    // Each plug-in is one long statement whose port list is a chain of bracketed blocks. The order
    // of the blocks is free, since each states its own index: the limit port is written last,
    // whatever number the layout gives it.
    for (const Variant& v : kVariants) {
        const PortLayout l{v.channels};
        t << "sonivex:" << v.fragment << "\n"
          << "\ta lv2:Plugin, lv2:EQPlugin, doap:Project ;\n"
          << "\tdoap:name \"" << v.name << "\" ;\n"
          << "\tdoap:shortdesc \"Sound enhancer: shaped bass, an exciter on the highs"
          << (v.channels == 2 ? " and a stereo widener" : "") << "\" ;\n"
          << "\trdfs:comment \"The Sonivex sound enhancer for " << (v.channels == 2 ? "stereo" : "mono")
          << " tracks: shaped bass, an exciter on the highs"
          << (v.channels == 2 ? " and a stereo widener" : "") << ", 1024 frames of latency\" ;\n"
          << "\tlv2:project <" << kProjectUri << "> ;\n"
          << "\tdoap:license <" << kLicenseUri << "> ;\n"
          << "\tdoap:maintainer <" << kMaintainerUri << "> ;\n"
          << "\tdoap:release [ doap:revision \"" << version << "\" ] ;\n"
          // LV2 counts a plug-in with an odd minor version as unstable; this is
          // the second stable interface of these ports (the limit port added).
          << "\tlv2:minorVersion 4 ;\n"
          << "\tlv2:microVersion 0 ;\n"
          << "\tlv2:optionalFeature lv2:hardRTCapable, urid:map, state:mapPath, state:freePath ;\n"
          << "\tlv2:extensionData state:interface ;\n"
          << "\tpatch:writable <" << kSkinPropertyUri << "> ;\n"
          << "\tpg:mainInput sonivex:" << v.fragment << "_in ;\n"
          << "\tpg:mainOutput sonivex:" << v.fragment << "_out ;\n"
          << "\tlv2:port [\n";
        audioPorts(t, v, l);
        // No separator comes first here, because audioPorts left a block open.
        t << "\t\ta lv2:ControlPort, lv2:InputPort ;\n"
          << "\t\tlv2:index " << l.enabled() << " ;\n"
          << "\t\tlv2:symbol \"enabled\" ;\n"
          << "\t\tlv2:name \"Enabled\" ;\n";
        comment(t, "enabled");
        t
          << "\t\tlv2:designation lv2:enabled ;\n"
          << "\t\tlv2:portProperty lv2:toggled, lv2:integer ;\n"
          << "\t\tlv2:default 1 ;\n"
          << "\t\tlv2:minimum 0 ;\n"
          << "\t\tlv2:maximum 1 ;\n";
        for (int i = 0; i < kParameterCount; ++i) {
            // A negative index means that this variant has no port for the parameter;
            // applyControls skips it by the same test. As the separator is written at the start of
            // a block, skipping leaves no empty one behind.
            if (l.parameter(i) < 0) continue;
            const Parameter& p = kParameters[i];
            t << "\t] , [\n"
              << "\t\ta lv2:ControlPort, lv2:InputPort ;\n"
              << "\t\tlv2:index " << l.parameter(i) << " ;\n"
              << "\t\tlv2:symbol \"" << p.symbol << "\" ;\n"
              << "\t\tlv2:name \"" << p.name << "\" ;\n";
            comment(t, p.symbol);
            // These come from the table that portValue clamps with, so a host is offered the range
            // the engine accepts, and an unconnected port falls back on the default shown here.
            t
              << "\t\tlv2:default " << number(p.defaultValue) << " ;\n"
              << "\t\tlv2:minimum " << number(p.minimum) << " ;\n"
              << "\t\tlv2:maximum " << number(p.maximum) << " ;\n";
        }
        // This block and the ones after it are the same for every variant apart from their
        // indices. Outputs carry no default, because run writes them in each call.
        t << "\t] , [\n"
          << "\t\ta lv2:ControlPort, lv2:OutputPort ;\n"
          << "\t\tlv2:index " << l.latency() << " ;\n"
          << "\t\tlv2:symbol \"latency\" ;\n"
          << "\t\tlv2:name \"Latency\" ;\n";
        comment(t, "latency");
        t
          << "\t\tlv2:portProperty lv2:reportsLatency, lv2:integer ;\n"
          << "\t\tunits:unit units:frame ;\n"
          << "\t\tlv2:minimum 0 ;\n"
          << "\t\tlv2:maximum " << kMaxLatencyFrames << " ;\n"
          << "\t] , [\n"
          << "\t\ta lv2:ControlPort, lv2:OutputPort ;\n"
          << "\t\tlv2:index " << l.clip() << " ;\n"
          << "\t\tlv2:symbol \"clip\" ;\n"
          << "\t\tlv2:name \"Clip\" ;\n"
          << "\t\trdfs:comment \"Lit after repeated overloads of the output, held for a moment\" ;\n"
          << "\t\tlv2:portProperty lv2:toggled ;\n"
          << "\t\tlv2:minimum 0 ;\n"
          << "\t\tlv2:maximum 1 ;\n"
          << "\t] , [\n"
          << "\t\ta lv2:InputPort, atom:AtomPort ;\n"
          << "\t\tlv2:index " << l.control() << " ;\n"
          << "\t\tlv2:symbol \"control\" ;\n"
          << "\t\tlv2:name \"Control\" ;\n";
        comment(t, "control");
        // The connection can be optional because exchangeMessages checks both message ports for
        // null.
        t
          << "\t\tatom:bufferType atom:Sequence ;\n"
          << "\t\tatom:supports patch:Message ;\n"
          << "\t\tlv2:designation lv2:control ;\n"
          << "\t\tlv2:portProperty lv2:connectionOptional ;\n"
          << "\t] , [\n"
          << "\t\ta lv2:OutputPort, atom:AtomPort ;\n"
          << "\t\tlv2:index " << l.notify() << " ;\n"
          << "\t\tlv2:symbol \"notify\" ;\n"
          << "\t\tlv2:name \"Notify\" ;\n";
        comment(t, "notify");
        // The minimum size follows the path capacity: in one run the plug-in may answer with a
        // skin path of up to kSkinPathCapacity - 1 characters and then the panel size. An event
        // that does not fit is dropped whole by forgeWholeEvent, so too small a value here would
        // leave the panel without its answer. The sum is worked out before it is streamed; a
        // capacity of 1024, say, would print 2304.
        t
          << "\t\tatom:bufferType atom:Sequence ;\n"
          << "\t\tatom:supports patch:Message ;\n"
          << "\t\tlv2:designation lv2:control ;\n"
          << "\t\trsz:minimumSize " << 2 * kSkinPathCapacity + 256 << " ;\n"
          << "\t\tlv2:portProperty lv2:connectionOptional ;\n"
          << "\t] , [\n"
          << "\t\ta lv2:ControlPort, lv2:InputPort ;\n"
          << "\t\tlv2:index " << l.limit() << " ;\n"
          << "\t\tlv2:symbol \"limit\" ;\n"
          << "\t\tlv2:name \"Keep it clean\" ;\n"
          << "\t\trdfs:comment \"Output limiter: no sample above -0.3 dBFS, at the cost of a little more latency\" ;\n"
          << "\t\tlv2:portProperty lv2:toggled, lv2:integer ;\n"
          << "\t\tlv2:default 0 ;\n"
          << "\t\tlv2:minimum 0 ;\n"
          << "\t\tlv2:maximum 1 ;\n"
          << "\t] .\n\n";
    }
    return t.str();
}

// A preset names its ports by symbol, so renaming a parameter's symbol also breaks presets that
// users saved. Only parameters are listed: a preset says nothing about the enabled and limit
// ports.
std::string presets() {
    std::ostringstream t;
    t << kPrefixes << pluginPrefixes() << "\n";
    for (const Variant& v : kVariants) {
        const PortLayout l{v.channels};
        for (int p = 0; p < kPresetCount; ++p) {
            t << presetId(v, p) << "\n"
              << "\ta pset:Preset ;\n"
              << "\tlv2:appliesTo sonivex:" << v.fragment << " ;\n"
              << "\trdfs:label \"" << kPresetNames[p] << "\" ;\n"
              << "\tlv2:port [\n";
            // Tracks whether a block has been written yet. Testing i for zero would not do, since
            // the first parameter may have no port in this variant.
            bool first = true;
            for (int i = 0; i < kParameterCount; ++i) {
                if (l.parameter(i) < 0) continue;
                if (!first) t << "\t] , [\n";
                first = false;
                // The column is the parameter's index, not its port number, so the columns of
                // kPresets must keep the order of kParameters.
                t << "\t\tlv2:symbol \"" << kParameters[i].symbol << "\" ;\n"
                  << "\t\tpset:value " << number(kPresets[p][i]) << " ;\n";
            }
            t << "\t] .\n\n";
        }
    }
    return t.str();
}

// Replaces any older file. Binary mode keeps the line ends as plain newlines on every system, so
// the same input gives the same bytes.
bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, and a full disk may show only then, so the stream is tested
    // after this and not before.
    out.close();
    if (!out) std::fprintf(stderr, "sonivex-lv2-ttl: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

// Exits with 2 for a wrong number of arguments, 1 when a file could not be written and 0 when all
// three were. argc counts the program's name too, so 4 means three arguments.
int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: sonivex-lv2-ttl BUNDLE_DIR BINARY_NAME VERSION [UI_BINARY_NAME]\n");
        return 2;
    }
    const std::string dir = argv[1];
    // The ".so" is added to the default name only. A name from the command line, like BINARY_NAME,
    // is used as given and must bring its own extension.
    const std::string uiBinary = argc == 5 ? argv[4] : std::string(kUiBinaryName) + ".so";
    // Stops at the first file that fails: later ones are neither built nor written, while those
    // already written stay in the directory. The directory has to exist, as opening a file does
    // not create it.
    const bool ok = writeFile(dir + "/manifest.ttl", manifest(argv[2], uiBinary)) &&
                    writeFile(dir + "/sonivex.ttl", plugins(argv[3])) &&
                    writeFile(dir + "/presets.ttl", presets());
    return ok ? 0 : 1;
}

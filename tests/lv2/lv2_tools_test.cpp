// The bundle as the stock lilv tools and serdi see it, and the manual
// page's preset table against the preset table itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "engine/parameters.h"
#include "engine/presets.h"
#include "tests/lv2/lv2_host.h"
#include "tests/common/tool_test_util.h"

namespace sonivex::lv2test {
namespace {

namespace fs = std::filesystem;

// Points lilv's plug-in search at the test bundle, then runs the program. The variable is set in
// the test process itself, replaces a value that was already there and stays set after the call.
tooltest::RunResult runTool(const std::string& program, const std::vector<std::string>& args) {
    setenv("LV2_PATH", SONIVEX_LV2_PATH, 1);
    return tooltest::run(program, args);
}

TEST(Lv2Tools, ListFindsBothPlugins) {
    const auto r = runTool(SONIVEX_LV2LS, {});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The whole output is compared, so a third plug-in on the path, a missing one or another order
    // fails, not only an absent name.
    EXPECT_EQ(r.out, kMonoUri + "\n" + kStereoUri + "\n");
    EXPECT_EQ(r.err, "");
}

// One plug-in's expected port list. latencyPort counts from zero and has to agree with the place
// of "latency" in symbols: in the stereo list nine symbols come before it, so it is 9; in the mono
// list six do. Adding a port ahead of it moves both.
struct InfoCase {
    std::string uri;
    std::vector<std::string> symbols;  // in port order
    int latencyPort;
};
// GoogleTest finds this by argument-dependent lookup and prints the URI in failure messages.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.uri; }

class Lv2Info : public ::testing::TestWithParam<InfoCase> {};

TEST_P(Lv2Info, ShowsPortsLatencyAndTheFivePresets) {
    const InfoCase& c = GetParam();
    const auto r = runTool(SONIVEX_LV2INFO, {c.uri});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Has latency:       yes, reported by port " + std::to_string(c.latencyPort)),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("http://lv2plug.in/ns/lv2core#hardRTCapable"), std::string::npos);
    EXPECT_NE(r.out.find("Author:            Kestrow Systems"), std::string::npos);

    std::vector<std::string> symbols;
    const std::regex symbol(R"(Symbol:\s+(\S+))");
    // Collects the symbols in the order lv2info prints them, so the comparison below also checks
    // the port order. The iterator refers to r.out, which must outlive the loop.
    for (std::sregex_iterator i(r.out.begin(), r.out.end(), symbol), end; i != end; ++i)
        symbols.push_back((*i)[1]);
    EXPECT_EQ(symbols, c.symbols);

    // Only the text between the two headings is searched, so a preset name elsewhere in the output
    // does not count. If "Presets:" is absent, substr throws and the test fails.
    const auto presets = r.out.substr(r.out.find("Presets:"), r.out.find("Port 0:") - r.out.find("Presets:"));
    // The newline right after the name makes it fill the rest of its line; a longer name that
    // merely begins the same way does not match.
    for (const char* name : kPresetNames)
        EXPECT_TRUE(std::regex_search(presets, std::regex(std::string(R"(\n\s+)") + name + "\n")))
            << name << " in " << presets;
    // Each parameter port offers the table's range and default.
    for (int p = 0; p < kParameterCount; ++p) {
        if (c.uri == kMonoUri && p == kParameterStereo) continue;
        char expected[160];
        // Symbol, name and range are looked for as one block, which ties the numbers to their own
        // port. %f gives six decimals, so 0.5 has to appear as 0.500000.
        std::snprintf(expected, sizeof expected,
                      "Symbol:      %s\n\t\tName:        %s\n\t\tMinimum:     %f\n\t\tMaximum:     "
                      "%f\n\t\tDefault:     %f\n",
                      kParameters[p].symbol, kParameters[p].name, kParameters[p].minimum,
                      kParameters[p].maximum, kParameters[p].defaultValue);
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected;
    }
}

// Test names must be unique within a suite, and the naming function calls every case after the
// first "mono"; a third case needs a name of its own.
INSTANTIATE_TEST_SUITE_P(
    Bundle, Lv2Info,
    ::testing::Values(InfoCase{kStereoUri,
                               {"in_l", "in_r", "out_l", "out_r", "enabled", "bass", "exciter",
                                "stereo", "volume", "latency", "clip", "control", "notify", "limit"},
                               9},
                      InfoCase{kMonoUri,
                               {"in", "out", "enabled", "bass", "exciter", "volume", "latency",
                                "clip", "control", "notify", "limit"},
                               6}),
    [](const auto& info) { return info.index == 0 ? std::string("stereo") : std::string("mono"); });

TEST(Lv2Tools, EveryTurtleFileParsesCleanly) {
    int files = 0;
    for (const auto& e : fs::directory_iterator(fs::path(SONIVEX_LV2_PATH) / "sonivex.lv2")) {
        if (e.path().extension() != ".ttl") continue;
        ++files;
        // Converting to N-Triples makes serdi read the file through to its end. Warnings count as
        // failures too, since stderr must be empty.
        const auto r = runTool(SONIVEX_SERDI, {"-i", "turtle", "-o", "ntriples", e.path().string()});
        EXPECT_EQ(r.exitCode, 0) << e.path() << ": " << r.err;
        EXPECT_EQ(r.err, "") << e.path();
        EXPECT_FALSE(r.out.empty()) << e.path();
    }
    // Without the count, a directory with no Turtle files would pass the loop untested. A file
    // added to the bundle changes this number.
    EXPECT_EQ(files, 3);
}

// Each preset as lilv reads it: one value per parameter port, the table's.
TEST(Lv2Presets, HoldTheTablesValuesForEveryParameterPort) {
    LilvWorld* w = world();
    LilvNode* presetClass = lilv_new_uri(w, "http://lv2plug.in/ns/ext/presets#Preset");
    LilvNode* label = lilv_new_uri(w, "http://www.w3.org/2000/01/rdf-schema#label");
    LilvNode* portPredicate = lilv_new_uri(w, LILV_NS_LV2 "port");
    LilvNode* symbolPredicate = lilv_new_uri(w, LILV_NS_LV2 "symbol");
    LilvNode* valuePredicate = lilv_new_uri(w, "http://lv2plug.in/ns/ext/presets#value");
    for (const auto& uri : {kStereoUri, kMonoUri}) {
        const LilvPlugin* plugin = findPlugin(uri);
        ASSERT_NE(plugin, nullptr);
        LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
        EXPECT_EQ(lilv_nodes_size(presets), static_cast<unsigned>(kPresetCount));
        int found = 0;
        LILV_FOREACH(nodes, i, presets) {
            const LilvNode* preset = lilv_nodes_get(presets, i);
            // The relation found above yields just the presets' URIs. Their labels and ports may
            // sit in files of their own, which lilv reads only on this call, so it must come
            // before the lookups.
            lilv_world_load_resource(w, preset);
            LilvNodes* labels = lilv_world_find_nodes(w, preset, label, nullptr);
            ASSERT_EQ(lilv_nodes_size(labels), 1u);
            // The string is copied because lilv's pointer belongs to the node, which goes away
            // with labels on the next line.
            const std::string name = lilv_node_as_string(lilv_nodes_get_first(labels));
            lilv_nodes_free(labels);
            int index = -1;
            for (int p = 0; p < kPresetCount; ++p)
                if (name == kPresetNames[p]) index = p;
            // An unknown label leaves index at -1; stopping here keeps it from being used to index
            // kPresets.
            ASSERT_GE(index, 0) << name;
            ++found;
            // symbol -> value, as the preset's lv2:port entries give them.
            std::map<std::string, float> values;
            LilvNodes* ports = lilv_world_find_nodes(w, preset, portPredicate, nullptr);
            LILV_FOREACH(nodes, j, ports) {
                const LilvNode* port = lilv_nodes_get(ports, j);
                LilvNode* s = lilv_world_get(w, port, symbolPredicate, nullptr);
                LilvNode* v = lilv_world_get(w, port, valuePredicate, nullptr);
                ASSERT_TRUE(s != nullptr && v != nullptr) << name;
                values[lilv_node_as_string(s)] = lilv_node_as_float(v);
                lilv_node_free(s);
                lilv_node_free(v);
            }
            lilv_nodes_free(ports);
            // Comparing whole maps catches a missing port as well as an extra one, such as a
            // stereo value in a mono preset. The floats must be equal exactly, with no tolerance.
            std::map<std::string, float> expected;
            for (int p = 0; p < kParameterCount; ++p)
                if (uri == kStereoUri || p != kParameterStereo)
                    expected[kParameters[p].symbol] = kPresets[index][p];
            EXPECT_EQ(values, expected) << name;
        }
        EXPECT_EQ(found, kPresetCount);
        lilv_nodes_free(presets);
    }
    for (LilvNode* n : {label, presetClass, portPredicate, symbolPredicate, valuePredicate})
        lilv_node_free(n);
}

// The manual page carries the preset table for people; it must say what
// the table says.
TEST(ManPage, PresetTableMatchesThePresets) {
    std::ifstream in(SONIVEX_MAN_PAGE);
    ASSERT_TRUE(in);
    std::stringstream all;
    all << in.rdbuf();
    const std::string page = all.str();
    for (int p = 0; p < kPresetCount; ++p) {
        char row[96];
        // The leading newline ties the row to the start of a line, and the name is padded to ten
        // characters, so the page's column spacing matters. Values are compared as printed: 0.9
        // must read 0.90.
        std::snprintf(row, sizeof row, "\n%-10s %.2f  %.2f  %.2f  %.2f", kPresetNames[p],
                      kPresets[p][0], kPresets[p][1], kPresets[p][2], kPresets[p][3]);
        EXPECT_NE(page.find(row), std::string::npos) << row;
    }
}

}  // namespace
}  // namespace sonivex::lv2test

// The panel's edits as the host sees them: one begin and one end around a
// drag or a held press, a whole edit for a change outside one.
#include "daw/edit_gestures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace sonivex::daw {
namespace {

// Writes each call the host receives into one string, so a single comparison checks kind, id,
// value and order together.
class Recorder final : public EditTarget {
public:
    std::string log;
    void beginEdit(std::uint32_t id) override { log += "B" + std::to_string(id) + " "; }
    void performEdit(std::uint32_t id, double value) override {
        // Values are logged in whole tenths, the rest cut off: 0.2 is logged as 2 and 1.0 as 10.
        log += "P" + std::to_string(id) + "=" + std::to_string(static_cast<int>(value * 10)) + " ";
    }
    void endEdit(std::uint32_t id) override { log += "E" + std::to_string(id) + " "; }
};

struct Case {
    const char* name;
    std::function<void(EditGestures&)> edits;
    const char* host;
};

TEST(EditGestures, EachWayOfEditingReachesTheHostAsWholeGestures) {
    const Case cases[] = {
        {"a drag",
         [](EditGestures& g) {
             g.begin(1);
             g.change(1, 0.2);
             g.change(1, 0.3);
             g.end(1);
         },
         "B1 P1=2 P1=3 E1 "},
        {"a change outside a drag", [](EditGestures& g) { g.change(4, 1.0); }, "B4 P4=10 E4 "},
        {"a held press, its own change first",
         [](EditGestures& g) {
             // The third argument holds the edit open: the first change begins it, the second only
             // adds a value, and endAll closes it.
             g.change(0, 0.5, true);
             g.change(0, 0.6, true);
             g.endAll();
         },
         "B0 P0=5 P0=6 E0 "},
        {"another control moved during a drag",
         [](EditGestures& g) {
             // Control 2 has no open edit, so its change gets a begin and an end of its own inside
             // control 1's drag, which stays open.
             g.begin(1);
             g.change(2, 0.1);
             g.change(1, 0.4);
             g.end(1);
         },
         "B1 B2 P2=1 E2 P1=4 E1 "},
        {"a begin twice, an end with none open",
         [](EditGestures& g) {
             // Only the first begin and the first end reach the host. The other calls find the
             // edit already open, or none to close.
             g.begin(3);
             g.begin(3);
             g.end(3);
             g.end(3);
             g.end(0);
         },
         "B3 E3 "},
        {"an id past the parameter list",
         [](EditGestures& g) {
             // kIdCount is the first id out of range. Neither call may reach the host, nor leave
             // anything for endAll to close.
             g.begin(shell::kIdCount);
             g.change(shell::kIdCount + 1, 0.5);
             g.endAll();
         },
         ""},
    };
    for (const Case& c : cases) {
        // A new recorder and new gestures for each case keep one case's open edits out of the
        // next. The recorder is declared first so that it outlives the gestures that refer to it.
        Recorder host;
        EditGestures gestures(host);
        c.edits(gestures);
        EXPECT_EQ(host.log, c.host) << c.name;
        // An edit left open would show here even if the log matched.
        for (std::uint32_t id = 0; id < shell::kIdCount; ++id) EXPECT_FALSE(gestures.isOpen(id)) << c.name;
    }
}

}  // namespace
}  // namespace sonivex::daw

// The control messages: every request the command line can make crosses the
// socket and comes back the same; anything else is refused with a reason.
#include "desktop/control_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/parameters.h"

namespace sonivex::desktop {
namespace {

// A line that must be accepted, with the verb it must be read as.
struct Good {
    const char* line;
    Verb verb;
};

class GoodRequest : public ::testing::TestWithParam<Good> {};

TEST_P(GoodRequest, CrossesTheSocketUnchanged) {
    Request r, back;
    std::string error;
    ASSERT_TRUE(parseRequestLine(GetParam().line, r, error)) << GetParam().line << ": " << error;
    // The expected verb is checked apart from the round trip, since a line misread the same way
    // twice would still come back unchanged.
    EXPECT_EQ(r.verb, GetParam().verb);
    ASSERT_TRUE(parseRequestLine(formatRequest(r), back, error)) << formatRequest(r);
    EXPECT_EQ(back.verb, r.verb);
    EXPECT_EQ(back.parameter, r.parameter);
    // An exact comparison: formatRequest must write enough digits for a value such as 0.123456789
    // to be read back as the same number.
    EXPECT_EQ(back.value, r.value);
    EXPECT_EQ(back.preset, r.preset);
    EXPECT_EQ(back.on, r.on);
    EXPECT_EQ(back.name, r.name);
}

// Upper case is deliberate in "preset TECHNO" and "bypass OFF". "my-Live_2" tries the hyphen,
// underscore, digit and mixed case in a preset name.
INSTANTIATE_TEST_SUITE_P(Lines, GoodRequest,
                         ::testing::Values(Good{"status", Verb::status}, Good{"set bass 0.7", Verb::set},
                                           Good{"set volume 1", Verb::set}, Good{"set surround 0", Verb::set},
                                           Good{"set stereo 0.123456789", Verb::set},
                                           Good{"preset Rock", Verb::preset}, Good{"preset TECHNO", Verb::preset},
                                           Good{"preset my-Live_2", Verb::preset},
                                           Good{"preset save mine", Verb::presetSave},
                                           Good{"preset delete mine", Verb::presetDelete},
                                           Good{"preset list", Verb::presetList},
                                           Good{"bypass on", Verb::bypass}, Good{"bypass OFF", Verb::bypass},
                                           Good{"limit off", Verb::limit}, Good{"remember", Verb::remember},
                                           Good{"show", Verb::show}, Good{"quit", Verb::quit}));

// The parameter is a std::string because one case holds a NUL byte, at which a C string would end.
class BadRequest : public ::testing::TestWithParam<std::string> {};

TEST_P(BadRequest, IsRefusedWithAReason) {
    Request r;
    std::string error;
    EXPECT_FALSE(parseRequestLine(GetParam(), r, error)) << GetParam();
    EXPECT_NE(error, "");
    // The reason stays short even for the 300-character line, so it cannot simply repeat long
    // input.
    EXPECT_LT(error.size(), 200u);
}

// Many of these are one step from a good line: a doubled or outer space, a missing or extra word,
// 1.01 just past the range. "preset save rock" is refused although "preset save mine" is accepted.
// The explicit length 7 keeps the NUL in "status\0"; without it the text would be the valid
// "status".
INSTANTIATE_TEST_SUITE_P(
    Lines, BadRequest,
    ::testing::Values("", " ", "status ", " status", "set  bass 0.7", "set bass", "set bass 0.7 0.8", "set treble 0.5",
                      "set bass 1.01", "set bass -0.1", "set bass nan", "set bass inf", "set bass 0.7x", "set bass 1e-50000",
                      "preset", "preset ../disco", "preset rock jazz", "preset save rock", "preset save ../../x",
                      "preset save", "preset delete a/b", "preset save " + std::string(33, 'a'), "preset list all", "bypass", "bypass maybe", "limit 1",
                      "status\tnow", std::string("status\0", 7), "st\x01tus", "\xc3\xa9tat", "rm -rf /",
                      "status; quit", std::string(300, 'a'), "set bass " + std::string(40, '1')));

TEST(ControlProtocol, CommandLineWordsFollowTheSameRules) {
    Request r;
    std::string error;
    // The words arrive already split, as from a command line, but pass the same checks of control
    // and range as a socket line.
    EXPECT_TRUE(parseRequestWords({"set", "exciter", "0.25"}, r, error));
    EXPECT_EQ(r.parameter, kParameterExciter);
    // 0.25 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(r.value, 0.25f);
    // No words at all is a refusal too, not a default request.
    EXPECT_FALSE(parseRequestWords({}, r, error));
    EXPECT_FALSE(parseRequestWords({"set", "exciter", "2"}, r, error));
    // The reason has to name the permitted range, so that the user learns which values would be
    // taken.
    EXPECT_NE(error.find("0 to 1"), std::string::npos) << error;
}

}  // namespace
}  // namespace sonivex::desktop

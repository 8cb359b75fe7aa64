// The settings file: what is written is read back exactly, and files that
// are missing, empty, cut short, garbage or out of range give the defaults
// for what cannot be read, with one sentence saying so.
#include "desktop/settings_file.h"
#include "desktop/own_presets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/presets.h"

namespace sonivex::desktop {
namespace {

// Each remember call stores the values, preset and switches as they stand at that moment, so the
// order of these lines matters: the first device is kept with preset 3 and bypass on, the second
// with preset 4, bypass off and stereo at 0.875. The skin path and the second device name contain
// spaces, which a reader that splits lines at blanks would lose.
Settings changedSettings() {
    Settings s;
    // Six digits would write this as 0.123457, which reads back as a different float; nine
    // significant digits are enough to bring any float back.
    s.values[kParameterBass] = 0.123456789f;
    s.values[kParameterVolume] = 1.0f;
    s.preset = 3;
    s.bypass = true;
    s.skin = "/usr/lib/lv2/sonivex.lv2/skins/soni blue.bmp";
    s.hasWindowPosition = true;
    s.windowX = -40;
    s.windowY = 1200;
    s.keepRunning = true;
    s.limit = false;
    s.size = 2;
    s.remember("alsa_output.usb-headset.analog-stereo");
    s.values[kParameterStereo] = 0.875f;
    s.preset = 4;
    s.bypass = false;
    s.remember("bluez_output.00_11_22 with a space");
    return s;
}

// Floats are compared exactly, not nearly, since a value written and read must not drift.
void expectSame(const Settings& a, const Settings& b) {
    for (int i = 0; i < kParameterCount; ++i) EXPECT_EQ(a.values[i], b.values[i]) << kParameters[i].symbol;
    EXPECT_EQ(a.preset, b.preset);
    EXPECT_EQ(a.bypass, b.bypass);
    EXPECT_EQ(a.skin, b.skin);
    EXPECT_EQ(a.hasWindowPosition, b.hasWindowPosition);
    EXPECT_EQ(a.windowX, b.windowX);
    EXPECT_EQ(a.windowY, b.windowY);
    EXPECT_EQ(a.keepRunning, b.keepRunning);
    EXPECT_EQ(a.limit, b.limit);
    EXPECT_EQ(a.size, b.size);
    // A fatal check, because the loop below indexes both lists by the length of the first. It
    // returns from this helper only; the calling test goes on.
    ASSERT_EQ(a.deviceSettings.size(), b.deviceSettings.size());
    for (std::size_t d = 0; d < a.deviceSettings.size(); ++d) {
        const DeviceSetting &x = a.deviceSettings[d], &y = b.deviceSettings[d];
        EXPECT_EQ(x.device, y.device);
        for (int i = 0; i < kParameterCount; ++i) EXPECT_EQ(x.values[i], y.values[i]) << x.device;
        EXPECT_EQ(x.preset, y.preset);
        EXPECT_EQ(x.bypass, y.bypass);
        EXPECT_EQ(x.limit, y.limit);
        EXPECT_EQ(x.switches, y.switches);
    }
}

TEST(SettingsFile, WhatIsWrittenIsReadBackExactly) {
    const Settings written = changedSettings();
    // Starts non-empty, so the check below shows that a clean parse clears the string and does not
    // merely leave it alone.
    std::string problem = "unset";
    const Settings read = parseSettings(formatSettings(written), problem);
    EXPECT_EQ(problem, "");
    expectSame(written, read);
}

TEST(SettingsFile, DefaultsAreTheParameterTablesAndTheClassicalPreset) {
    const Settings s;
    for (int i = 0; i < kParameterCount; ++i) EXPECT_EQ(s.values[i], kParameters[i].defaultValue);
    EXPECT_EQ(s.preset, 0);
    EXPECT_FALSE(s.bypass);
    EXPECT_TRUE(s.limit);
    EXPECT_EQ(s.size, Settings::kFollowTheScreen);
    EXPECT_FALSE(s.keepRunning);
}

// Files that cannot be read whole: each keeps the defaults where it fails
// and only there, and says so.
struct Damaged {
    const char* what;
    std::string text;
    float bass;  // what bass ends up as
    // Index into the preset table: 3 where preset=rock was read, 0 where the default stayed.
    int preset;
};

class DamagedFile : public ::testing::TestWithParam<Damaged> {};

// Every case needs at least one line that cannot be read, since the test insists on a problem
// being reported. Readable lines around the bad one must still count, which is what the expected
// bass and preset show.
TEST_P(DamagedFile, KeepsTheDefaultsForWhatCannotBeReadAndSaysSo) {
    const Damaged& d = GetParam();
    std::string problem;
    const Settings s = parseSettings(d.text, problem);
    EXPECT_NE(problem, "") << d.what;
    EXPECT_EQ(s.values[kParameterBass], d.bass) << d.what;
    EXPECT_EQ(s.preset, d.preset) << d.what;
    const Settings defaults;
    // Starts at 1 because bass, at index 0, is checked above against the case's own number. So no
    // case may hold a readable exciter, stereo or volume line that differs from the default.
    for (int i = 1; i < kParameterCount; ++i) EXPECT_EQ(s.values[i], defaults.values[i]) << d.what;
}

// Taken from the table, so a new default needs no edit in the cases below. A case that expects it
// proves something only while it differs from the number in that case's text, such as 0.9.
const float kDefaultBass = kParameters[kParameterBass].defaultValue;

// The garbage is built with an explicit length of 16, or the string would end at its first zero
// byte; its literal is split after \x7f because the E would otherwise be taken as another hex
// digit. 0x1p-2 is a valid hexadecimal float, 0.25, and nan and inf also pass strtof, yet all
// three must be refused. A number with a tail loses the whole line: 0.7dB does not give 0.7.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedFile,
    ::testing::Values(
        Damaged{"binary garbage", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\n\xff\xfe=\x01\n", 16), kDefaultBass, 0},
        Damaged{"text of another program", "[General]\nvolume: loud\n<xml/>\n", kDefaultBass, 0},
        Damaged{"cut in a value", "preset=rock\nbass=0.7\nvolume=0.", 0.7f, 3},
        Damaged{"cut in a key", "bass=0.7\nexci", 0.7f, 0},
        Damaged{"out of range", "bass=1.5\nexciter=-0.1\npreset=rock\n", kDefaultBass, 3},
        Damaged{"not a number", "bass=nan\nexciter=inf\nstereo=0x1p-2\nvolume=half\n", kDefaultBass, 0},
        Damaged{"number with a tail", "bass=0.7dB\npreset=rock!\n", kDefaultBass, 0},
        Damaged{"unknown preset and switch", "preset=disco\nbypass=maybe\nbass=0.9\n", 0.9f, 0},
        Damaged{"control characters", "bass=0.9\x1b[2J\n", kDefaultBass, 0},
        Damaged{"device line without a name", "device=rock\ndevice=loud x\nbass=0.2\n", 0.2f, 0},
        Damaged{"device setting cut short", "device-setting=0 0 0 0.5 rock on\nbass=0.2\n", 0.2f, 0},
        Damaged{"device setting out of range", "device-setting=0 0 7 0.5 rock on on x\nbass=0.2\n", 0.2f, 0},
        Damaged{"window far off any screen", "window-x=99999999\nwindow-y=3\nbass=0.2\n", 0.2f, 0}));

// The panel's size: the sizes it has, and every other value read as
// following the screen (said like any other line that cannot be read).
struct SizeLine {
    const char* line;
    int size;
    // True if the line is accepted without a problem. It is needed beside size because size=follow
    // and a refused line both end in kFollowTheScreen.
    bool read;
};
class SizeSetting : public ::testing::TestWithParam<SizeLine> {};

// The good bass line goes first, to show that a refused size leaves what was already read in
// place.
TEST_P(SizeSetting, IsASizeThePanelHasOrFollowsTheScreen) {
    const SizeLine& c = GetParam();
    std::string problem;
    const Settings s = parseSettings(std::string("bass=0.2\n") + c.line + "\n", problem);
    EXPECT_EQ(s.size, c.size) << c.line;
    EXPECT_EQ(problem.empty(), c.read) << c.line << ": " << problem;
    EXPECT_EQ(s.values[kParameterBass], 0.2f) << c.line;
}

// 1 to 3 are accepted, and 0 and 4 test just outside either end. 2x must not pass as 2, and the
// last number is too large for 64 bits, so it must be refused and not wrapped round to some size.
INSTANTIATE_TEST_SUITE_P(
    Values, SizeSetting,
    ::testing::Values(SizeLine{"size=1", 1, true}, SizeLine{"size=2", 2, true}, SizeLine{"size=3", 3, true},
                      SizeLine{"size=follow", Settings::kFollowTheScreen, true},
                      SizeLine{"size=0", Settings::kFollowTheScreen, false},
                      SizeLine{"size=4", Settings::kFollowTheScreen, false},
                      SizeLine{"size=-1", Settings::kFollowTheScreen, false},
                      SizeLine{"size=2x", Settings::kFollowTheScreen, false},
                      SizeLine{"size=", Settings::kFollowTheScreen, false},
                      SizeLine{"size=\x01\x02", Settings::kFollowTheScreen, false},
                      SizeLine{"size=99999999999999999999", Settings::kFollowTheScreen, false}));

// Each line is valid by itself, so only the length can be the reason for refusal. Lines are 9
// bytes long and the loop stops at the first length above kSettingsMaxBytes. Bass keeping its
// default shows that the text is refused whole, not read up to the limit.
TEST(SettingsFile, AFileTooLargeToBeOneIsNotRead) {
    std::string text;
    while (text.size() <= kSettingsMaxBytes) text += "bass=0.9\n";
    std::string problem;
    const Settings s = parseSettings(text, problem);
    EXPECT_NE(problem, "");
    EXPECT_EQ(s.values[kParameterBass], kDefaultBass);
}

TEST(SettingsFile, PresetsAreReadInAnyCase) {
    // After jazz: a name read replaces it, anything else leaves it.
    const struct {
        const char* line;
        int preset;
    } cases[] = {{"preset=ROCK", 3}, {"preset=HipHop", 1}, {"preset=classical", 0}, {"preset=rocks", 2}, {"preset=", 2}};
    // With jazz read first, classical giving 0 shows that the name was read, which a fresh
    // Settings, already at 0, could not show.
    for (const auto& c : cases) {
        std::string problem;
        const Settings s = parseSettings(std::string("preset=jazz\n") + c.line + "\n", problem);
        EXPECT_EQ(s.preset, c.preset) << c.line;
        // Preset 2 is jazz, so ending there stands for a refused line. A row that names jazz
        // itself would not fit this check.
        EXPECT_EQ(problem.empty(), c.preset != 2) << c.line;
    }
}

// Fills the table to its last place, then tries one new name and one known name. Only the new one
// is turned away; device3 is updated in its own entry, so the limit counts devices and not calls.
TEST(SettingsFile, TheDeviceTableIsBounded) {
    Settings s;
    for (std::size_t i = 0; i < kDeviceSettingsMax; ++i) EXPECT_TRUE(s.remember("device" + std::to_string(i)));
    EXPECT_FALSE(s.remember("one too many"));
    s.values[kParameterBass] = 0.25f;
    EXPECT_TRUE(s.remember("device3")) << "a known device can still change";
    EXPECT_EQ(s.settingFor("device3")->values[kParameterBass], 0.25f);
    EXPECT_FALSE(s.remember(std::string(kDeviceNameMax + 1, 'x')));
    EXPECT_FALSE(s.remember("line\nbreak"));
}

// A device's memory is the whole setting; one from an older file (a preset
// alone) gives that preset's values and leaves the switches as they are.
TEST(SettingsFile, ADeviceKeepsItsWholeSettingAndAnOlderFileItsPreset) {
    std::string problem;
    // The fields of device-setting are the four values in parameter order, the preset, bypass,
    // limit, then the name, which comes last so that it may contain spaces. The older device line
    // has only a preset and a name.
    Settings s = parseSettings("bypass=on\nlimit=off\ndevice=jazz old headphones\n"
                               "device-setting=0 0.123 1 0.5 rock on off usb speakers\n",
                               problem);
    EXPECT_EQ(problem, "");
    // Fatal, as the results of settingFor are dereferenced below without a null check.
    ASSERT_EQ(s.deviceSettings.size(), 2u);
    s.apply(*s.settingFor("old headphones"));
    EXPECT_EQ(s.preset, 2);
    for (int i = 0; i < kParameterCount; ++i) EXPECT_EQ(s.values[i], kPresets[2][i]);
    EXPECT_TRUE(s.bypass);
    EXPECT_FALSE(s.limit);
    // Both switches are turned the other way, so that the next apply has to set them back from the
    // stored on and off.
    s.bypass = false;
    s.limit = true;
    s.apply(*s.settingFor("usb speakers"));
    EXPECT_EQ(s.values[kParameterExciter], 0.123f);
    EXPECT_EQ(s.values[kParameterBass], 0.0f);
    EXPECT_EQ(s.preset, 3);
    EXPECT_TRUE(s.bypass);
    EXPECT_FALSE(s.limit);
    // An entry read in the older form is written in the older form again, as it has no switches of
    // its own to store.
    EXPECT_NE(formatSettings(s).find("\ndevice=jazz old headphones\n"), std::string::npos) << formatSettings(s);
    // 0.123 has no exact float; the nearest one prints as 0.123000003 with nine digits, while 0, 1
    // and 0.5 are exact and stay short. The leading line break in the search ties the match to the
    // start of a line.
    EXPECT_NE(formatSettings(s).find("\ndevice-setting=0 0.123000003 1 0.5 rock on off usb speakers\n"), std::string::npos)
        << formatSettings(s);
}

class SettingsOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/sonivex-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // The config and sonivex folders are not made here; writeSettingsFile has to create them.
        path_ = folder_ + "/config/sonivex/settings";
    }
    void TearDown() override {
        // With an error code remove_all does not throw on failure, so a failed cleanup does not
        // fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string folder_, path_;
};

TEST_F(SettingsOnDisk, WritesThroughATemporaryFileIntoFoldersOfItsOwn) {
    std::string error;
    ASSERT_TRUE(writeSettingsFile(path_, changedSettings(), error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((folder_ + "/config/sonivex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(access((path_ + ".new").c_str(), F_OK), 0) << "the temporary file is left behind";
    std::string problem;
    expectSame(changedSettings(), readSettingsFile(path_, problem));
    EXPECT_EQ(problem, "");
}

TEST_F(SettingsOnDisk, MissingAndEmptyFilesGiveTheDefaultsAndSaySo) {
    std::string problem;
    expectSame(Settings(), readSettingsFile(path_, problem));
    EXPECT_NE(problem, "");
    std::string error;
    ASSERT_TRUE(writeSettingsFile(path_, Settings(), error));
    // Opening with trunc leaves a file of zero bytes. The write before it is needed for its
    // folders, which ofstream does not create.
    std::ofstream(path_, std::ios::trunc).close();
    expectSame(Settings(), readSettingsFile(path_, problem));
    EXPECT_NE(problem, "");
}

}  // namespace
}  // namespace sonivex::desktop

namespace sonivex::desktop {
namespace {

// One's own presets: names that are plain words, files that read back as
// written, damaged ones passed over by name.
TEST(OwnPresets, NamesAreWordsNeverPathsNorBuiltInNames) {
    for (const char* good : {"mine", "Live_2", "late-night", "a"}) EXPECT_TRUE(ownPresetName(good)) << good;
    // Refused are path characters, a leading dot, built-in preset names in any case, the words
    // save and list, blanks and letters outside ASCII.
    for (const char* bad : {"", "../x", "a/b", ".hidden", "rock", "JAZZ", "save", "list", "a b", "dé"})
        EXPECT_FALSE(ownPresetName(bad)) << bad;
    EXPECT_FALSE(ownPresetName(std::string(kOwnPresetNameMax + 1, 'a')));
}

TEST(OwnPresets, AFolderOfThemReadsBackAndPassesOverTheDamaged) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sonivex-presets-" + std::to_string(::getpid()));
    // The process id keeps parallel runs apart, but ids come round again, and leftovers would
    // upset the counts below.
    std::filesystem::remove_all(folder);
    OwnPreset written{"mine", {0.125f, 0.3f, 1.0f, 0.5f}};
    std::string error;
    ASSERT_TRUE(writeOwnPreset(folder.string(), written, error)) << error;
    EXPECT_FALSE(writeOwnPreset(folder.string(), OwnPreset{"../escape", {0, 0, 0, 0.5f}}, error));
    // Lacks stereo and volume. Unlike the settings file, an own preset is not filled up with
    // defaults but skipped whole.
    std::ofstream(folder / "cut.preset") << "bass=0.1\nexciter=0.2\n";
    std::ofstream(folder / "wild.preset") << "bass=7\nexciter=0\nstereo=0\nvolume=0.5\n";
    std::vector<std::string> skipped;
    const std::vector<OwnPreset> read = readOwnPresets(folder.string(), skipped);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, "mine");
    for (int i = 0; i < kParameterCount; ++i) EXPECT_EQ(read[0].values[i], written.values[i]);
    // The two are cut and wild; the second fails on bass=7 alone, its other values being in range.
    EXPECT_EQ(skipped.size(), 2u);
    EXPECT_TRUE(deleteOwnPreset(folder.string(), "mine", error));
    // Deleting a preset that is already gone is reported as a failure.
    EXPECT_FALSE(deleteOwnPreset(folder.string(), "mine", error));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace sonivex::desktop

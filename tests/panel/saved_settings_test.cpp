// The saved settings' values as the registry hands them over: which bytes,
// types and sizes are taken, and what a refused value leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "panel/saved_settings.h"

namespace sonivex {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds the decoders the type number, bytes and size that a registry query yields, using Windows'
// own type numbers. Text, install folder, float and coordinate decoders report success and write
// through an output argument, so the tests fill it with a marker first and expect the marker back
// after a refusal. The panel scale decoder has no failure result and answers 1 instead. Sizes just
// below, at and above the limit are covered, as are missing terminators and null data.
constexpr std::uint32_t kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4, kMultiSz = 7, kQword = 11;

// Copies by iterator, so zeros inside the string are kept; the flag only decides whether a
// terminator follows.
Bytes textBytes(const std::string& s, bool zero = true) {
    Bytes b(s.begin(), s.end());
    if (zero) b.push_back(0);
    return b;
}

struct TextCase {
    const char* name;
    std::uint32_t type;
    Bytes bytes;
    bool taken;
    const char* expected;  // when taken
};

// Must stay above kTextCases, whose initializers read it: within one source file such objects are
// initialized in order of definition.
const std::string kFolder = "C:\\Skins";

// The limit counts the terminator: 259 characters and a zero make 260 bytes and are taken, while
// 260 characters with no zero are refused whole, not cut short.
const TextCase kTextCases[] = {
    {"Text", kSz, textBytes(kFolder), true, "C:\\Skins"},
    {"TextWithoutItsZero", kSz, textBytes(kFolder, false), true, "C:\\Skins"},
    {"TextEndsAtTheFirstZero", kSz, textBytes(kFolder + std::string(1, '\0') + "tail"), true, "C:\\Skins"},
    {"Empty", kSz, {}, true, ""},
    {"JustTheZero", kSz, {0}, true, ""},
    {"FullBufferOf259AndZero", kSz, textBytes(std::string(259, 'p')), true, nullptr},
    {"FullBufferWithoutZero", kSz, Bytes(260, 'U'), false, nullptr},
    {"LongerThanTheBuffer", kSz, textBytes(std::string(300, 'T')), false, nullptr},
    {"DwordIsNotAPath", kDword, {'A', 'B', 'C', 'D'}, false, nullptr},
    {"BinaryIsNotAPath", kBinary, textBytes(kFolder), false, nullptr},
    {"QwordIsNotAPath", kQword, Bytes(8, 'Q'), false, nullptr},
    {"ExpandableIsNotTaken", kExpandSz, textBytes("%ProgramFiles%\\Sonivex"), false, nullptr},
    {"MultiTextIsNotTaken", kMultiSz, textBytes(kFolder + std::string(1, '\0')), false, nullptr},
};

class SavedText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SavedText, IsTakenOnlyAsARegistryText) {
    const TextCase& c = GetParam();
    char text[kSavedTextBufferSize];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(decodeSavedText(c.type, c.bytes.data(), c.bytes.size(), text), c.taken);
    if (!c.taken) {
        // Built with an explicit length, so the whole buffer is compared and even a single stray
        // byte written before the refusal shows.
        EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, '#'));
        return;
    }
    // A taken case with no expected text is the 259-character one, too long to spell out in the
    // table.
    const std::string expected = c.expected != nullptr ? c.expected : std::string(259, 'p');
    // Reads up to the first zero, so the decoder must have added one where the stored bytes had
    // none.
    EXPECT_EQ(std::string(text), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedText, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Stricter than the plain text decoder, which takes both an empty value and a lone zero as an
// empty string.
TEST(SavedInstallFolder, AnEmptyOrMistypedFolderCountsAsMissing) {
    char text[kSavedTextBufferSize] = "before";
    const Bytes empty = textBytes("");
    EXPECT_FALSE(decodeInstallFolder(kSz, empty.data(), empty.size(), text));
    EXPECT_FALSE(decodeInstallFolder(kSz, nullptr, 0, text));
    const Bytes dword = {'A', 'B', 'C', 'D'};
    EXPECT_FALSE(decodeInstallFolder(kDword, dword.data(), dword.size(), text));
    EXPECT_STREQ(text, "before");
    const Bytes folder = textBytes(kFolder);
    EXPECT_TRUE(decodeInstallFolder(kSz, folder.data(), folder.size(), text));
    EXPECT_STREQ(text, kFolder.c_str());
}

Bytes floatBytes(float v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

TEST(SavedFloat, AnyFourBytesThatAreNotANaN) {
    float v = -7.0f;
    for (const Bytes& b : {floatBytes(0.5f), floatBytes(-32000.0f), floatBytes(3e38f)}) {
        ASSERT_TRUE(decodeSavedFloat(b.data(), b.size(), v));
        // Compares bytes, so the value must arrive unrounded and unclamped; large magnitudes are
        // not refused at this level.
        EXPECT_EQ(std::memcmp(&v, b.data(), 4), 0);
    }
    v = -7.0f;
    const Bytes nan = floatBytes(std::numeric_limits<float>::quiet_NaN());
    const Bytes shortValue = {0x00, 0x3F};
    // Its first four bytes alone would read as a valid 0.0f, so the size has to be exactly four,
    // not at least four.
    const Bytes eight(8, 0);
    EXPECT_FALSE(decodeSavedFloat(nan.data(), nan.size(), v));
    EXPECT_FALSE(decodeSavedFloat(shortValue.data(), shortValue.size(), v));
    EXPECT_FALSE(decodeSavedFloat(eight.data(), eight.size(), v));
    EXPECT_FALSE(decodeSavedFloat(nullptr, 0, v));
    EXPECT_EQ(v, -7.0f);
}

// Since 1 is also the fallback, the cases for 2 and 3 are the ones that prove a value was read.
// The bytes {2, 0, 0, 1} make 0x01000002, which shows that the high bytes count too.
TEST(SavedPanelScale, OnlyADwordOfOneTwoOrThreeIsASize) {
    const struct {
        std::uint32_t type;
        Bytes bytes;
        int scale;
    } cases[] = {
        {kRegistryNumber, {1, 0, 0, 0}, 1},        {kRegistryNumber, {2, 0, 0, 0}, 2},
        {kRegistryNumber, {3, 0, 0, 0}, 3},        {kRegistryNumber, {0, 0, 0, 0}, 1},
        {kRegistryNumber, {4, 0, 0, 0}, 1},        {kRegistryNumber, {0xFF, 0xFF, 0xFF, 0xFF}, 1},
        {kRegistryNumber, {2, 0, 0, 1}, 1},        {kRegistryNumber, {0, 0, 0, 0x40}, 1},  // 2.0f
        {kRegistryNumber, {2, 0}, 1},              {kRegistryNumber, {2, 0, 0, 0, 0}, 1},
        {kRegistryNumber, {}, 1},                  {kRegistryText, {'2', 0}, 1},
        {3 /* REG_BINARY */, {2, 0, 0, 0}, 1},     {11 /* REG_QWORD */, {2, 0, 0, 0, 0, 0, 0, 0}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodePanelScale(c.type, c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()), c.scale)
            << "type " << c.type << ", " << c.bytes.size() << " bytes";
}

// The upper bound is uneven: -2147483648.0f is exactly INT32_MIN and fits, while 2147483648.0f is
// one past INT32_MAX. The range must be tested before the cast, because converting a float that
// does not fit is undefined in C++.
TEST(SavedCoordinate, TruncatesTowardZeroAndRefusesWhatDoesNotFit) {
    const struct {
        float v;
        bool taken;
        std::int32_t expected;
    } cases[] = {{120.5f, true, 120},           {-0.5f, true, 0},          {-32000.0f, true, -32000},
                 {100000.0f, true, 100000},     {-2147483648.0f, true, INT32_MIN},
                 {2147483648.0f, false, 0},     {std::numeric_limits<float>::infinity(), false, 0},
                 {-3e38f, false, 0}};
    for (const auto& c : cases) {
        std::int32_t out = 77;
        EXPECT_EQ(savedCoordinate(c.v, out), c.taken) << c.v;
        EXPECT_EQ(out, c.taken ? c.expected : 77) << c.v;
    }
}

}  // namespace
}  // namespace sonivex

/*
 * Checks how a temperature is read from a time-temperature path, how a path is cut at a given
 * time, and how paths and strings are laid out in a binary stream. The path tests compare exact
 * numbers taken from two shared constant paths and a few local ones. The record tests write
 * through a BinaryWriter and hand its bytes to a BinaryReader, or feed the reader hand-made bytes;
 * malformed input must end in StreamError.
 */
#include <gtest/gtest.h>

#include "core/Kavrautils.h"
#include "core/TTPath.h"

using namespace kavra;

namespace {

const TTPath kTwo{{0, 20}, {100, 120}};
// The slopes differ, 0.8 degrees per time unit up to 50 and 1.2 after it, so interpolating in the
// wrong segment gives a wrong number.
const TTPath kThree{{0, 20}, {50, 60}, {100, 120}};

struct TemperatureCase {
    const char* name;
    TTPath path;
    double time;
    std::optional<double> expected;
};

class TemperatureAtTest : public ::testing::TestWithParam<TemperatureCase> {};

TEST_P(TemperatureAtTest, InterpolatesInsideAndRefusesOutside) {
    const auto& c = GetParam();
    const auto t = TemperatureAt(c.path, c.time);
    // A mismatch ends the test here, so c.expected is dereferenced below only when it holds a
    // value.
    ASSERT_EQ(t.has_value(), c.expected.has_value());
    if (t) {
        EXPECT_DOUBLE_EQ(*t, *c.expected);
    }
}

// Both ends of a path count as inside: 0 and 100 give values, -0.1 and 100.5 do not. Before the
// jump the younger side counts: 20 + 30 * 5 / 10 = 35. The lambda turns each case name into a test
// name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemperatureAtTest,
    ::testing::Values(TemperatureCase{"middle", kTwo, 50, 70.0}, TemperatureCase{"youngEnd", kTwo, 0, 20.0},
                      TemperatureCase{"oldEnd", kTwo, 100, 120.0},
                      TemperatureCase{"pastOldEnd", kTwo, 100.5, std::nullopt},
                      TemperatureCase{"beforeYoungEnd", kTwo, -0.1, std::nullopt},
                      TemperatureCase{"empty", TTPath{}, 0, std::nullopt},
                      TemperatureCase{"interiorNode", kThree, 50, 60.0},
                      TemperatureCase{"onePoint", TTPath{{5, 30}}, 5, 30.0},
                      // Two points at one time: a jump; no division by zero, older side from it on.
                      TemperatureCase{"jumpAtNode", TTPath{{0, 20}, {10, 50}, {10, 80}, {20, 100}}, 10, 80.0},
                      TemperatureCase{"jumpBefore", TTPath{{0, 20}, {10, 50}, {10, 80}, {20, 100}}, 5, 35.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TruncatedAtTest, CutsInsideASegment) {
    const auto r = TruncatedAt(kThree, 75);
    ASSERT_TRUE(r);
    // The cut lies halfway between 50 and 100, so the new last point is 60 + 60 * 25 / 50 = 90.
    EXPECT_EQ(*r, (TTPath{{0, 20}, {50, 60}, {75, 90}}));
}

TEST(TruncatedAtTest, CutAtANodeKeepsTheNodeAndAddsAZeroLengthSegment) {
    const auto r = TruncatedAt(kThree, 50);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (TTPath{{0, 20}, {50, 60}, {50, 60}}));
}

TEST(TruncatedAtTest, CutsInTheFirstSegment) {
    const auto r = TruncatedAt(kThree, 10);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (TTPath{{0, 20}, {10, 28}}));
}

TEST(TruncatedAtTest, NoResultOrUnchanged) {
    EXPECT_EQ(*TruncatedAt(kThree, 150), kThree);
    EXPECT_EQ(*TruncatedAt(kThree, 100), kThree);
    EXPECT_FALSE(TruncatedAt(kThree, 0));
    EXPECT_FALSE(TruncatedAt(kThree, -5));
    // One point is too few even though the cut lies past its end, where a longer path would come
    // back unchanged.
    EXPECT_FALSE(TruncatedAt(TTPath{{0, 20}}, 10));
    EXPECT_FALSE(TruncatedAt(TTPath{}, 10));
    // A path that starts after the cut has no younger history.
    EXPECT_FALSE(TruncatedAt(TTPath{{5, 20}, {10, 30}}, 2));
}

TEST(PathRecordTest, BytesAndRoundTrip) {
    BinaryWriter w;
    WritePath(w, kTwo);
    // A 4-byte count, then two 8-byte doubles for each point.
    ASSERT_EQ(w.Size(), 4u + 2 * 16);
    EXPECT_EQ(w.Bytes()[0], 2);
    BinaryReader r(w.Bytes());
    EXPECT_EQ(ReadPath(r), kTwo);
    EXPECT_TRUE(r.AtEnd());
}

TEST(PathRecordTest, CountBeyondTheDataIsAReadErrorWithoutAllocating) {
    BinaryWriter w;
    // This count would need about 32 GiB of points, while only 8 bytes follow it.
    w.WriteInt32(0x7fffffff);
    w.WriteFloat64(1.0);
    BinaryReader r(w.Bytes());
    EXPECT_THROW(ReadPath(r), StreamError);
    BinaryWriter neg;
    neg.WriteInt32(-3);
    BinaryReader rn(neg.Bytes());
    EXPECT_THROW(ReadPath(rn), StreamError);
}

TEST(StringRecordTest, Layout) {
    BinaryWriter w;
    WriteString(w, "abc");
    WriteString(w, "");
    const std::vector<std::uint8_t> expected{3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0};
    EXPECT_EQ(w.Bytes(), expected);
    BinaryReader r(w.Bytes());
    EXPECT_EQ(ReadString(r), "abc");
    EXPECT_EQ(ReadString(r), "");
}

TEST(StringRecordTest, Windows1252AtTheEdges) {
    BinaryWriter w;
    WriteString(w, "25 µm at 110 °C – €");
    const auto& b = w.Bytes();
    // µ, °, en dash and euro are one byte each in the file.
    ASSERT_EQ(b[0], 19);
    // The 4 skips the count, and the second number is the character's index in the text. These
    // indexes hold only because each character before it took one byte.
    EXPECT_EQ(b[4 + 3], 0xB5);
    EXPECT_EQ(b[4 + 13], 0xB0);
    EXPECT_EQ(b[4 + 16], 0x96);
    EXPECT_EQ(b[4 + 18], 0x80);
    BinaryReader r(b);
    EXPECT_EQ(ReadString(r), "25 µm at 110 °C – €");
    // A character the code page lacks becomes '?'.
    EXPECT_EQ(Utf8ToCp1252("α"), "?");
}

TEST(StringRecordTest, BadLengthsAreReadErrors) {
    struct Case {
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases{
        {{0xff, 0xff, 0xff, 0xff}},            // -1
        {{0x00, 0x00, 0x00, 0x80}},            // INT_MIN
        {{5, 0, 0, 0, 'a', 'b'}},              // longer than what remains
        {{0xff, 0xff, 0xff, 0x7f, 'a', 'b'}},  // absurd
        {{3, 0}},                              // cut inside the count
    };
    for (const auto& c : cases) {
        BinaryReader r(c.bytes);
        EXPECT_THROW(ReadString(r), StreamError);
    }
}

TEST(StringRecordTest, TextIsCutAtTheFirstNul) {
    const std::vector<std::uint8_t> bytes{4, 0, 0, 0, 'a', 'b', 0, 'c'};
    BinaryReader r(bytes);
    EXPECT_EQ(ReadString(r), "ab");
    // The stored length, not the NUL, decides how far the reader moves, so a record after this one
    // would still be found.
    EXPECT_TRUE(r.AtEnd());
}

}  // namespace

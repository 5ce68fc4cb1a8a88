/*
 * Checks the conversion of a kinetic parameter to rmr0 and kappa, the recognition of column
 * headers, the initial track lengths and the record that stores their definitions. An integer kind
 * from 0 to 4 links these parts: a header is parsed into a kind, and the kind selects both the
 * kinetic formula and the initial length definition. The value -1 stands for no recognised kind.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "aft/Zorvaftkinetics.h"

using namespace kavra;

namespace {

struct KparCase {
    const char* name;
    std::int32_t kind;
    double x;
    double rmr0;
    // A tolerance of 0.0 demands the exact value, which suits results that are fixed at a limit.
    double tolerance;
};

class KineticsFromKparTest : public ::testing::TestWithParam<KparCase> {};

TEST_P(KineticsFromKparTest, Rmr0AndKappa) {
    const auto& c = GetParam();
    const auto k = zorvAFTKinetics::KineticsFromKpar(c.kind, c.x);
    EXPECT_NEAR(k.rmr0, c.rmr0, c.tolerance);
    // kappa is not independent: for each kind tested it is the complement of rmr0, so both change
    // together.
    EXPECT_DOUBLE_EQ(k.kappa, 1.0 - k.rmr0);
}

// Between its limits Dpar uses 1 - exp(0.647 * (x - 1.75) - 1.834); for 2.0 this is 1 - 0.187824 =
// 0.812176. At or below 1.75 the result is held at 0.84, at or above 4.58 at 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KineticsFromKparTest,
    ::testing::Values(KparCase{"dparAtLowerClamp", 0, 1.75, 0.84, 0.0}, KparCase{"dparBelowRange", 0, 1.0, 0.84, 0.0},
                      KparCase{"dparJustAbove", 0, 1.7501, 1.0 - std::exp(-1.834 + 0.647 * 0.0001), 1e-12},
                      KparCase{"dparJustAboveRounded", 0, 1.7501, 0.8402, 5e-5},
                      KparCase{"dpar2", 0, 2.0, 0.812176, 5e-7}, KparCase{"dparAtUpperClamp", 0, 4.58, 0.0, 0.0},
                      KparCase{"dparAboveRange", 0, 6.0, 0.0, 0.0}, KparCase{"clApfuEndMember", 1, 1.0, 0.0, 0.0},
                      // 0.13 in single precision is not above the single-precision 0.13.
                      KparCase{"clApfuAtEdge", 1, 0.87, 0.0, 0.0},
                      KparCase{"clApfuZero", 1, 0.0, 1.0 - std::exp(-1.834), 1e-7},
                      KparCase{"ohEndMember", 2, 1.0, 0.0, 0.0}, KparCase{"ohZero", 2, 0.0, 0.84, 1e-12},
                      KparCase{"ohHalf", 2, 0.5, 0.84 * (1.0 - std::pow(0.5, 4.5)), 1e-12},
                      // Beyond the end-member the base of the power would be negative.
                      KparCase{"ohBeyondEndMember", 2, 2.5, 0.84, 1e-12},
                      KparCase{"clWtZero", 3, 0.0, 1.0 - std::exp(-1.834), 1e-7},
                      KparCase{"clWtEndMember", 3, 1.0 / 0.2978, 0.0, 0.0}, KparCase{"rmr0Itself", 4, 0.73, 0.73, 0.0},
                      KparCase{"noKind", -1, 2.0, 0.0, 0.0}, KparCase{"unknownKind", 9, 2.0, 0.0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KineticsTest, DeviationIsSinglePrecision) {
    // 0.0 -> d = |0 - 1| = 1 exactly; 0.3 -> d = 0.7 rounded to float before use.
    const float d = static_cast<float>(std::fabs(0.3 - 1.0));
    const double expected = 1.0 - std::exp(2.107 * (1.0 - d) - 1.834);
    EXPECT_EQ(zorvAFTKinetics::KineticsFromKpar(1, 0.3).rmr0, expected);
    // Shows that float and double really differ for this input, as otherwise the equality above
    // would prove nothing.
    EXPECT_NE(expected, 1.0 - std::exp(2.107 * (1.0 - 0.7) - 1.834));
}

struct ParseCase {
    const char* header;
    std::int32_t kind;
};

class ParseKindTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseKindTest, RecognisesHeader) {
    EXPECT_EQ(zorvAFTKinetics::ParseKind(GetParam().header), GetParam().kind) << GetParam().header;
}

// Case, spaces and the dot in "wt." make no difference, but chlorine needs its unit: "cl" alone
// could mean kind 1 or kind 3 and gives -1.
INSTANTIATE_TEST_SUITE_P(Headers, ParseKindTest,
                         ::testing::Values(ParseCase{"Dpar (um)", 0}, ParseCase{"CL(apfu)", 1},
                                           ParseCase{"Cl (apfu)", 1}, ParseCase{"Cl (wt%)", 3},
                                           ParseCase{"cl(wt. %)", 3}, ParseCase{"OH", 2}, ParseCase{"Rmr0", 4},
                                           ParseCase{"cl", -1}, ParseCase{"Length", -1}, ParseCase{"", -1},
                                           ParseCase{"dpa", -1}));

TEST(KineticsTest, NamesAndUnits) {
    // The two escapes are the UTF-8 bytes of the micro sign.
    EXPECT_EQ(zorvAFTKinetics::KindName(0), "Dpar (\xC2\xB5m)");
    EXPECT_EQ(zorvAFTKinetics::KindName(3), "Cl (wt. %)");
    EXPECT_EQ(zorvAFTKinetics::KindName(7), "undefined");
    EXPECT_EQ(zorvAFTKinetics::KindName(-1), "undefined");
    EXPECT_EQ(zorvAFTKinetics::KindUnit(-1), "unknown");
    EXPECT_EQ(zorvAFTKinetics::KindUnit(4), "");
    EXPECT_EQ(zorvAFTKinetics::KindUnit(2), "apfu");
    EXPECT_EQ(zorvAFTKinetics().KindCount(), 5);
}

TEST(KineticsTest, InitialLengthFromDpar) {
    const zorvAFTKinetics k;
    // 15.63 + 0.283 * 2.0 = 16.196; the projected definition has its own coefficients.
    EXPECT_NEAR(k.InitialLength(0, false, 2.0), 16.196, 1e-12);
    EXPECT_NEAR(k.InitialLength(0, true, 2.0), 16.51, 1e-12);
    EXPECT_NEAR(k.InitialLength(3, true, 1.0), 16.495 + 0.17317, 1e-12);
    // A kind without a definition falls back on the default constant length.
    EXPECT_DOUBLE_EQ(k.InitialLength(-1, false, 2.0), 16.3);
    // The fallback constant is projected too: (16.3 + 6.655) / 1.381 is about 16.622.
    EXPECT_DOUBLE_EQ(k.InitialLength(5, true, 2.0), (16.3 + 6.655) / 1.381);
}

TEST(KineticsRecordTest, RoundTrip) {
    zorvAFTKinetics a;
    a.SetDparConversion(1.25, -0.5);
    a.SetLoDef(2, {0.1, 16.0, 0.2, 16.4});
    BinaryWriter w;
    ASSERT_EQ(a.SaveToStream(w), 0);
    // Version, slope, intercept and count, followed by five definitions of four float64 values
    // each: 184 bytes in total.
    EXPECT_EQ(w.Size(), 4u + 8 + 8 + 4 + 5 * 32);
    zorvAFTKinetics b;
    BinaryReader r(w.Bytes());
    ASSERT_EQ(b.LoadFromStream(r), 0);
    // Nothing may be left unread, because inside the parameters' record other records follow this
    // one.
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(b.DparConvSlope(), 1.25);
    EXPECT_EQ(b.DparConvIntercept(), -0.5);
    EXPECT_EQ(b.LoDefs(), a.LoDefs());
}

BinaryWriter KineticsRecord(std::int32_t count, std::int32_t defsWritten) {
    BinaryWriter w;
    w.WriteInt32(1);
    w.WriteFloat64(1.0);
    w.WriteFloat64(0.0);
    // The stated count and the number of definitions written are separate, so a record can
    // contradict itself.
    w.WriteInt32(count);
    for (std::int32_t i = 0; i < defsWritten; ++i) {
        // All four fields of definition i hold 10 + i, which makes 11.0 the mark of the second
        // one.
        for (int f = 0; f < 4; ++f) w.WriteFloat64(10.0 + i);
    }
    return w;
}

TEST(KineticsRecordTest, ResizesToTheCountRead) {
    zorvAFTKinetics k;
    const auto w = KineticsRecord(2, 2);
    BinaryReader r(w.Bytes());
    ASSERT_EQ(k.LoadFromStream(r), 0);
    EXPECT_EQ(k.KindCount(), 2);
    ASSERT_EQ(k.LoDefs().size(), 2u);
    EXPECT_EQ(k.LoDefs()[1].caxisIntercept, 11.0);
    // Kinds the record left out have no definition: no read past the list.
    EXPECT_DOUBLE_EQ(k.InitialLength(4, false, 1.0), 16.3);
    // Kind 4 lies outside the shortened list, so the call must neither write nor enlarge it.
    k.SetLoDef(4, {1, 2, 3, 4});
    EXPECT_EQ(k.LoDefs().size(), 2u);
}

TEST(KineticsRecordTest, AbsurdOrNegativeCountIsAReadError) {
    // One count is absurdly large, one negative, and 6 is just above the five definitions present.
    for (const std::int32_t count : {1000000, -1, 6}) {
        zorvAFTKinetics k;
        const auto w = KineticsRecord(count, 5);
        BinaryReader r(w.Bytes());
        EXPECT_EQ(k.LoadFromStream(r), 1) << count;
        // A failed load must leave the object with its original five definitions.
        EXPECT_EQ(k.LoDefs().size(), 5u) << count;
    }
}

}  // namespace

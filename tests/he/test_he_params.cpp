// He parameters: defaults, profile checks and the parameter record in both versions.

#include <gtest/gtest.h>

#include <cmath>

#include "he/Zorvheparams.h"

using namespace kavra;

namespace {

// Checks the He parameter object: its defaults, the rule for zoning profiles, and the record that
// SaveToStream writes and LoadFromStream reads, where 0 means success and 1 failure. ZonedParams
// fills an object for the round trip and truncation tests, and ExpectSameParams compares both ends
// of the round trip. Record sizes and offsets are written out as numbers, so a change of layout
// has to be carried into them.
TEST(HeParams, Defaults) {
    zorvHeParams p;
    EXPECT_FALSE(p.Zoned());
    EXPECT_EQ(p.Uppm(), 10.0);
    EXPECT_EQ(p.Thppm(), 40.0);
    EXPECT_EQ(p.Radius(), 100.0);
    EXPECT_EQ(p.AlphaMode(), kAlphaRedistribution);
    EXPECT_EQ(p.AlphaCorrection(), kCorrectionOrsbeck);
    EXPECT_EQ(p.AgeToReport(), kReportCorrected);
    EXPECT_EQ(p.UAxisMax(), 50.0);
    EXPECT_EQ(p.ThAxisMax(), 100.0);
    EXPECT_EQ(p.Minerals().Current().name, "Apatite");
    EXPECT_EQ(CalibrationLabel(p.Calibrations().Current(), p.Minerals()), "Farley, 2000 (Durango Apatite)");
    EXPECT_TRUE(p.UZoning().empty());
    EXPECT_TRUE(p.ThZoning().empty());
}

// A profile is either empty or has at least two nodes running from position 0 to position 1
// without going back. Equal positions are allowed and make a jump: at 0.5 the value goes from 8 to
// 9. The step from 0.6 back to 0.4 is refused, and so is a value that is not a number.
TEST(HeParams, WellFormedProfiles) {
    using P = std::vector<zoningNodeType>;
    EXPECT_TRUE(IsWellFormedProfile(P{}));
    EXPECT_TRUE(IsWellFormedProfile(P{{0, 5}, {1, 5}}));
    EXPECT_TRUE(IsWellFormedProfile(P{{0, 5}, {0.5, 8}, {0.5, 9}, {1, 5}}));
    EXPECT_FALSE(IsWellFormedProfile(P{{0, 5}}));
    EXPECT_FALSE(IsWellFormedProfile(P{{0.1, 5}, {1, 5}}));
    EXPECT_FALSE(IsWellFormedProfile(P{{0, 5}, {0.9, 5}}));
    EXPECT_FALSE(IsWellFormedProfile(P{{0, 5}, {0.6, 5}, {0.4, 5}, {1, 5}}));
    EXPECT_FALSE(IsWellFormedProfile(P{{0, 5}, {0.5, std::nan("")}, {1, 5}}));
}

// The plain settings all differ from the defaults tested above, so a field lost in saving or
// loading can't pass by keeping its default. Three U nodes against two Th nodes make mixed-up
// counts show too.
zorvHeParams ZonedParams() {
    zorvHeParams p;
    p.SetZoned(true);
    p.SetUppm(12.5);
    p.SetThppm(33.0);
    p.SetRadius(62.5);
    p.SetAlphaMode(kAlphaEjection);
    p.SetAlphaCorrection(kCorrectionFarley);
    p.SetAgeToReport(kReportUncorrected);
    p.SetUAxisMax(80.0);
    p.SetThAxisMax(120.0);
    p.SetZoning(std::vector<zoningNodeType>{{0, 20}, {0.3, 25}, {1, 5}}, std::vector<zoningNodeType>{{0, 40}, {1, 10}});
    p.Minerals().SetCurrent(1);
    p.Calibrations().SetCurrent(2);
    return p;
}

void ExpectSameParams(const zorvHeParams& a, const zorvHeParams& b) {
    EXPECT_EQ(a.Zoned(), b.Zoned());
    EXPECT_EQ(a.Uppm(), b.Uppm());
    EXPECT_EQ(a.Thppm(), b.Thppm());
    EXPECT_EQ(a.Radius(), b.Radius());
    EXPECT_EQ(a.AlphaMode(), b.AlphaMode());
    EXPECT_EQ(a.AlphaCorrection(), b.AlphaCorrection());
    EXPECT_EQ(a.AgeToReport(), b.AgeToReport());
    EXPECT_EQ(a.UAxisMax(), b.UAxisMax());
    EXPECT_EQ(a.ThAxisMax(), b.ThAxisMax());
    EXPECT_EQ(a.UZoning(), b.UZoning());
    EXPECT_EQ(a.ThZoning(), b.ThZoning());
    EXPECT_EQ(a.Minerals().CurrentIndex(), b.Minerals().CurrentIndex());
    EXPECT_EQ(a.Calibrations().CurrentIndex(), b.Calibrations().CurrentIndex());
}

TEST(HeParams, RecordRoundTripKeepsProfilesOfDifferentLengths) {
    const zorvHeParams p = ZonedParams();
    BinaryWriter w;
    ASSERT_EQ(p.SaveToStream(w), 0);
    // 4+1+4+4+5×8+4, 4+3×16, 4+2×16, minerals 8, calibrations 36.
    EXPECT_EQ(w.Size(), 57u + 52u + 36u + 8u + 36u);
    zorvHeParams back;
    BinaryReader r(w.Bytes());
    ASSERT_EQ(back.LoadFromStream(r), 0);
    // Bytes left over would mean that loading reads less than saving wrote, which would misplace
    // whatever follows the record in a stream.
    EXPECT_TRUE(r.AtEnd());
    ExpectSameParams(p, back);
}

TEST(HeParams, UnusedProfilesAndEmptyProfilesSurvive) {
    zorvHeParams p;
    p.SetZoning(std::vector<zoningNodeType>{{0, 1}, {1, 2}}, {});
    BinaryWriter w;
    ASSERT_EQ(p.SaveToStream(w), 0);
    zorvHeParams back;
    BinaryReader r(w.Bytes());
    ASSERT_EQ(back.LoadFromStream(r), 0);
    EXPECT_FALSE(back.Zoned());
    EXPECT_EQ(back.UZoning().size(), 2u);
    EXPECT_TRUE(back.ThZoning().empty());
}

// Version 1: no alphaCorrection field; the value already there stays.
TEST(HeParams, VersionOneKeepsAlphaCorrection) {
    BinaryWriter w;
    w.WriteInt32(1);
    w.WriteBool(false);
    w.WriteInt32(kAlphaEjection);
    w.WriteInt32(kReportCorrected);
    // Order matters: the first value comes back as Uppm, 11, and the last as Radius, 75.
    for (double v : {11.0, 44.0, 50.0, 100.0, 75.0}) w.WriteFloat64(v);
    w.WriteInt32(0);
    w.WriteInt32(0);
    zorvHeMinerals().SaveToStream(w);
    zorvHeCalibrations().SaveToStream(w);
    // Two starting values, because a load that reset the field to a fixed one would still pass for
    // that one.
    for (std::int32_t before : {kCorrectionOrsbeck, kCorrectionFarley}) {
        zorvHeParams p;
        p.SetAlphaCorrection(before);
        BinaryReader r(w.Bytes());
        ASSERT_EQ(p.LoadFromStream(r), 0);
        EXPECT_TRUE(r.AtEnd());
        EXPECT_EQ(p.AlphaCorrection(), before);
        EXPECT_EQ(p.Radius(), 75.0);
        EXPECT_EQ(p.Uppm(), 11.0);
        EXPECT_EQ(p.AlphaMode(), kAlphaEjection);
    }
}

TEST(HeParams, TruncatedOrHostileRecordsFail) {
    BinaryWriter w;
    ASSERT_EQ(ZonedParams().SaveToStream(w), 0);
    const auto& bytes = w.Bytes();
    // Stops one byte short of the full 189, since the whole record does load.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        zorvHeParams p;
        BinaryReader r(std::span<const std::uint8_t>(bytes).first(cut));
        EXPECT_EQ(p.LoadFromStream(r), 1) << cut;
    }
    // A node count far beyond the bytes that remain is refused before anything grows.
    std::vector<std::uint8_t> hostile(bytes.begin(), bytes.end());
    // The U node count follows the 57 bytes of fixed fields. Low byte first, ff ff ff 7f reads as
    // 2147483647, the largest positive 32-bit value, so a check for negative counts alone would
    // let it through.
    const std::size_t uCountAt = 57;
    hostile[uCountAt] = 0xff;
    hostile[uCountAt + 1] = 0xff;
    hostile[uCountAt + 2] = 0xff;
    hostile[uCountAt + 3] = 0x7f;
    zorvHeParams p;
    BinaryReader r(hostile);
    EXPECT_EQ(p.LoadFromStream(r), 1);
    EXPECT_TRUE(p.UZoning().empty());
}

}  // namespace

// Mineral and calibration tables, their labels, the D0 conversion and their records.

#include <gtest/gtest.h>

#include <cmath>

#include "core/Kavrautils.h"
#include "he/Zorvheminerals.h"

using namespace kavra;

namespace {

// Checks the mineral and calibration tables against fixed values, then passes their records
// through a writer and a reader. The tests begin with default-constructed tables, so their
// expectations rest on the built-in entries. Record tests fill a BinaryWriter, through
// SaveToStream or field by field, and load the bytes into a fresh table. A load answers 0 when it
// accepts a record and 1 when it refuses one, after which the tests look at the table's contents
// or at the reader's position.
TEST(HeTables, MineralsAndAlphaCapability) {
    zorvHeMinerals m;
    ASSERT_EQ(m.Count(), 4);
    EXPECT_EQ(m.CurrentIndex(), 0);
    EXPECT_EQ(m.Current().name, "Apatite");
    EXPECT_DOUBLE_EQ(m.Mineral(2).stopU238, 16.65);
    EXPECT_DOUBLE_EQ(m.Mineral(1).stopTh232, 20.68);
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_TRUE(zorvHeMinerals::IsAlphaCapable(m.Mineral(i))) << i;
    EXPECT_FALSE(zorvHeMinerals::IsAlphaCapable(m.Mineral(3)));
    EXPECT_FALSE(m.SetCurrent(4));
    EXPECT_FALSE(m.SetCurrent(-1));
    EXPECT_EQ(m.CurrentIndex(), 0);
}

TEST(HeTables, CalibrationLabelsInTableOrder) {
    zorvHeCalibrations c;
    zorvHeMinerals m;
    const char* expected[] = {"Farley, 2000 (Durango Apatite)", "Wolf et al., 1996 (Apatite)",
                              "Reiners and Farley, 1999 (Titanite)", "Reiners et al., 2004 (Zircon)", "Other"};
    ASSERT_EQ(c.Count(), 5);
    for (std::int32_t i = 0; i < c.Count(); ++i) EXPECT_EQ(CalibrationLabel(c.Calibration(i), m), expected[i]);
    EXPECT_TRUE(c.Calibration(4).IsEditable());
    EXPECT_FALSE(c.Calibration(0).IsEditable());
}

struct D0Case {
    std::int32_t form;
    double diffusivity;
    double radius;
    double d0;
};

TEST(HeTables, DiffusivityToD0) {
    // a = R × 1e-4 cm.
    const D0Case cases[] = {
        {0, 50.0, 100.0, 50.0},
        {1, 3.0, 100.0, 3.0 * 0.01 * 0.01},
        {2, 2.0, 100.0, 100.0},
        {3, 7.82, 60.0, std::pow(10.0, 7.82) * 0.006 * 0.006},
    };
    // The tolerance is relative, because the expected values run from 3e-4 to about 2.4e3.
    for (const auto& c : cases) EXPECT_NEAR(D0FromDiffusivity(c.diffusivity, c.form, c.radius), c.d0, 1e-12 * c.d0);
    EXPECT_STREQ(DiffusivityUnits(0), "cm²/sec");
    EXPECT_STREQ(DiffusivityUnits(1), "1/sec");
    EXPECT_STREQ(DiffusivityUnits(2), "cm²/sec");
    EXPECT_STREQ(DiffusivityUnits(3), "1/sec");
}

TEST(HeTables, OnlyWolfDependsOnTheRadius) {
    zorvHeCalibrations c;
    for (std::int32_t i = 0; i < 4; ++i) {
        c.SetCurrent(i);
        // Doubling the radius makes a² four times larger, so a ratio of 4 marks a diffusivity
        // given per a² and a ratio of 1 marks a plain D0.
        const double ratio = c.CurrentD0(120.0) / c.CurrentD0(60.0);
        EXPECT_NEAR(ratio, i == 1 ? 4.0 : 1.0, 1e-12) << i;
    }
}

// The reader is built from a span over the writer's bytes, so keep the writer alive and unchanged
// while reading.
BinaryReader ReaderOf(const BinaryWriter& w) {
    return BinaryReader(std::span<const std::uint8_t>(w.Bytes()));
}

TEST(HeTables, OtherCalibrationRoundTrip) {
    zorvHeCalibrations c;
    // Entry 4 is the editable one, so it has to be current before the setters run.
    c.SetCurrent(4);
    c.SetActivationEnergy(40.5);
    c.SetDiffusivity(-1.25);
    ASSERT_TRUE(c.SetDiffusivityForm(3));
    ASSERT_TRUE(c.SetMineral(2));
    BinaryWriter w;
    ASSERT_EQ(c.SaveToStream(w), 0);
    // Version and current index take 4 bytes each. The entry takes 28: a leading int32, two
    // doubles and two more int32 values, 4 + 16 + 8.
    EXPECT_EQ(w.Size(), 4u + 4u + 28u);

    zorvHeCalibrations back;
    auto r = ReaderOf(w);
    ASSERT_EQ(back.LoadFromStream(r), 0);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(back.CurrentIndex(), 4);
    EXPECT_DOUBLE_EQ(back.Current().activationEnergy, 40.5);
    EXPECT_DOUBLE_EQ(back.Current().diffusivity, -1.25);
    EXPECT_EQ(back.Current().diffusivityForm, 3);
    EXPECT_EQ(back.Current().mineral, 2);
    // Built-in entries are never stored.
    EXPECT_DOUBLE_EQ(back.Calibration(0).activationEnergy, 32.9);
}

// The two strings must be read past but not kept: the version-1 tests expect the built-in names
// after loading.
void WriteV1Entry(BinaryWriter& w, double e, double d, std::int32_t form, std::int32_t mineral) {
    w.WriteInt32(1);
    w.WriteFloat64(e);
    w.WriteFloat64(d);
    w.WriteInt32(form);
    w.WriteInt32(mineral);
    WriteString(w, "name in file");
    WriteString(w, "material in file");
}

TEST(HeTables, VersionOneCutsTheTable) {
    BinaryWriter w;
    w.WriteInt32(1);
    w.WriteInt32(2);  // current
    w.WriteInt32(3);
    // Entry i gets energy 30 + i and form i, so a value landing in the wrong slot shows up below.
    for (int i = 0; i < 3; ++i) WriteV1Entry(w, 30.0 + i, 1.0 + i, i, i);
    zorvHeCalibrations c;
    auto r = ReaderOf(w);
    ASSERT_EQ(c.LoadFromStream(r), 0);
    EXPECT_TRUE(r.AtEnd());
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c.CurrentIndex(), 2);
    EXPECT_EQ(c.Calibration(0).name, "Farley, 2000");
    EXPECT_EQ(c.Calibration(1).name, "Wolf et al., 1996");
    EXPECT_EQ(c.Calibration(2).name, "Reiners and Farley, 1999");
    EXPECT_DOUBLE_EQ(c.Calibration(1).activationEnergy, 31.0);
    EXPECT_EQ(c.Calibration(2).diffusivityForm, 2);
}

// More entries than the built-in table: the extra entries are read past and dropped, and the
// records after them are still read from the right place.
TEST(HeTables, VersionOneWithMoreEntriesThanTheTable) {
    BinaryWriter w;
    w.WriteInt32(1);
    w.WriteInt32(4);
    w.WriteInt32(7);
    for (int i = 0; i < 7; ++i) WriteV1Entry(w, 30.0 + i, 1.0, 0, 0);
    w.WriteInt32(12345);  // whatever follows in the document
    zorvHeCalibrations c;
    auto r = ReaderOf(w);
    ASSERT_EQ(c.LoadFromStream(r), 0);
    EXPECT_EQ(c.Count(), 5);
    EXPECT_DOUBLE_EQ(c.Calibration(4).activationEnergy, 34.0);
    EXPECT_EQ(c.Calibration(4).name, "Other");
    // Reading the marker proves that the two surplus entries were consumed to their last byte.
    EXPECT_EQ(r.ReadInt32(), 12345);
}

TEST(HeTables, HostileCalibrationRecordsFail) {
    auto v2 = [](std::int32_t current, std::int32_t form, std::int32_t mineral) {
        BinaryWriter w;
        w.WriteInt32(2);
        w.WriteInt32(current);
        w.WriteInt32(2);
        w.WriteFloat64(30.0);
        w.WriteFloat64(1.0);
        w.WriteInt32(form);
        w.WriteInt32(mineral);
        return w;
    };
    // One field is out of range in each record: current index 5, then -1, form 4, and mineral 9.
    const BinaryWriter bad[] = {v2(5, 0, 0), v2(-1, 0, 0), v2(0, 4, 0), v2(0, 0, 9)};
    for (const auto& w : bad) {
        zorvHeCalibrations c;
        auto r = ReaderOf(w);
        EXPECT_EQ(c.LoadFromStream(r), 1);
        EXPECT_TRUE(c.IsValidIndex(c.CurrentIndex()));
    }
    // A version-1 count larger than the bytes that follow, and a count of zero.
    for (std::int32_t count : {1000000, 0, -3}) {
        BinaryWriter w;
        w.WriteInt32(1);
        w.WriteInt32(0);
        w.WriteInt32(count);
        zorvHeCalibrations c;
        auto r = ReaderOf(w);
        EXPECT_EQ(c.LoadFromStream(r), 1) << count;
        EXPECT_EQ(c.Count(), 5);
    }
    // Truncated anywhere.
    const BinaryWriter good = v2(1, 0, 0);
    // The cut stops one byte short of the full record, so each prefix, the empty one included, has
    // to be refused.
    for (std::size_t cut = 0; cut < good.Size(); ++cut) {
        zorvHeCalibrations c;
        BinaryReader r(std::span<const std::uint8_t>(good.Bytes()).first(cut));
        EXPECT_EQ(c.LoadFromStream(r), 1) << cut;
    }
}

TEST(HeTables, MineralsRecord) {
    zorvHeMinerals m;
    m.SetCurrent(2);
    BinaryWriter w;
    ASSERT_EQ(m.SaveToStream(w), 0);
    // Version 1, then mineral index 2, both as little-endian int32.
    EXPECT_EQ(w.Bytes(), (std::vector<std::uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}));
    zorvHeMinerals back;
    auto r = ReaderOf(w);
    ASSERT_EQ(back.LoadFromStream(r), 0);
    EXPECT_EQ(back.Current().name, "Zircon");

    BinaryWriter bad;
    bad.WriteInt32(1);
    bad.WriteInt32(4);
    zorvHeMinerals keep;
    auto rb = ReaderOf(bad);
    EXPECT_EQ(keep.LoadFromStream(rb), 1);
    EXPECT_EQ(keep.CurrentIndex(), 0);
}

}  // namespace

/*
 * Checks the dating of grains, the validity rules for a calibration, the projection of track
 * lengths and the binary record of zorvFTData. The dating tests set up an object through MakeData,
 * hand CalculateAge a grain record and compare the age and errors it writes into that record with
 * figures worked out beforehand. The record tests save SampleData to memory, then load it whole,
 * cut short or with altered bytes. The calibration and both modes must be set before CalculateAge
 * is called, because it takes them from the object and only the grain from its argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ftdata/Zorvftdata.h"

using namespace kavra;

namespace {

// The last two fields change meaning with the mode: rhoD and nd hold the track density and its
// count for the traditional mode, but the fluence and its error for phi. LA-ICPMS ignores both.
struct Calibration {
    std::int32_t zetaMode;
    double zeta, sigmaZeta, rhoD, nd;
};

zorvFTData MakeData(const Calibration& c, std::int32_t uncertaintyMode) {
    zorvFTData d;
    d.SetZetaMode(c.zetaMode);
    d.SetUncertaintyMode(uncertaintyMode);
    d.SetZeta(c.zeta);
    d.SetSigmaZeta(c.sigmaZeta);
    d.SetRhoD(c.rhoD);
    d.SetNd(c.nd);
    return d;
}

// The laser fields keep their defaults, which is enough for the traditional and phi modes because
// these date a grain from the ratio ns/ni.
ageType Counts(std::int32_t ns, std::int32_t ni) {
    ageType a;
    a.ns = ns;
    a.ni = ni;
    return a;
}

// LA-ICPMS dating has no induced count; area · ratio takes its place. With ζ = 5, x = 5 · 50 / (2
// · 1e-4 · 0.01) = 1.25e8, which gives the 123.80 expected below.
ageType Laser(std::int32_t ns, double area, double ratio, double ratioSigma) {
    ageType a;
    a.ns = ns;
    a.area = area;
    a.ratio = ratio;
    a.ratioSigma = ratioSigma;
    return a;
}

// ζ = 350, σζ = 10, ρd = 1.0e6, Nd = 2000.
const Calibration kTraditional{kZetaTraditional, 350, 10, 1.0e6, 2000};
// Calibration factor 1 ± 0.02, fluence φ = 2e15 ± 2e13.
const Calibration kPhi{kZetaPhi, 1.0, 0.02, 2e15, 2e13};
// ζ = 5 ± 0.1; ρd and Nd are not used.
const Calibration kLaser{kZetaLaIcpms, 5.0, 0.1, 0.0, 0.0};

struct AgeCase {
    const char* name;
    Calibration calibration;
    std::int32_t uncertaintyMode;
    ageType record;
    // relError is a fraction, not a percentage, and is the same in all uncertainty modes. For the
    // first case 1 SE is 172.667 · 0.1460 = 25.21, and 2 SE doubles it. The 95% errors are uneven
    // because the limits are ages at x · exp(±2s): 1.75e8 · exp(-0.2920) = 1.3068e8 dates to
    // 129.38, which is 43.29 below the age, while the upper limit lies 57.52 above it.
    double age, errMinus, errPlus, relError;
};

// Expected values from the age equations evaluated independently in double precision.
const AgeCase kAgeCases[] = {
    // x = 1.75e8, age = 6446.414182111201 · ln(1 + 1.55125e-10 · 1.75e8);
    // s² = 0.01 + 0.01 + 0.0005 + (10/350)².
    {"traditional 1 SE", kTraditional, kUncertainty1SE, Counts(100, 100), 172.66678067935032, 25.209543064026558,
     25.209543064026558, 0.1460011182512389},
    {"traditional 2 SE", kTraditional, kUncertainty2SE, Counts(100, 100), 172.66678067935032, 50.419086128053117,
     50.419086128053117, 0.1460011182512389},
    {"traditional 95% +/-", kTraditional, kUncertainty95PlusMinus, Counts(100, 100), 172.66678067935032,
     43.289584936457771, 57.517773310498768, 0.1460011182512389},
    {"traditional 95% int.", kTraditional, kUncertainty95Interval, Counts(100, 100), 172.66678067935032,
     43.289584936457771, 57.517773310498768, 0.1460011182512389},
    {"traditional Nd 0 drops its term",
     {kZetaTraditional, 350, 10, 1.0e6, 0},
     kUncertainty1SE,
     Counts(100, 100),
     172.66678067935032,
     24.912128630888294,
     24.912128630888294,
     0.14427864197660112},
    // ns = 0: 2 SE is twice the age of one track; 95% is [0, age of three tracks].
    {"traditional ns 0, 2 SE", kTraditional, kUncertainty2SE, Counts(0, 20), 0.0, 17.4881339784882, 17.4881339784882,
     0.22653107188774843},
    {"traditional ns 0, 95% +/-", kTraditional, kUncertainty95PlusMinus, Counts(0, 20), 0.0, 0.0, 26.196699235768296,
     0.22653107188774843},
    {"phi 1 SE", kPhi, kUncertainty1SE, Counts(80, 120), 65.234318863092909, 9.5316684025668224, 9.5316684025668224,
     0.14611432400437735},
    {"phi 95% +/-", kPhi, kUncertainty95PlusMinus, Counts(80, 120), 65.234318863092909, 16.468177828788562,
     21.991923573900507, 0.14611432400437735},
    // Upper limit from the ratio 20^(1/20) − 1.
    {"phi ns 0, 95% int.", kPhi, kUncertainty95Interval, Counts(0, 19), 0.0, 0.0, 15.872179507040991,
     0.23053772206146925},
    {"phi ns 0, 1 SE", kPhi, kUncertainty1SE, Counts(0, 19), 0.0, 5.1741469210420519, 5.1741469210420519,
     0.23053772206146925},
    {"LA-ICPMS 1 SE", kLaser, kUncertainty1SE, Laser(50, 1e-4, 0.01, 0.0005), 123.80352809210787, 18.734873383837467,
     18.734873383837467, 0.15132745950421556},
    {"LA-ICPMS 2 SE", kLaser, kUncertainty2SE, Laser(50, 1e-4, 0.01, 0.0005), 123.80352809210787, 37.469746767674934,
     37.469746767674934, 0.15132745950421556},
    {"LA-ICPMS 95% int.", kLaser, kUncertainty95Interval, Laser(50, 1e-4, 0.01, 0.0005), 123.80352809210787,
     32.102114374166405, 43.195473456092159, 0.15132745950421556},
    // Pooled LA-ICPMS counts of two grains (area 1e-4 and 2e-4 cm², Pcorr 0.5 and 0.25,
    // σ 0.02 and 0.01, Ns 30 and 20): area 1, ratio Σ(ratio · area) = 1e-4,
    // σ = sqrt(Σ(σ · area)²).
    {"LA-ICPMS pooled", kLaser, kUncertainty1SE, Laser(50, 1.0, 1e-4, 2.8284271247461907e-06), 1.2498788242582577,
     0.18198510377769697, 0.18198510377769697, 0.14560219778561037},
    // Without spontaneous tracks: the age of one track (SE) or three (95 %), and the relative
    // error of the ratio and ζ alone.
    {"LA-ICPMS ns 0, 1 SE", kLaser, kUncertainty1SE, Laser(0, 1e-4, 0.01, 0.0005), 0.0, 2.499515359671213,
     2.499515359671213, 0.05385164807134505},
    {"LA-ICPMS ns 0, 95% +/-", kLaser, kUncertainty95PlusMinus, Laser(0, 1e-4, 0.01, 0.0005), 0.0, 0.0,
     7.4956404903922085, 0.05385164807134505},
};

TEST(CalculateAgeTest, SingleGrainsAndPooledCountsInEveryMode) {
    for (const AgeCase& c : kAgeCases) {
        const zorvFTData d = MakeData(c.calibration, c.uncertaintyMode);
        ageType r = c.record;
        // A relative error cannot be negative, so -1 would show that the call left the output
        // unset.
        double relError = -1.0;
        d.CalculateAge(r, relError);
        // The tolerance grows with the age but has a floor: about 1.7e-8 at 172.67, and 1e-10 when
        // the age is 0, where a purely relative one would demand exact equality.
        const double tol = 1e-10 * std::max(1.0, c.age);
        EXPECT_NEAR(r.age, c.age, tol) << c.name;
        EXPECT_NEAR(r.errMinus, c.errMinus, tol) << c.name;
        EXPECT_NEAR(r.errPlus, c.errPlus, tol) << c.name;
        EXPECT_NEAR(relError, c.relError, 1e-12) << c.name;
        // Counts and kinetic value are left alone; the short form gives the same record.
        EXPECT_EQ(r.ns, c.record.ns);
        EXPECT_EQ(r.ni, c.record.ni);
        // Starts again from the untouched record, since r already holds results and would hide a
        // short form that writes nothing.
        ageType shortForm = c.record;
        d.CalculateAge(shortForm);
        EXPECT_EQ(shortForm, r) << c.name;
    }
}

// Derives the expected errors from CalculateAge itself by dating the same grain with one or three
// tracks. The phi calibration is not in the list because its 95% limit follows another rule: for
// 19 induced tracks it uses the ratio 20^(1/20) - 1 = 0.1616, not 3/19 = 0.1579.
TEST(CalculateAgeTest, ZeroSpontaneousTracksUseTheAgeOfOneOrThreeTracks) {
    for (const Calibration& cal : {kTraditional, kLaser}) {
        const bool laser = cal.zetaMode == kZetaLaIcpms;
        auto grain = [&](std::int32_t ns) { return laser ? Laser(ns, 2e-4, 0.02, 0.001) : Counts(ns, 20); };
        auto ageOf = [&](std::int32_t ns) {
            ageType r = grain(ns);
            // Any uncertainty mode would do here, as the mode affects the errors and not the age.
            MakeData(cal, kUncertainty1SE).CalculateAge(r);
            return r.age;
        };
        ageType twoSE = grain(0);
        MakeData(cal, kUncertainty2SE).CalculateAge(twoSE);
        EXPECT_EQ(twoSE.age, 0.0);
        // The lower error is not cut off at the age: it is twice the one-track age although the
        // age itself is 0. Only the 95% modes set it to 0.
        EXPECT_DOUBLE_EQ(twoSE.errMinus, 2.0 * ageOf(1));
        EXPECT_DOUBLE_EQ(twoSE.errPlus, 2.0 * ageOf(1));
        for (std::int32_t mode : {kUncertainty95PlusMinus, kUncertainty95Interval}) {
            ageType r = grain(0);
            MakeData(cal, mode).CalculateAge(r);
            EXPECT_EQ(r.errMinus, 0.0);
            EXPECT_DOUBLE_EQ(r.errPlus, ageOf(3));
        }
    }
}

TEST(CalculateAgeTest, RecordsThatCannotBeDatedGetZeroAgeAndErrors) {
    struct Case {
        const char* name;
        Calibration calibration;
        ageType record;
    };
    // Several cases have ns = 0 together with an unusable denominator, so the rule for grains
    // without spontaneous tracks must not be reached before the denominator is checked. In the
    // overflow case the inputs are finite, but 350 · 1e308 exceeds the largest double, about
    // 1.8e308, so checking the inputs alone would not catch it.
    const Case cases[] = {
        {"no tracks at all", kTraditional, Counts(0, 0)},
        {"no induced tracks", kTraditional, Counts(10, 0)},
        {"phi without induced tracks", kPhi, Counts(5, 0)},
        {"negative count", kTraditional, Counts(-3, 10)},
        {"LA-ICPMS zero area", kLaser, Laser(40, 0.0, 0.01, 0.001)},
        {"LA-ICPMS zero ratio", kLaser, Laser(40, 1e-4, 0.0, 0.001)},
        {"LA-ICPMS zero area and ns", kLaser, Laser(0, 0.0, 0.01, 0.001)},
        {"LA-ICPMS negative area", kLaser, Laser(40, -1e-4, 0.01, 0.001)},
        {"zeta 0", {kZetaTraditional, 0, 10, 1e6, 2000}, Counts(10, 10)},
        {"rho_d 0", {kZetaTraditional, 350, 10, 0, 2000}, Counts(10, 10)},
        {"phi fluence 0", {kZetaPhi, 1, 0.02, 0, 2e13}, Counts(10, 10)},
        {"LA-ICPMS zeta 0", {kZetaLaIcpms, 0, 0.1, 0, 0}, Laser(40, 1e-4, 0.01, 0.001)},
        {"unknown zeta mode", {7, 350, 10, 1e6, 2000}, Counts(10, 10)},
        {"rho_d overflows", {kZetaTraditional, 350, 10, 1e308, 2000}, Counts(10, 10)},
    };
    for (const Case& c : cases) {
        // Modes 0 to 3 are the four uncertainty modes; a grain that cannot be dated must give the
        // same zeros in all of them, even where 95% errors are otherwise built from three tracks.
        for (std::int32_t mode = 0; mode < 4; ++mode) {
            ageType r = c.record;
            r.age = r.errMinus = r.errPlus = 99.0;  // stale values must not survive
            double relError = 99.0;
            MakeData(c.calibration, mode).CalculateAge(r, relError);
            EXPECT_EQ(r.age, 0.0) << c.name << " mode " << mode;
            EXPECT_EQ(r.errMinus, 0.0) << c.name;
            EXPECT_EQ(r.errPlus, 0.0) << c.name;
            EXPECT_EQ(relError, 0.0) << c.name;
        }
    }
}

// Crosses values whose products leave the range of a double although each one is finite: area ·
// ratio becomes 0 for 1e-300 · 1e-300 and infinite for 1e300 · 1e300, and sigma over ratio can
// overflow as well. Such grains may get any finite, non-negative age, so no particular figure is
// expected.
TEST(CalculateAgeTest, LaserGrainsStayFiniteWhateverTheirValues) {
    const double values[] = {0.0, 1e-300, 1e-12, 0.5, 1.0, 1e12, 1e300};
    for (std::int32_t mode = 0; mode < 4; ++mode)
        for (std::int32_t ns : {0, 1, 1000000})
            for (double area : values)
                for (double ratio : values)
                    for (double sigma : {0.0, 0.5, 1e300}) {
                        ageType r = Laser(ns, area, ratio, sigma);
                        double relError = 0.0;
                        MakeData(kLaser, mode).CalculateAge(r, relError);
                        ASSERT_TRUE(std::isfinite(r.age) && std::isfinite(r.errMinus) && std::isfinite(r.errPlus) &&
                                    std::isfinite(relError))
                            << ns << " " << area << " " << ratio << " " << sigma;
                        ASSERT_GE(r.age, 0.0);
                    }
}

// Validity is stricter than what CalculateAge accepts: a traditional calibration with Nd = 0 is
// invalid here, yet the age table above dates a grain with it by dropping the 1/Nd term. The error
// of ζ may equal ζ but not exceed it. NaN makes comparisons false, so a test written as "reject if
// ζ <= 0" would let it through.
TEST(CalibrationTest, Validity) {
    struct Case {
        Calibration calibration;
        bool valid;
    };
    const Case cases[] = {
        {kTraditional, true},
        {{kZetaTraditional, 350, 400, 1e6, 2000}, false},  // σζ > ζ
        {{kZetaTraditional, 350, 350, 1e6, 2000}, true},   // σζ = ζ
        {{kZetaTraditional, 0, 0, 1e6, 2000}, false},
        {{kZetaTraditional, 350, 0, 1e6, 2000}, false},
        {{kZetaTraditional, 350, 10, 0, 2000}, false},
        {{kZetaTraditional, 350, 10, 1e6, 0}, false},
        {{kZetaPhi, 1, 0.02, 2e15, 0}, false},
        {{kZetaLaIcpms, 5, 0.1, 0, 0}, true},  // ρd and Nd not used
        {{kZetaLaIcpms, 5, 6, 0, 0}, false},
        {{kZetaTraditional, std::numeric_limits<double>::quiet_NaN(), 10, 1e6, 2000}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeData(c.calibration, 0).IsCalibrationValid(), c.valid)
            << c.calibration.zetaMode << " " << c.calibration.zeta << " " << c.calibration.sigmaZeta;
}

TEST(TrackTest, ProjectionFillsTheProjectedFields) {
    // Uses its two arguments differently so that swapped ones show up: angle 40 and length 12.5
    // give 13.5, while the reverse order would give 41.
    const ProjectFn shorten = [](double angle, double length) { return angle > 0 ? length + 1.0 : length; };
    const tlType t = MakeTrack(12.5, 40.0, 16.2, 2.1, shorten);
    // Field order is length, Lo, angle, projected length, projected Lo, reserved, kinetic value.
    // Lo is projected at the track's own angle too, hence 17.2.
    EXPECT_EQ(t, (tlType{12.5, 16.2, 40.0, 13.5, 17.2, 0.0, 2.1}));
    // With no projection function the projected fields repeat the measured ones, so code that
    // reads them needs no special case.
    const tlType plain = MakeTrack(12.5, 40.0, 16.2, 0.0, nullptr);
    EXPECT_EQ(plain.lengthC, 12.5);
    EXPECT_EQ(plain.loC, 16.2);

    zorvFTData d;
    d.Lengths() = {t, plain};
    // An index outside the list, here 2 for two tracks and -1, yields 0 instead of reading past
    // the end.
    EXPECT_EQ(d.TrackLength(0), 12.5);
    EXPECT_EQ(d.TrackLength(2), 0.0);
    EXPECT_EQ(d.TrackLength(-1), 0.0);
}

// The first grain is really dated; the second carries made-up results 1, 2 and 3. With ns = 0
// CalculateAge would give it age 0, so finding these numbers after a load proves that stored
// results are not recomputed. The reserved track field stays 0 because saving writes 0 there and
// the round trip compares whole tracks.
zorvFTData SampleData() {
    zorvFTData d = MakeData({kZetaLaIcpms, 5.5, 0.25, 1.5e6, 3000}, kUncertainty95Interval);
    d.SetChanged(true);
    ageType a = Laser(12, 1.2e-4, 0.031, 0.002);
    a.kpar = 1.9;
    d.CalculateAge(a);
    ageType b = Counts(0, 14);
    b.age = 1.0;
    b.errMinus = 2.0;
    b.errPlus = 3.0;
    b.kpar = 2.4;
    d.Ages() = {a, b};
    d.Lengths() = {{14.2, 16.3, 35.0, 15.0, 16.9, 0.0, 1.8}, {9.8, 16.3, 71.5, 12.1, 16.9, 0.0, 2.2}};
    return d;
}

// Compares the stored fields only. The changed flag and the histogram bins are not in the record,
// so the round-trip test looks at them separately.
void ExpectSameRecord(const zorvFTData& a, const zorvFTData& b) {
    EXPECT_EQ(a.GetUncertaintyMode(), b.GetUncertaintyMode());
    EXPECT_EQ(a.GetZetaMode(), b.GetZetaMode());
    EXPECT_EQ(a.GetZeta(), b.GetZeta());
    EXPECT_EQ(a.GetSigmaZeta(), b.GetSigmaZeta());
    EXPECT_EQ(a.GetRhoD(), b.GetRhoD());
    EXPECT_EQ(a.GetNd(), b.GetNd());
    EXPECT_EQ(a.Ages(), b.Ages());
    EXPECT_EQ(a.Lengths(), b.Lengths());
}

TEST(FTDataRecordTest, RoundTripReproducesEveryField) {
    const zorvFTData d = SampleData();
    BinaryWriter out;
    // A grain's 64 bytes are two 4-byte counts and seven doubles, a track's 56 bytes are seven
    // doubles. With two of each the record comes to 292 bytes.
    ASSERT_EQ(d.SaveToStream(out), 0);
    // version, mode, four calibration values, zeta mode, two counts, 64-byte grains, 56-byte tracks.
    EXPECT_EQ(out.Size(), 4u + 4 + 32 + 4 + 4 + 2 * 64 + 4 + 2 * 56);

    BinaryReader in(out.Bytes());
    zorvFTData back;
    ASSERT_EQ(back.LoadFromStream(in), 0);
    EXPECT_TRUE(in.AtEnd());
    ExpectSameRecord(back, d);
    EXPECT_FALSE(back.IsChanged());  // not saved
    EXPECT_EQ(back.HistogramBins(), 20);
    // Stored ages are kept as they are, not recomputed.
    EXPECT_EQ(back.Ages()[1].errPlus, 3.0);
}

TEST(FTDataRecordTest, ReservedFieldIsWrittenAsZero) {
    zorvFTData d;
    d.Lengths() = {{14.0, 16.0, 30.0, 14.5, 16.4, 77.0, 2.0}};
    BinaryWriter out;
    ASSERT_EQ(d.SaveToStream(out), 0);
    BinaryReader in(out.Bytes());
    // Skips the header, an empty grain list, the track count and five doubles of the first track,
    // 92 bytes in all, to land on the sixth double, the reserved field that holds 77 in memory.
    in.Skip(4 + 4 + 32 + 4 + 4 + 4 + 5 * 8);
    EXPECT_EQ(in.ReadFloat64(), 0.0);
}

TEST(FTDataRecordTest, VersionOneGrainsHaveNoLaserFields) {
    // Written by hand because SaveToStream produces the newer layout. Version 1 has no zeta mode
    // after the four calibration values, and a grain takes 40 bytes: two counts and four doubles.
    BinaryWriter v1;
    v1.WriteInt32(1);
    v1.WriteInt32(kUncertainty2SE);
    v1.WriteFloat64(350);
    v1.WriteFloat64(10);
    v1.WriteFloat64(1e6);
    v1.WriteFloat64(2000);
    v1.WriteUInt32(2);
    for (int g = 0; g < 2; ++g) {
        v1.WriteInt32(10 + g);
        v1.WriteInt32(20 + g);
        v1.WriteFloat64(100.0 + g);  // age
        v1.WriteFloat64(5.0 + g);    // errMinus
        v1.WriteFloat64(6.0 + g);    // errPlus
        v1.WriteFloat64(1.5 + g);    // kpar
    }
    v1.WriteUInt32(1);
    for (double v : {13.0, 16.3, 20.0, 14.0, 16.8, 0.0, 1.7}) v1.WriteFloat64(v);

    // Starting from an object in LA-ICPMS mode shows that the load sets the traditional mode
    // itself; otherwise the old mode would stay and the grains would be dated by the wrong
    // equation.
    zorvFTData d = SampleData();  // holds LA-ICPMS mode before the load
    BinaryReader in(v1.Bytes());
    ASSERT_EQ(d.LoadFromStream(in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(d.GetZetaMode(), kZetaTraditional);
    EXPECT_EQ(d.GetUncertaintyMode(), kUncertainty2SE);
    EXPECT_EQ(d.GetRhoD(), 1e6);
    ASSERT_EQ(d.Ages().size(), 2u);
    // The laser fields are left at their defaults, so the comparison also fails if the load puts
    // something into them.
    ageType expected = Counts(11, 21);
    expected.age = 101.0;
    expected.errMinus = 6.0;
    expected.errPlus = 7.0;
    expected.kpar = 2.5;
    EXPECT_EQ(d.Ages()[1], expected);
    EXPECT_EQ(d.Lengths(), (std::vector<tlType>{{13.0, 16.3, 20.0, 14.0, 16.8, 0.0, 1.7}}));
}

TEST(FTDataRecordTest, DamagedRecordsFailWithoutCrashing) {
    BinaryWriter out;
    ASSERT_EQ(SampleData().SaveToStream(out), 0);
    const auto& bytes = out.Bytes();
    // Cuts the record at every length short of complete. The record has no optional tail, so even
    // a single missing byte must be reported.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        BinaryReader in(std::span<const std::uint8_t>(bytes.data(), n));
        zorvFTData d;
        EXPECT_EQ(d.LoadFromStream(in), 1) << n;
    }

    // Overwrites four bytes at the offset, low byte first as the record stores its integers, in a
    // copy so that the cases do not add up.
    auto patched = [&](std::size_t offset, std::int32_t value) {
        std::vector<std::uint8_t> b = bytes;
        for (int i = 0; i < 4; ++i)
            b[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
        return b;
    };
    // Offsets follow the layout: zeta mode at 40, grain count at 44 after it, track count at 44 +
    // 4 + 128 = 176. Both mode values are one past the last valid one. A count of 1000 tracks
    // would need 56000 bytes where 112 remain.
    const struct {
        const char* name;
        std::size_t offset;
        std::int32_t value;
    } damage[] = {
        {"grain count beyond the data", 44, 0x7fffffff},
        {"negative grain count", 44, -1},
        {"track count beyond the data", 44 + 4 + 2 * 64, 1000},
        {"version 0", 0, 0},
        {"uncertainty mode 4", 4, 4},
        {"zeta mode 3", 40, 3},
    };
    for (const auto& c : damage) {
        BinaryReader in(patched(c.offset, c.value));
        zorvFTData d;
        EXPECT_EQ(d.LoadFromStream(in), 1) << c.name;
    }
}

TEST(FTDataRecordTest, SaveFailureIsReported) {
    // The writer's limit of 30 falls inside the calibration values of the 292-byte record, so the
    // save fails midway and must pass that on.
    BinaryWriter out(30);
    EXPECT_EQ(SampleData().SaveToStream(out), 1);
}

}  // namespace

/*
 * Loads hand-made fission tracks and grains into a zorvAFTData and checks what it derives for each
 * population. Records go straight into Lengths() and Ages(), so nothing is grouped until
 * UpdateKparRange runs; it sorts the records between the dividers, computes length statistics and
 * pooled ages, and writes the representative kpar values back into the shared zorvAFTParams. After
 * a change to the parameters alone, AssignPopulations is enough. Chi-square results come from the
 * grouped grains, and the last tests pass the record through SaveToStream and LoadFromStream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <tuple>

#include "ftdata/Zorvaftdata.h"

using namespace kavra;

namespace {

tlType Track(double length, double kpar, double lo = 16.0) {
    tlType t;
    t.length = length;
    t.lengthC = length + 1.0;  // a projected length that differs, to see which one is used
    t.lo = lo;
    t.loC = lo + 0.5;
    t.kpar = kpar;
    return t;
}

ageType Grain(std::int32_t ns, std::int32_t ni, double kpar) {
    ageType a;
    a.ns = ns;
    a.ni = ni;
    a.kpar = kpar;
    return a;
}

// ζ = 350 ± 10, ρd = 1e6, Nd = 2000.
struct Fixture {
    // Has to be declared before data: members are initialised in declaration order, and data is
    // constructed from params and later writes population values into it.
    zorvAFTParams params;
    zorvAFTData data{params};
    Fixture() {
        params.SetKineticKind(0);
        data.SetZeta(350);
        data.SetSigmaZeta(10);
        data.SetRhoD(1.0e6);
        data.SetNd(2000);
    }
    // The age is worked out before push_back because the container stores a copy. It follows the
    // calibration and uncertainty mode in force at that moment, so a test that wants another mode
    // sets it first.
    void AddGrain(std::int32_t ns, std::int32_t ni, double kpar) {
        ageType g = Grain(ns, ni, kpar);
        data.CalculateAge(g);
        data.Ages().push_back(g);
    }
};

TEST(AssignPopulationsTest, WithoutDividersOnePopulationHoldsEverything) {
    Fixture f;
    for (double l : {14.0, 12.0, 15.0, 12.0, 13.0}) f.data.Lengths().push_back(Track(l, 1.5));
    f.AddGrain(10, 20, 1.6);
    f.AddGrain(12, 30, 1.4);
    f.data.UpdateKparRange();
    ASSERT_EQ(f.data.PopulationCount(), 1);
    const ftDataSummaryType& p = f.data.Population(0);
    // Tracks sorted by length, the first of equal lengths first; grains in record order.
    EXPECT_EQ(p.lengthIndices, (std::vector<std::int32_t>{1, 3, 4, 0, 2}));
    EXPECT_EQ(p.ageIndices, (std::vector<std::int32_t>{0, 1}));
    EXPECT_DOUBLE_EQ(f.data.KparMin(), 1.4);
    EXPECT_DOUBLE_EQ(f.data.KparMax(), 1.6);
    EXPECT_TRUE(f.data.IsChanged());
    // The midpoint goes to the parameters, whose other populations become undefined.
    EXPECT_DOUBLE_EQ(p.kparMid, 1.5);
    EXPECT_DOUBLE_EQ(f.params.Population(0).kpar, 1.5);
    EXPECT_TRUE(f.params.Population(0).defined);
    EXPECT_FALSE(f.params.Population(1).defined);
}

TEST(AssignPopulationsTest, DividersAreComparedInSinglePrecision) {
    // The value is rounded to single precision but the divider is not. So 1.7 becomes about
    // 1.70000005 and passes the divider 1.7, whereas 1.5 is unchanged and equal to its divider,
    // and equality keeps it in the lower population.
    struct Case {
        double kpar;
        double divider;
        std::int32_t population;
    };
    // 1.7 lies above 1.7 once in single precision; 1.5 is exact there and stays below its divider.
    const Case cases[] = {{1.7, 1.7, 1}, {1.5, 1.5, 0}, {1.69, 1.7, 0}, {1.71, 1.7, 1}, {0.2, 1.7, 0}};
    for (const Case& c : cases) {
        Fixture f;
        f.data.Lengths().push_back(Track(12.0, 0.1));
        f.data.Lengths().push_back(Track(13.0, 3.0));
        f.data.Lengths().push_back(Track(14.0, c.kpar));
        f.data.SetDividers({c.divider});
        f.data.UpdateKparRange();
        ASSERT_EQ(f.data.PopulationCount(), 2);
        const auto& members = f.data.Population(c.population).lengthIndices;
        EXPECT_NE(std::find(members.begin(), members.end(), 2), members.end())
            << c.kpar << " against " << c.divider << " belongs to population " << c.population;
    }
    // The list contains the outer limits too, so three boundaries make two populations. With the
    // boundary itself rounded to single precision both sides are equal, and the result drops from
    // 1 to 0.
    EXPECT_EQ(PopulationOfKpar(1.7, {0.0, 1.7, 3.0}), 1);
    EXPECT_EQ(PopulationOfKpar(1.7, {0.0, static_cast<float>(1.7), 3.0}), 0);
    // A value above the largest boundary goes to the last population.
    EXPECT_EQ(PopulationOfKpar(5.0, {0.0, 1.0, 2.0, 3.0}), 2);
}

TEST(AssignPopulationsTest, EmptyPopulationBetweenFilledOnesReportsItsInterval) {
    Fixture f;
    f.data.Lengths().push_back(Track(12.0, 1.0));
    f.data.Lengths().push_back(Track(13.0, 3.0));
    // The middle population keeps its index without members. Having no values to average, it takes
    // its limits from the dividers and (1.5 + 2.5) / 2 = 2.0 as both midpoint and mean.
    f.data.SetDividers({1.5, 2.5});
    f.data.UpdateKparRange();
    ASSERT_EQ(f.data.PopulationCount(), 3);
    const ftDataSummaryType& empty = f.data.Population(1);
    EXPECT_TRUE(empty.lengthIndices.empty());
    EXPECT_DOUBLE_EQ(empty.kparMin, 1.5);
    EXPECT_DOUBLE_EQ(empty.kparMax, 2.5);
    EXPECT_DOUBLE_EQ(empty.kparMid, 2.0);
    EXPECT_DOUBLE_EQ(empty.kparMean, 2.0);
    EXPECT_EQ(f.data.KparRangeText(1), "1.50 - 2.50");
    // Indices outside 0 to 2 give a dash instead of reading past the populations.
    EXPECT_EQ(f.data.KparRangeText(3), "-");
    EXPECT_EQ(f.data.KparRangeText(-1), "-");
    // Every population's value reaches the parameters.
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_TRUE(f.params.Population(i).defined);
    EXPECT_FALSE(f.params.Population(3).defined);
}

TEST(AssignPopulationsTest, RepresentativeValueIsMidpointOrWeightedMean) {
    Fixture f;
    f.data.Lengths().push_back(Track(12.0, 1.0));
    f.data.Lengths().push_back(Track(12.0, 2.0));
    f.AddGrain(10, 20, 3.0);
    f.data.UpdateKparRange();
    const ftDataSummaryType& p = f.data.Population(0);
    EXPECT_DOUBLE_EQ(p.kparMid, 2.0);
    // (1 + 2 + 2 · 3) / (2 · 1 + 2): a grain weighs as much as two tracks.
    EXPECT_DOUBLE_EQ(p.kparMean, 9.0 / 4.0);
    EXPECT_DOUBLE_EQ(p.kpar, 2.0);
    // The choice lives in the parameters and is picked up when AssignPopulations runs again; the
    // records have not changed, so their range need not be redone.
    f.params.SetKparRepresentative(1);
    f.data.AssignPopulations();
    EXPECT_DOUBLE_EQ(f.data.Population(0).kpar, 9.0 / 4.0);
    EXPECT_DOUBLE_EQ(f.params.Population(0).kpar, 9.0 / 4.0);
}

TEST(LengthStatisticsTest, ThreeTracksAndOne) {
    Fixture f;
    for (double l : {14.0, 12.0, 13.0}) f.data.Lengths().push_back(Track(l, 1.0, 16.0));
    f.data.UpdateKparRange();
    const ftDataSummaryType& p = f.data.Population(0);
    EXPECT_DOUBLE_EQ(p.meanLength, 13.0);
    // The squared deviations 1 + 0 + 1 are divided by n − 1 = 2, giving 1; dividing by n would
    // give about 0.816.
    EXPECT_DOUBLE_EQ(p.sdLength, 1.0);
    EXPECT_NEAR(p.skewness, 0.0, 1e-15);
    // n − 1 in the standard error.
    EXPECT_DOUBLE_EQ(p.seLength, 1.0 / std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(p.meanLo, 16.0);
    // Twenty bins of 1 µm hold fractions of the tracks, not counts, and a length on a bin edge
    // belongs to the bin above it: 12.0 goes to bin 12.
    ASSERT_EQ(p.histogram.size(), 20u);
    EXPECT_DOUBLE_EQ(p.histogram[12], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(p.histogram[13], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(p.histogram[14], 1.0 / 3.0);

    // Projected lengths modelled: statistics of lengthC and loC.
    f.params.SetCaxisProjection(true);
    f.data.AssignPopulations();
    EXPECT_DOUBLE_EQ(f.data.Population(0).meanLength, 14.0);
    EXPECT_DOUBLE_EQ(f.data.Population(0).meanLo, 16.5);

    Fixture one;
    one.data.Lengths().push_back(Track(11.3, 1.0));
    one.data.UpdateKparRange();
    const ftDataSummaryType& q = one.data.Population(0);
    EXPECT_DOUBLE_EQ(q.meanLength, 11.3);
    // With one track n − 1 is zero, so the deviation and the standard error are reported as 0
    // rather than divided by it. meanLo is 0 here too, though the track's own lo is 16.
    EXPECT_EQ(q.sdLength, 0.0);
    EXPECT_EQ(q.seLength, 0.0);
    EXPECT_EQ(q.meanLo, 0.0);
    EXPECT_DOUBLE_EQ(q.histogram[11], 1.0);
}

TEST(LengthStatisticsTest, TracksOutsideTheHistogramGoToTheEndBins) {
    Fixture f;
    // 20.0, 23.5 and 19.99 share the last bin (3 / 4) and −0.5 goes into the first (1 / 4). Moving
    // outliers to the ends instead of dropping them keeps the sum at 1.
    for (double l : {20.0, 23.5, -0.5, 19.99}) f.data.Lengths().push_back(Track(l, 1.0));
    f.data.UpdateKparRange();
    const auto& h = f.data.Population(0).histogram;
    EXPECT_DOUBLE_EQ(h.front(), 0.25);
    EXPECT_DOUBLE_EQ(h.back(), 0.75);
    EXPECT_DOUBLE_EQ(std::accumulate(h.begin(), h.end(), 0.0), 1.0);
}

TEST(PooledAgeTest, TraditionalCountsAreSummed) {
    Fixture f;
    f.AddGrain(60, 120, 1.0);
    f.AddGrain(40, 80, 1.0);
    f.data.UpdateKparRange();
    const ftDataSummaryType& p = f.data.Population(0);
    // Pooled Ns = 100, Ni = 200: ζ·ρd·Ns/(2·Ni) = 8.75e7.
    EXPECT_NEAR(p.pooledAge, 86.91148160726401, 1e-9);
    // Relative variances add: 1/100 + 1/200 + 1/2000 + (10/350)² = 0.0163163, whose square root is
    // 0.127735.
    EXPECT_NEAR(p.pooledRelError, 0.12773537697369608, 1e-14);
    EXPECT_NEAR(p.pooledAgePlus, p.pooledAge * p.pooledRelError, 1e-9);
    EXPECT_DOUBLE_EQ(p.pooledAgeMinus, p.pooledAgePlus);
    const PopulationAge a = f.data.GetPopulationAge(0);
    EXPECT_DOUBLE_EQ(a.age, p.pooledAge);
    EXPECT_DOUBLE_EQ(f.data.GetPopulationAgeForFit(0).relError, p.pooledRelError);
    EXPECT_FALSE(f.data.PopulationHasNoAges(0));
}

TEST(PooledAgeTest, OneGrainIsItsOwnPooledAge) {
    Fixture f;
    f.AddGrain(100, 100, 1.0);
    f.data.UpdateKparRange();
    const ftDataSummaryType& p = f.data.Population(0);
    EXPECT_NEAR(p.pooledAge, 172.66678067935032, 1e-9);
    EXPECT_NEAR(p.pooledRelError, 0.1460011182512389, 1e-14);
    EXPECT_DOUBLE_EQ(p.pooledAgePlus, f.data.Ages()[0].errPlus);
}

TEST(PooledAgeTest, IntervalModeStoresTheBounds) {
    Fixture f;
    f.data.SetUncertaintyMode(kUncertainty95Interval);
    f.AddGrain(60, 120, 1.0);
    f.AddGrain(40, 80, 1.0);
    f.data.UpdateKparRange();
    // A single grain with the summed counts, 60 + 40 and 120 + 80, gives the expected result.
    // CalculateAge returns errMinus and errPlus as distances from the age, while the population
    // stores the two limits themselves in this mode.
    ageType pooled = Grain(100, 200, 0.0);
    f.data.CalculateAge(pooled);
    const ftDataSummaryType& p = f.data.Population(0);
    EXPECT_DOUBLE_EQ(p.pooledAgeMinus, pooled.age - pooled.errMinus);
    EXPECT_DOUBLE_EQ(p.pooledAgePlus, pooled.age + pooled.errPlus);
    EXPECT_LT(p.pooledAgeMinus, p.pooledAge);
    EXPECT_GT(p.pooledAgePlus, p.pooledAge);
}

TEST(PooledAgeTest, LaserGrainsPoolTheirAreaWeightedRatios) {
    zorvAFTParams params;
    zorvAFTData data(params);
    data.SetZetaMode(kZetaLaIcpms);
    data.SetZeta(5.0);
    data.SetSigmaZeta(0.1);
    for (const auto& [ns, area, ratio, sigma] : {std::tuple{10, 1e-4, 0.5, 0.01}, std::tuple{20, 2e-4, 0.25, 0.02}}) {
        ageType g;
        g.ns = ns;
        g.area = area;
        g.ratio = ratio;
        g.ratioSigma = sigma;
        data.CalculateAge(g);
        data.Ages().push_back(g);
    }
    data.UpdateKparRange();
    // The pooled record: Ns 30, area 1, ratio 0.5e-4 + 0.5e-4 = 1e-4.
    ageType pooled;
    pooled.ns = 30;
    // Each ratio is already multiplied by its area (1e-4 · 0.5 and 2e-4 · 0.25), so the pooled
    // area is 1. The errors combine as √((1e-4 · 0.01)² + (2e-4 · 0.02)²) = √17 · 1e-6.
    pooled.area = 1.0;
    pooled.ratio = 1e-4;
    pooled.ratioSigma = 4.1231056256176614e-06;
    double rel = 0.0;
    data.CalculateAge(pooled, rel);
    const ftDataSummaryType& p = data.Population(0);
    EXPECT_NEAR(p.pooledAge, 0.7499563744775848, 1e-12);
    EXPECT_DOUBLE_EQ(p.pooledAge, pooled.age);
    EXPECT_NEAR(p.pooledRelError, 0.18823743871327334, 1e-12);
    EXPECT_DOUBLE_EQ(p.pooledRelError, rel);
}

TEST(PooledAgeTest, DeletingTheLastGrainZeroesEveryAge) {
    Fixture f;
    f.data.Lengths().push_back(Track(12.0, 1.0));
    f.AddGrain(10, 20, 1.0);
    f.data.UpdateKparRange();
    EXPECT_GT(f.data.Population(0).pooledAge, 0.0);
    // The track keeps population 0 in existence, so the pooled values of the removed grain have to
    // be reset; otherwise the old age would linger in the summary.
    f.data.Ages().clear();
    f.data.UpdateKparRange();
    const ftDataSummaryType& p = f.data.Population(0);
    EXPECT_EQ(p.pooledAge, 0.0);
    EXPECT_EQ(p.pooledAgePlus, 0.0);
    EXPECT_EQ(p.pooledAgeMinus, 0.0);
    EXPECT_EQ(p.pooledRelError, 0.0);
    EXPECT_TRUE(f.data.PopulationHasNoAges(0));
    // No data at all: no populations.
    f.data.Lengths().clear();
    f.data.UpdateKparRange();
    EXPECT_EQ(f.data.PopulationCount(), 0);
    EXPECT_EQ(f.data.KparMin(), 0.0);
    EXPECT_EQ(f.data.KparMax(), 0.0);
}

TEST(ChiSquareTest, GrainsWithoutSpontaneousTracksAreLeftOut) {
    Fixture f;
    f.AddGrain(10, 20, 1.0);
    f.AddGrain(0, 15, 1.0);
    f.data.UpdateKparRange();
    // The grain with Ns = 0 still counts in the pooled age: Ns = 10 + 0, Ni = 20 + 15. The
    // chi-square sum leaves it out, so one grain remains, the degrees of freedom are 0 and the
    // test counts as passed.
    ageType pooled = Grain(10, 35, 0.0);
    f.data.CalculateAge(pooled);
    EXPECT_DOUBLE_EQ(f.data.Population(0).pooledAge, pooled.age);
    const ChiSquareResult r = f.data.CalcChiSquare(0);
    EXPECT_EQ(r.degreesOfFreedom, 0);
    EXPECT_NEAR(r.chiSquare, 0.0, 1e-12);
    EXPECT_TRUE(f.data.PassesChiSquareTest(0));
}

TEST(ChiSquareTest, DispersedGrainsFail) {
    struct Case {
        std::int32_t ns1, ni1, ns2, ni2;
        double chiSquare;
        bool passes;
    };
    // In the first case the pooled counts 40 and 40 predict 15 and 15 for one grain, 25 and 25 for
    // the other, so the sum is 2 · 25/15 + 2 · 25/25 = 5.33. The second case has closer ratios,
    // 0.5 and 0.6, and reaches only 0.117.
    const Case cases[] = {{10, 20, 30, 20, 5.333333333333334, false}, {10, 20, 12, 20, 0.11742424242424221, true}};
    for (const Case& c : cases) {
        Fixture f;
        f.AddGrain(c.ns1, c.ni1, 1.0);
        f.AddGrain(c.ns2, c.ni2, 1.0);
        f.data.UpdateKparRange();
        const ChiSquareResult r = f.data.CalcChiSquare(0);
        EXPECT_EQ(r.degreesOfFreedom, 1);
        EXPECT_NEAR(r.chiSquare, c.chiSquare, 1e-12);
        EXPECT_EQ(f.data.PassesChiSquareTest(0), c.passes);
    }
}

TEST(ChiSquareTest, LaserGrainsWithoutInducedTracksStayFinite) {
    zorvAFTParams params;
    zorvAFTData data(params);
    data.SetZetaMode(kZetaLaIcpms);
    for (int ns : {10, 30}) {
        // Without induced counts the expected induced counts are zero as well, and the usual sum
        // divides by them; the result must not become NaN or infinite.
        ageType g;
        g.ns = ns;
        data.Ages().push_back(g);
    }
    data.UpdateKparRange();
    const ChiSquareResult r = data.CalcChiSquare(0);
    EXPECT_TRUE(std::isfinite(r.chiSquare));
    EXPECT_TRUE(data.PassesChiSquareTest(0));
}

TEST(AFTDataRecordTest, RoundTripReproducesEveryField) {
    Fixture f;
    f.data.SetUncertaintyMode(kUncertainty2SE);
    for (double l : {14.0, 12.0, 13.0, 15.5}) f.data.Lengths().push_back(Track(l, l / 8.0));
    f.AddGrain(10, 20, 1.6);
    f.AddGrain(12, 30, 1.4);
    f.data.SetDividers({1.65});
    f.data.UpdateKparRange();
    f.data.SetAltAgeSelected(3);
    BinaryWriter out;
    ASSERT_EQ(f.data.SaveToStream(out), 0);

    zorvAFTParams params;
    zorvAFTData back(params);
    BinaryReader in(out.Bytes());
    ASSERT_EQ(back.LoadFromStream(in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.Ages(), f.data.Ages());
    EXPECT_EQ(back.Lengths(), f.data.Lengths());
    EXPECT_EQ(back.GetDividers(), f.data.GetDividers());
    EXPECT_EQ(back.Populations(), f.data.Populations());
    EXPECT_EQ(back.KparMin(), f.data.KparMin());
    EXPECT_EQ(back.KparMax(), f.data.KparMax());
    EXPECT_EQ(back.AltAgeSelected(), 3);
    EXPECT_EQ(back.GetUncertaintyMode(), kUncertainty2SE);

    // Cut anywhere the record fails without a crash; an absurd count fails before allocating.
    for (std::size_t cut = 0; cut < out.Size(); cut += 7) {
        // New objects for each cut keep a partial load from affecting the next one. Each prefix is
        // shorter than the record, so each must return 1.
        zorvAFTParams p2;
        zorvAFTData d2(p2);
        std::vector<std::uint8_t> bytes(out.Bytes().begin(), out.Bytes().begin() + static_cast<std::ptrdiff_t>(cut));
        BinaryReader r(bytes);
        EXPECT_EQ(d2.LoadFromStream(r), 1) << cut;
    }
}

TEST(AFTDataRecordTest, AbsurdPopulationCountFails) {
    zorvAFTParams params;
    zorvAFTData data(params);
    BinaryWriter out;
    ASSERT_EQ(data.SaveToStream(out), 0);
    std::vector<std::uint8_t> bytes = out.TakeBytes();
    // The population count is the last field of an empty record.
    bytes[bytes.size() - 4] = 0xFF;
    bytes[bytes.size() - 3] = 0xFF;
    bytes[bytes.size() - 2] = 0xFF;
    // Stored low byte first, the count becomes 0x0FFFFFFF = 268435455. It is positive, so a test
    // for negative counts alone would not stop it.
    bytes[bytes.size() - 1] = 0x0F;
    BinaryReader in(bytes);
    EXPECT_EQ(data.LoadFromStream(in), 1);
}

}  // namespace

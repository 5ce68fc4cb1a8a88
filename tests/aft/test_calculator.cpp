/*
 * Runs time-temperature paths through the calculator and checks the resampled path, the ages, the
 * track lengths and their distribution. Usable paths list the youngest point first in Ma and
 * degrees Celsius; Calculate resamples them to seconds and kelvin with the oldest first, then
 * fills a summary for the modelled populations. The calculator works on the parameter object it
 * was built with, so model, kinetics and initial lengths are set up before Calculate is called.
 * The last tests cover buffer reuse and the record of the calculator's own settings.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>

#include "AllocationCounter.h"
#include "aft/Zorvaftcalculator.h"

using namespace kavra;

namespace {

// The model's parameters and its calculator, as the AFT model owns them.
struct Model {
    zorvAFTParams params;
    // Members are constructed in declaration order, so params has to stay above calc, which is
    // built from it and follows later changes to it.
    zorvAFTCalculator calc{params};
};

// Annealing model 1, one population with a constant initial length of 16.3 um.
void SetUpDurango(Model& m) {
    // The model is selected before the Kpar is set, because SetPopulationKpar derives the
    // population's cut and kinetics from the current model.
    m.calc.SetAnnealingModel(1);
    m.params.SetL0Source(zorvAFTParams::kL0Constant);
    m.params.SetPopulationKpar(0, 0.0);
    // SetPopulationKpar does not touch the initial length, so this call is what gives the
    // population its constant one.
    m.params.RecomputeL0s();
}

// Annealing model 0, one Dpar 2.0 population with its initial length from Dpar.
void SetUpDpar2(Model& m, bool projected) {
    m.calc.SetAnnealingModel(0);
    m.params.SetKineticKind(0);
    m.params.SetCaxisProjection(projected);
    m.params.SetPopulationKpar(0, 2.0);
    // Setting the source recomputes the initial lengths, so it comes after the projection flag and
    // the Kpar. Dpar 2.0 then gives 16.51 projected and 16.196 unprojected.
    m.params.SetL0Source(zorvAFTParams::kL0FromKpar);
    m.calc.SetCfIrradiated(false);
}

double Ma(double seconds) {
    return seconds / kSecondsPerMa;
}

// 25 points over 120 Ma: burial, a reheating event and exhumation.
TTPath TwentyFivePointPath() {
    TTPath p;
    for (int k = 0; k < 25; ++k) {
        const double t = 5.0 * k;
        // The linear part climbs from 20 to 116 degC at 120 Ma, and the sine changes by more than
        // that climb between some points, so the path both heats and cools.
        p.push_back({t, 20.0 + 0.8 * t + 18.0 * std::sin(k * 0.7)});
    }
    return p;
}

struct DensityCase {
    const char* name;
    double mean;
    double sigma;
    double l0;
};

class NormalDensityTest : public ::testing::TestWithParam<DensityCase> {};

TEST_P(NormalDensityTest, MatchesTheDensityOfEachBin) {
    const auto& c = GetParam();
    // Starting from 0.5 instead of zero shows that the function adds to what the bins already
    // hold.
    std::vector<double> density(81, 0.5);
    // Bins are 0.25 um wide; dividing by the initial length expresses that width as a reduced
    // length.
    const double step = 0.25 / c.l0;
    AddNormalDensity(density, 9, step, c.mean, c.sigma, 3.0);
    // Bins before the given first index, 9, must be left alone.
    for (std::size_t j = 0; j < 9; ++j) EXPECT_EQ(density[j], 0.5);
    for (std::size_t j = 9; j < 81; ++j) {
        // Each bin is evaluated directly here, as a reference for whatever way the function steps
        // through them.
        const double z = (c.mean - 0.25 * static_cast<double>(j) / c.l0) / c.sigma;
        const double expected = 0.5 + 3.0 * std::exp(-z * z / 2.0);
        // The expected value is at least 0.5 thanks to the starting content, so this relative
        // tolerance does not shrink to nothing in the tails.
        EXPECT_NEAR(density[j], expected, 1e-12 * expected) << j;
    }
}

// In shortInitialLength the last bin lies at a reduced length of 10, which is 182 spreads from the
// mean, so the exponential underflows to zero. In onBinCentre the mean falls on bin 60, where z is
// 0.
INSTANTIATE_TEST_SUITE_P(Shapes, NormalDensityTest,
                         ::testing::Values(DensityCase{"typical", 0.9, 0.07, 16.3},
                                           DensityCase{"broad", 0.6, 0.2, 16.3},
                                           DensityCase{"narrowestSpread", 0.78, 0.044, 16.51},
                                           DensityCase{"peakBeyondLongestBin", 1.0, 0.05, 12.0},
                                           DensityCase{"peakBelowFirstCountedBin", 0.1, 0.05, 16.3},
                                           // Far tails below the smallest double: zero, as the direct formula gives.
                                           DensityCase{"shortInitialLength", 0.9, 0.05, 2.0},
                                           DensityCase{"onBinCentre", 0.25 * 60 / 16.0, 0.06, 16.0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ResampleCase {
    const char* name;
    std::int32_t model;
    TTPath path;
    std::size_t points;
};

class ResampleTest : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(ResampleTest, PointCount) {
    const auto& c = GetParam();
    Model m;
    m.calc.SetAnnealingModel(c.model);
    m.params.SetPopulationKpar(0, 2.0);
    EXPECT_EQ(m.calc.Calculate(c.path), 1);
    const auto& d = m.calc.ResampledPath();
    ASSERT_EQ(d.size(), c.points);
    // The resampled path runs opposite to the input: its front is the last path point.
    EXPECT_DOUBLE_EQ(d.front().time, c.path.back().time * kSecondsPerMa);
    EXPECT_DOUBLE_EQ(d.front().temperature, c.path.back().temperature + 273.15);
    // The end must be exactly zero, with no rounding left over from the repeated time steps.
    EXPECT_EQ(d.back().time, 0.0);
    EXPECT_DOUBLE_EQ(d.back().temperature, c.path.front().temperature + 273.15);
    for (std::size_t i = 1; i < d.size(); ++i) EXPECT_LT(d[i].time, d[i - 1].time);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ResampleTest,
    ::testing::Values(
        // 1 degC/Ma: the fine step (3.5 Ma, or threshold above every temperature) never applies.
        ResampleCase{"linearModel0", 0, {{0, 20}, {100, 120}}, 101},
        ResampleCase{"linearModel1", 1, {{0, 20}, {100, 120}}, 101},
        // 90 isothermal 1 Ma steps, then 10 degC/Ma cooling in 3.5 K (model 0) or 5 K (model 1) steps.
        ResampleCase{"isothermalThenCoolingModel0", 0, {{0, 20}, {10, 120}, {100, 120}}, 120},
        ResampleCase{"isothermalThenCoolingModel1", 1, {{0, 20}, {10, 120}, {100, 120}}, 111},
        ResampleCase{"isothermal", 2, {{0, 60}, {100, 60}}, 101},
        // A 0.5 Ma segment at the end is one step; a remainder under step + 0.001 Ma joins its step.
        ResampleCase{"shortLastSegment", 1, {{0, 20}, {0.5, 20}, {100, 20}}, 102},
        ResampleCase{"joinedRemainder", 1, {{0, 20}, {1.0005, 20}, {100, 20}}, 101},
        // Nearly isothermal above 1000 K: ordinary steps, no fine step.
        ResampleCase{"hotNearlyIsothermal", 0, {{0, 800}, {100, 805}}, 101}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResampleTest, TwoPointsAtOneTimeMakeAStepOfNoLength) {
    Model m;
    SetUpDurango(m);
    m.calc.Calculate({{0, 20}, {50, 20}, {50, 60}, {100, 60}});
    const auto& d = m.calc.ResampledPath();
    // Each half takes 50 steps and the jump one of zero length, so 101 steps join 102 points.
    // Indices 50 and 51 are the two sides of the jump.
    ASSERT_EQ(d.size(), 102u);
    EXPECT_DOUBLE_EQ(Ma(d[50].time), 50.0);
    EXPECT_DOUBLE_EQ(d[50].temperature, 60 + 273.15);
    EXPECT_DOUBLE_EQ(Ma(d[51].time), 50.0);
    EXPECT_DOUBLE_EQ(d[51].temperature, 20 + 273.15);
    // The younger segment runs on from the cold side.
    for (std::size_t i = 51; i < d.size(); ++i) EXPECT_DOUBLE_EQ(d[i].temperature, 20 + 273.15);
}

TEST(ResampleTest, FineStepsOfTheCoolingSegment) {
    Model m;
    // No model is selected here because a new object starts on model 0, whose fine step is 3.5 K.
    m.params.SetPopulationKpar(0, 2.0);
    m.calc.Calculate({{0, 20}, {10, 120}, {100, 120}});
    const auto& d = m.calc.ResampledPath();
    // The step into the cooling segment and the last one, 0.2 Ma to the exact end.
    EXPECT_NEAR(Ma(d[90].time), 10.0, 1e-9);
    // At 10 degC/Ma a change of 3.5 K takes 0.35 Ma, so the first fine step goes from 10 to 9.65
    // Ma.
    EXPECT_NEAR(Ma(d[91].time), 9.65, 1e-9);
    EXPECT_NEAR(d[90].temperature - d[91].temperature, 3.5, 1e-9);
    // 28 full steps cover 9.8 of the 10 Ma and leave 0.2 Ma for the last one.
    EXPECT_NEAR(Ma(d[d.size() - 2].time), 0.2, 1e-9);
}

TEST(CalculatorTest, DurangoIsothermalAt20C) {
    Model m;
    SetUpDurango(m);
    m.calc.Calculate({{0, 20}, {100, 20}});
    ASSERT_EQ(m.calc.ResampledPath().size(), 101u);
    const auto& s = m.calc.Summary(0);
    EXPECT_EQ(s.firstInterval, 0);
    // The age can exceed the 100 Ma of the path because it is divided by the length reduction of
    // the standard, 0.893 by default, and these tracks are shortened less than that.
    EXPECT_NEAR(s.ftAge, 104.14, 5e-3);
    EXPECT_DOUBLE_EQ(s.oldestTrackAge, 100.0);
    EXPECT_NEAR(s.meanLength, 15.218, 5e-4);
    EXPECT_NEAR(s.lengthSd, 1.089, 5e-4);
    EXPECT_NEAR(s.meanLengthSe, 0.108, 5e-4);
    EXPECT_DOUBLE_EQ(s.meanLengthSe, s.lengthSd / std::sqrt(101.0));
    // Index 0 holds the oldest tracks and index 99 the youngest, which have had the least time to
    // shorten.
    EXPECT_NEAR(s.reducedLengths[99], 0.9616, 5e-5);
    EXPECT_NEAR(s.reducedLengths[0], 0.9247, 5e-5);
    // The final point is the present day; no step starts there, so its entry stays zero.
    EXPECT_EQ(s.reducedLengths[100], 0.0);
}

struct DparCase {
    const char* name;
    bool projected;
    double l0;
    double meanLength;
    double lengthSd;
};

class DparCalculatorTest : public ::testing::TestWithParam<DparCase> {};

TEST_P(DparCalculatorTest, CoolingAtOneDegreePerMa) {
    const auto& c = GetParam();
    Model m;
    SetUpDpar2(m, c.projected);
    // Checked before calculating, since a wrong initial length would shift the mean length and
    // hide the cause.
    ASSERT_NEAR(m.params.Population(0).l0, c.l0, 1e-12);
    m.calc.Calculate({{0, 20}, {100, 120}});
    const auto& s = m.calc.Summary(0);
    // Three 1 Ma steps are lost from the old end, so the oldest surviving tracks date from 100 - 3
    // = 97 Ma.
    EXPECT_EQ(s.firstInterval, 3);
    EXPECT_DOUBLE_EQ(s.oldestTrackAge, 97.0);
    // One age serves both cases: projection alters the lengths and their spread but not the age.
    EXPECT_NEAR(s.ftAge, 77.18, 5e-3);
    EXPECT_NEAR(s.meanLength, c.meanLength, 5e-4);
    EXPECT_NEAR(s.lengthSd, c.lengthSd, 5e-4);
    EXPECT_EQ(s.reducedLengths[2], 0.0);
    // The first surviving step must reach the cut of 0.55; anything shorter is set to zero.
    EXPECT_GE(s.reducedLengths[3], 0.55);
}

INSTANTIATE_TEST_SUITE_P(Projection, DparCalculatorTest,
                         ::testing::Values(DparCase{"projected", true, 16.51, 14.273, 1.400},
                                           DparCase{"unprojected", false, 16.196, 13.045, 2.248}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CalculatorTest, CfIrradiationChangesUnprojectedLengthsOnly) {
    Model a;
    Model b;
    SetUpDpar2(a, false);
    SetUpDpar2(b, false);
    b.calc.SetCfIrradiated(true);
    a.calc.Calculate({{0, 20}, {100, 120}});
    b.calc.Calculate({{0, 20}, {100, 120}});
    // Exact equality is intended, as the flag must not enter the age calculation at all.
    EXPECT_EQ(a.calc.Summary(0).ftAge, b.calc.Summary(0).ftAge);
    EXPECT_GT(std::fabs(a.calc.Summary(0).meanLength - b.calc.Summary(0).meanLength), 1e-3);
}

TEST(CalculatorTest, TotalAnnealingGivesZeroResults) {
    Model m;
    SetUpDpar2(m, true);
    m.calc.Calculate({{0, 150}, {100, 150}});
    const auto& s = m.calc.Summary(0);
    // The path has 101 points, so 100 is the index of the last one and means that no step kept any
    // tracks.
    EXPECT_EQ(s.firstInterval, 100);
    EXPECT_EQ(s.ftAge, 0.0);
    EXPECT_EQ(s.oldestTrackAge, 0.0);
    EXPECT_EQ(s.meanLength, 0.0);
    EXPECT_EQ(s.lengthSd, 0.0);
    EXPECT_EQ(s.meanLengthSe, 0.0);
    for (std::size_t j = 0; j < 81; ++j) {
        EXPECT_EQ(s.lengthPdf[j], 0.0);
        EXPECT_EQ(s.lengthCdf[j], 0.0);
    }
}

TEST(CalculatorTest, DistributionIsNormalisedAndStartsAtTheFirstCountedBin) {
    const TTPath paths[] = {{{0, 20}, {100, 120}}, {{0, 20}, {100, 20}}, TwentyFivePointPath()};
    for (const std::int32_t model : {0, 1, 2}) {
        for (const auto& path : paths) {
            Model m;
            m.calc.SetAnnealingModel(model);
            m.params.SetKineticKind(0);
            m.params.SetPopulationKpar(0, 2.2);
            // The Kpar was just changed, so the initial length has to be brought up to date before
            // calculating.
            m.params.RecomputeL0s();
            m.calc.Calculate(path);
            const auto& s = m.calc.Summary(0);
            // Without surviving tracks the distribution is all zero and the sums below could not
            // reach 1.
            ASSERT_GT(s.ftAge, 0.0);
            EXPECT_NEAR(s.lengthCdf[80], 1.0, 1e-12);
            // The density is per micrometre, so its sum is multiplied by the bin width of 0.25 um
            // to give the total.
            EXPECT_NEAR(std::accumulate(s.lengthPdf.begin(), s.lengthPdf.end(), 0.0) * 0.25, 1.0, 1e-12);
            // Counting starts at bin 9, which is 2.25 um; shorter lengths contribute nothing.
            for (std::size_t j = 0; j < 9; ++j) EXPECT_EQ(s.lengthPdf[j], 0.0);
            for (std::size_t j = 1; j < 81; ++j) EXPECT_GE(s.lengthCdf[j], s.lengthCdf[j - 1]);
        }
    }
    Model m;
    EXPECT_EQ(m.calc.BinCount(), 81);
    EXPECT_EQ(m.calc.BinWidth(), 0.25);
    EXPECT_EQ(m.calc.FirstCountedBin(), 9);
    EXPECT_EQ(m.calc.Bins()[80], 20.0);
}

TEST(CalculatorTest, LengthReductionInStandardScalesTheAgeOnly) {
    Model a;
    SetUpDpar2(a, true);
    a.calc.Calculate({{0, 20}, {100, 120}});
    // This has to be a copy: Summary returns a reference, and the second Calculate overwrites the
    // results behind it.
    const ftCalcSummaryType before = a.calc.Summary(0);
    a.calc.SetLengthReductionStd(0.9);
    a.calc.Calculate({{0, 20}, {100, 120}});
    const auto& after = a.calc.Summary(0);
    // The age is inversely proportional to the setting: 77.18 * 0.893 / 0.9 is about 76.58.
    EXPECT_NEAR(after.ftAge, before.ftAge * 0.893 / 0.9, 1e-12);
    EXPECT_EQ(after.meanLength, before.meanLength);
    EXPECT_EQ(after.lengthCdf, before.lengthCdf);
    EXPECT_EQ(after.oldestTrackAge, before.oldestTrackAge);
}

TEST(CalculatorTest, PathsThatCannotBeCalculatedClearTheResults) {
    // A single point, an empty path, and two points without any time between them.
    const TTPath bad[] = {{{0, 20}}, {}, {{5, 20}, {5, 80}}};
    for (const auto& path : bad) {
        Model m;
        SetUpDurango(m);
        // A good path is calculated first so that the zeros below prove the old results were
        // cleared.
        m.calc.Calculate({{0, 20}, {100, 20}});
        ASSERT_GT(m.calc.Summary(0).ftAge, 0.0);
        // The return value is 1 for unusable paths as well, so callers have to look at the summary
        // to tell whether there is a result.
        EXPECT_EQ(m.calc.Calculate(path), 1);
        const auto& s = m.calc.Summary(0);
        EXPECT_EQ(s.ftAge, 0.0);
        EXPECT_EQ(s.oldestTrackAge, 0.0);
        EXPECT_EQ(s.meanLength, 0.0);
        EXPECT_EQ(s.lengthSd, 0.0);
        EXPECT_EQ(s.meanLengthSe, 0.0);
        EXPECT_EQ(s.lengthCdf[80], 0.0);
        EXPECT_EQ(s.lengthPdf[60], 0.0);
    }
}

TEST(CalculatorTest, AbsurdPathsEndQuicklyWithoutResults) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const TTPath paths[] = {
        {{0, 20}, {1, 1e12}},     // a billion steps of 8 K
        {{-1e6, 20}, {0, 20}},    // no age at the oldest point: no time step size
        {{-10, 20}, {-5, 30}},    // a future history
        {{0, 20}, {1e300, 20}},   // steps far beyond the resolution of the times
        {{0, 20}, {nan, 20}},     // no time
        {{0, nan}, {100, 20}},    // no temperature
        {{0, 20}, {100, -500}},   // below absolute zero
        {{0, 20}, {1e-300, 20}},  // one step of no length
    };
    for (const auto& path : paths) {
        Model m;
        SetUpDpar2(m, true);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(m.calc.Calculate(path), 1);
        // The limit catches a resampling loop that runs away on extreme or non-finite input.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        // The cap bounds the number of points, and with it the memory and the work of one
        // calculation.
        EXPECT_LE(m.calc.ResampledPath().size(), zorvAFTCalculator::kMaxResampledPoints);
    }
    // The runaway path is refused outright.
    Model m;
    SetUpDpar2(m, true);
    m.calc.Calculate({{0, 20}, {1, 1e12}});
    EXPECT_TRUE(m.calc.ResampledPath().empty());
    EXPECT_EQ(m.calc.Summary(0).ftAge, 0.0);
}

TEST(CalculatorTest, WithoutPopulationSupportEveryModelledPopulationIsCalculated) {
    Model m;
    SetUpDurango(m);
    // Four values define four populations; populations 1 and 2 are defined but not modelled.
    m.params.SetPopulationKpars(std::vector<double>{0.0, 0.0, 0.0, 0.0});
    m.params.SetPopulationL0(0, 16.3);
    m.params.SetPopulationL0(3, 15.0);
    m.params.SetPopulationModelled(3, true);
    m.calc.Calculate({{0, 20}, {100, 20}});
    const auto& a = m.calc.Summary(0);
    const auto& b = m.calc.Summary(3);
    // Model 1 has no population support, so both populations get identical kinetics and their
    // reduced lengths must match exactly.
    EXPECT_EQ(b.reducedLengths, a.reducedLengths);
    EXPECT_EQ(b.firstInterval, a.firstInterval);
    // The age depends on reduced lengths, so the different initial lengths do not affect it.
    EXPECT_EQ(b.ftAge, a.ftAge);
    // Same reduced lengths, shorter initial length.
    EXPECT_NEAR(b.meanLength / a.meanLength, 15.0 / 16.3, 0.01);

    // Only population 3 modelled: it still gets fresh results on a new path.
    m.params.SetPopulationModelled(0, false);
    m.calc.Calculate({{0, 20}, {60, 20}});
    // Results left from the 100 Ma path would show here as a wrong size or an age of 100.
    EXPECT_EQ(m.calc.Summary(3).reducedLengths.size(), m.calc.ResampledPath().size());
    EXPECT_DOUBLE_EQ(m.calc.Summary(3).oldestTrackAge, 60.0);
}

TEST(CalculatorTest, EachPopulationCountsFromItsFirstSurvivingStep) {
    Model m;
    m.calc.SetAnnealingModel(0);
    m.params.SetKineticKind(0);
    m.params.SetCaxisProjection(true);
    // Dpar 1.6 is below the 1.75 limit and is held at rmr0 0.84; Dpar 3.0 gives 1 - exp(0.647 *
    // 1.25 - 1.834), about 0.641.
    m.params.SetPopulationKpars(std::vector<double>{1.6, 3.0});
    m.params.RecomputeL0s();
    m.params.SetPopulationModelled(1, true);
    m.calc.Calculate({{0, 20}, {100, 200}});
    const auto& easy = m.calc.Summary(0);       // rmr0 0.84: anneals first
    const auto& resistant = m.calc.Summary(1);  // rmr0 0.64
    const auto& d = m.calc.ResampledPath();
    for (const auto* s : {&easy, &resistant}) {
        // These two bounds must hold before the index is used below: subtracting 1 needs a
        // positive index, and the last point starts no step.
        ASSERT_GT(s->firstInterval, 0);
        ASSERT_LT(s->firstInterval, static_cast<std::int32_t>(d.size()) - 1);
        EXPECT_EQ(s->reducedLengths[static_cast<std::size_t>(s->firstInterval) - 1], 0.0);
        EXPECT_GE(s->reducedLengths[static_cast<std::size_t>(s->firstInterval)], 0.55);
        EXPECT_DOUBLE_EQ(s->oldestTrackAge, Ma(d[static_cast<std::size_t>(s->firstInterval)].time));
    }
    // A larger index means a younger start, so the population that anneals more easily keeps fewer
    // steps and gets a lower age.
    EXPECT_GT(easy.firstInterval, resistant.firstInterval);
    EXPECT_LT(easy.ftAge, resistant.ftAge);
}

TEST(CalculatorTest, AnnealingModelSelection) {
    Model m;
    EXPECT_EQ(m.calc.AnnealingModel().c0, -19.844);
    m.calc.SetAnnealingModel(1);
    EXPECT_EQ(m.params.AnnealingModels().Current(), 1);
    EXPECT_EQ(m.calc.AnnealingModel().c2, -28.12);
    EXPECT_EQ(m.calc.AnnealingModel().maxTempStep, 5.0);
    // 3 is past the end of the table; the call is ignored and model 1 stays in use.
    m.calc.SetAnnealingModel(3);
    EXPECT_EQ(m.params.AnnealingModels().Current(), 1);
    EXPECT_EQ(m.calc.AnnealingModel().c2, -28.12);
    // A selection made on the table itself is followed by the next calculation.
    m.params.AnnealingModels().SetCurrent(2);
    m.params.SetPopulationKpar(0, 0.0);
    m.calc.Calculate({{0, 20}, {100, 20}});
    // Calculate picked up the table's selection, although SetAnnealingModel was not called for it.
    EXPECT_EQ(m.calc.AnnealingModel().c0, -1.508);
}

TEST(CalculatorTest, RepeatedCalculationAllocatesNothing) {
    Model m;
    m.calc.SetAnnealingModel(0);
    m.params.SetKineticKind(0);
    m.params.SetPopulationKpars(std::vector<double>{1.8, 2.6});
    m.params.RecomputeL0s();
    m.params.SetPopulationModelled(1, true);
    const TTPath path = TwentyFivePointPath();
    // The path is built before the counter is read, so its own allocation is not attributed to
    // Calculate.
    const long fresh = kavra::test::AllocationCount();
    m.calc.Calculate(path);
    ASSERT_GT(kavra::test::AllocationCount(), fresh) << "the first calculation sizes the buffers";
    // The shifted path is also prepared in advance, keeping its allocation out of the measurement
    // that follows.
    const TTPath shifted = [&] {
        TTPath p = path;
        for (auto& q : p) q.temperature += 3.0;
        return p;
    }();
    const long before = kavra::test::AllocationCount();
    m.calc.Calculate(path);
    m.calc.Calculate(path);
    const long after = kavra::test::AllocationCount();
    EXPECT_EQ(after, before);
    EXPECT_GT(m.calc.Summary(1).ftAge, 0.0);
    // A path of the same size takes no more time steps than the buffers already hold here.
    m.calc.Calculate(shifted);
    // Any growth caused by the first shifted calculation is included in this count, so alternating
    // the two paths afterwards must add nothing.
    const long warmed = kavra::test::AllocationCount();
    m.calc.Calculate(path);
    m.calc.Calculate(shifted);
    EXPECT_EQ(kavra::test::AllocationCount(), warmed);
}

TEST(CalculatorRecordTest, DefaultsAndRoundTrip) {
    Model m;
    BinaryWriter w;
    ASSERT_EQ(m.calc.SaveToStream(w), 0);
    // 4 bytes of version, two float64 values and one flag byte: 4 + 16 + 1 = 21.
    ASSERT_EQ(w.Size(), 21u);
    BinaryReader check(w.Bytes());
    EXPECT_EQ(check.ReadInt32(), 1);
    EXPECT_EQ(check.ReadFloat64(), 0.893);
    EXPECT_EQ(check.ReadFloat64(), 0.893);
    EXPECT_EQ(check.ReadUInt8(), 1);

    m.calc.SetLengthReductionStd(0.91);
    m.calc.SetCfIrradiated(false);
    BinaryWriter w2;
    ASSERT_EQ(m.calc.SaveToStream(w2), 0);
    Model n;
    // The parameters' record, read first, selected model 2.
    n.params.AnnealingModels().SetCurrent(2);
    BinaryReader r(w2.Bytes());
    ASSERT_EQ(n.calc.LoadFromStream(r), 0);
    EXPECT_EQ(n.calc.LengthReductionStd(), 0.91);
    // SetLengthReductionStd changes the first value and leaves this second one at its default; the
    // record keeps them apart.
    EXPECT_EQ(n.calc.LengthReductionStdCopy(), 0.893);
    EXPECT_FALSE(n.calc.CfIrradiated());
    EXPECT_EQ(n.calc.AnnealingModel().c0, -1.508);

    // Twelve bytes end right after the first float64, so reading the second one fails.
    BinaryReader shortRead(std::span<const std::uint8_t>(w2.Bytes().data(), 12));
    EXPECT_EQ(n.calc.LoadFromStream(shortRead), 1);
}

}  // namespace

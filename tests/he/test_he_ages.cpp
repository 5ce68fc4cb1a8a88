// Ages along paths: the published reference cases at every precision, both corrections, a hot
// grain, and the time steps the path is cut into.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "he/Zorvhethermalmodel.h"

using namespace kavra;

namespace {

// A new model on the built-in defaults, prepared as the input frame prepares it.
struct Grain {
    zorvHeThermalModel model;
    explicit Grain(std::int32_t alphaMode = kAlphaNone, std::int32_t precision = 0, double radius = 100.0) {
        model.Prepare();
        EXPECT_TRUE(model.SetAlphaMode(alphaMode));
        EXPECT_TRUE(model.SetPrecision(precision));
        model.SetRadius(radius);
    }
    zorvHeCalculator& calc() { return model.Calculator(); }
};

const TTPath kColdHold{{0.0, -20.0}, {100.0, -20.0}};

struct HoldCase {
    std::int32_t precision;
    double age;
};

class ColdHold : public ::testing::TestWithParam<HoldCase> {};

// Almost no helium leaves a grain at −20 °C; what is missing from 100 Ma is the part of the
// outer shell that the integration leaves out, halving with each precision level.
TEST_P(ColdHold, AgesFallShortOfTheHoldByTheOuterShell) {
    Grain g(kAlphaNone, GetParam().precision);
    ASSERT_EQ(g.model.CalculateOnPath(kColdHold), 1);
    EXPECT_NEAR(g.calc().AgeUncorrected(), GetParam().age, 0.005);
    EXPECT_NEAR(g.calc().AgeCorrected(), GetParam().age, 0.005);
    EXPECT_FLOAT_EQ(g.calc().FtAll(), 1.0f);
    EXPECT_FLOAT_EQ(g.calc().FtU238(), 1.0f);
    EXPECT_FLOAT_EQ(g.calc().FtU235(), 1.0f);
    EXPECT_FLOAT_EQ(g.calc().FtTh232(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Precisions, ColdHold,
                         ::testing::Values(HoldCase{0, 98.47}, HoldCase{1, 99.23}, HoldCase{2, 99.61}),
                         [](const auto& info) { return std::string(kHePrecisionItems[info.param.precision]); });

TEST(HeAges, EjectionBothCorrections) {
    Grain g(kAlphaEjection, 0);
    ASSERT_TRUE(g.model.SetAlphaCorrection(kCorrectionOrsbeck));
    g.model.CalculateOnPath(kColdHold);
    EXPECT_NEAR(g.calc().FtAll(), 0.847, 0.0005);
    EXPECT_NEAR(g.calc().AgeUncorrected(), 83.93, 0.005);
    EXPECT_NEAR(g.calc().AgeCorrected(), 98.99, 0.005);

    ASSERT_TRUE(g.model.SetAlphaCorrection(kCorrectionFarley));
    g.model.CalculateOnPath(kColdHold);
    EXPECT_NEAR(g.calc().AgeUncorrected(), 83.93, 0.005);
    EXPECT_NEAR(g.calc().AgeCorrected(), 99.09, 0.005);
    EXPECT_FLOAT_EQ(g.calc().AgeCorrected(), g.calc().AgeUncorrected() / g.calc().FtAll());
}

TEST(HeAges, LinearCoolingSteps) {
    Grain g(kAlphaNone, 0, 60.0);
    const TTPath path{{0.0, 20.0}, {50.0, 120.0}};
    g.model.CalculateOnPath(path);
    const auto& steps = g.calc().Steps();
    ASSERT_EQ(steps.size(), 101u);  // 100 steps of 0.5 Ma
    EXPECT_DOUBLE_EQ(steps.front().time, 50.0 * kSecondsPerMa);
    EXPECT_DOUBLE_EQ(steps.back().time, 0.0);
    EXPECT_NEAR((steps[0].time - steps[1].time) / kSecondsPerMa, 0.5, 1e-9);
    EXPECT_NEAR(g.calc().AgeUncorrected(), 18.37, 0.005);
    EXPECT_NEAR(g.calc().AgeCorrected(), 18.37, 0.005);
}

TEST(HeAges, TemperatureStepsLimitTheTimeStep) {
    // 10 °C/Ma at "Best" (2 °C per step): 0.2 Ma steps.
    Grain g(kAlphaNone, 2);
    const TTPath path{{0.0, 0.0}, {100.0, 1000.0}};
    g.model.CalculateOnPath(path);
    const auto& steps = g.calc().Steps();
    ASSERT_EQ(steps.size(), 501u);
    for (std::size_t i = 1; i < steps.size(); ++i) {
        EXPECT_NEAR((steps[i - 1].time - steps[i].time) / kSecondsPerMa, 0.2, 1e-9) << i;
        EXPECT_NEAR(steps[i - 1].temperature - steps[i].temperature, 2.0, 1e-9) << i;
    }
}

// The normalised profile: nothing below 0, and 1 at its peak unless there is no helium at all.
void ExpectUprightProfile(const std::vector<float>& profile, bool expectHelium) {
    ASSERT_FALSE(profile.empty());
    const float top = *std::max_element(profile.begin(), profile.end());
    EXPECT_GE(*std::min_element(profile.begin(), profile.end()), 0.0f);
    EXPECT_EQ(profile.back(), 0.0f);  // the rim
    if (expectHelium)
        EXPECT_FLOAT_EQ(top, 1.0f);
    else
        EXPECT_EQ(top, 0.0f);
}

struct HotCase {
    double temperature;
    bool heliumLeft;  // whether the last Crank–Nicolson step leaves a positive profile
};

class HotGrain : public ::testing::TestWithParam<HotCase> {};

// Held hot, the scheme alternates at round-off level; at 250 °C the last step leaves only
// tiny negative values, which must neither turn the profile upside down nor give an age.
TEST_P(HotGrain, LosesItsHeliumAndKeepsAnUprightProfile) {
    for (std::int32_t precision : {0, 1, 2}) {
        SCOPED_TRACE(precision);
        Grain g(kAlphaNone, precision);
        const double t = GetParam().temperature;
        g.model.CalculateOnPath({{0.0, t}, {100.0, t}});
        EXPECT_LT(g.calc().AgeUncorrected(), 0.01);
        EXPECT_LT(g.calc().AgeCorrected(), 0.01);
        ASSERT_EQ(g.calc().Profile().size(), static_cast<std::size_t>(g.calc().NodeCount()) + 1);
        ExpectUprightProfile(g.calc().Profile(), GetParam().heliumLeft);
    }
}

INSTANTIATE_TEST_SUITE_P(Temperatures, HotGrain,
                         ::testing::Values(HotCase{250.0, false}, HotCase{210.0, false}, HotCase{150.0, true}),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param.temperature)); });

TEST(HeAges, GrainWithoutParentsHasNoHeliumAndNoNaN) {
    Grain g(kAlphaRedistribution, 0);
    g.model.SetUppm(0.0);
    g.model.SetThppm(0.0);
    g.model.CalculateOnPath({{0.0, 20.0}, {100.0, 120.0}});
    EXPECT_TRUE(std::isfinite(g.calc().AgeUncorrected()));
    EXPECT_TRUE(std::isfinite(g.calc().AgeCorrected()));
    EXPECT_LT(g.calc().AgeUncorrected(), 0.001);
    ExpectUprightProfile(g.calc().Profile(), false);
}

TEST(HeAges, NormalPathProfilePeaksAtOne) {
    Grain g(kAlphaRedistribution, 1);
    g.model.CalculateOnPath({{0.0, 20.0}, {50.0, 120.0}});
    ExpectUprightProfile(g.calc().Profile(), true);
    // Diffusion empties the rim side: the peak sits inside the grain.
    const auto& p = g.calc().Profile();
    EXPECT_GT(p[0], p[p.size() - 2]);
}

TEST(HeAges, PointsOfEqualTimeKeepTheJump) {
    Grain g(kAlphaNone, 0);
    g.model.CalculateOnPath({{0.0, 20.0}, {50.0, 20.0}, {50.0, 200.0}, {100.0, 200.0}});
    const auto& steps = g.calc().Steps();
    EXPECT_EQ(steps.size(), 202u);
    std::vector<double> at50;
    for (const HeStep& s : steps)
        if (std::fabs(s.time - 50.0 * kSecondsPerMa) < 1.0) at50.push_back(s.temperature);
    // A step of no length from the hot side to the cold one, and the cold side on from there.
    ASSERT_EQ(at50.size(), 2u);
    EXPECT_DOUBLE_EQ(at50[0], 200.0 + 273.15);
    EXPECT_DOUBLE_EQ(at50[1], 20.0 + 273.15);
    EXPECT_DOUBLE_EQ(steps[steps.size() - 2].temperature, 20.0 + 273.15);
}

TEST(HeAges, TooShortPathKeepsThePreviousResults) {
    Grain g(kAlphaNone, 0);
    g.model.CalculateOnPath(kColdHold);
    const float age = g.calc().AgeUncorrected();
    EXPECT_EQ(g.calc().CalculateOnPath({{0.0, 20.0}}), 1);
    EXPECT_EQ(g.calc().CalculateOnPath({}), 1);
    EXPECT_EQ(g.calc().AgeUncorrected(), age);
}

TEST(HeAges, PathsThatCannotBeSteppedClearTheResults) {
    const TTPath bad[] = {
        {{0.0, 20.0}, {100.0, NAN}},
        {{0.0, 20.0}, {1e300, 20.0}},
        {{0.0, 20.0}, {100.0, 1e9}},  // 2 °C steps: far too many
    };
    for (const auto& path : bad) {
        Grain g(kAlphaNone, 2);
        g.model.CalculateOnPath(kColdHold);
        EXPECT_EQ(g.calc().CalculateOnPath(path), 1);
        EXPECT_EQ(g.calc().AgeUncorrected(), 0.0f);
        EXPECT_EQ(g.calc().AgeCorrected(), 0.0f);
        EXPECT_TRUE(g.calc().Steps().empty());
    }
}

TEST(HeAges, StepsLostInRoundingStillEndTheSegment) {
    // A steep, very short segment deep in time: the time step is below the resolution of the
    // step times, and the segment must still close.
    Grain g(kAlphaNone, 0);
    g.model.CalculateOnPath({{0.0, 20.0}, {4000.0, 20.0}, {4000.0 + 1e-12, 180.0}});
    EXPECT_LT(g.calc().Steps().size(), 400u);
    EXPECT_TRUE(std::isfinite(g.calc().AgeUncorrected()));
}

TEST(HeAges, CorrectMeasuredAge) {
    Grain g(kAlphaEjection, 0);
    EXPECT_EQ(g.calc().CorrectMeasuredAge(0.0f), 0.0f);
    EXPECT_EQ(g.calc().MeasuredCorrectedAge(), 0.0f);
    EXPECT_EQ(g.calc().CorrectMeasuredAge(-3.0f), 0.0f);

    // Closed system: correcting the model's own uncorrected age gives its corrected age.
    g.model.CalculateOnPath(kColdHold);
    const float corrected = g.calc().CorrectMeasuredAge(g.calc().AgeUncorrected());
    EXPECT_NEAR(corrected, g.calc().AgeCorrected(), 0.05);
    EXPECT_EQ(g.calc().MeasuredCorrectedAge(), corrected);

    ASSERT_TRUE(g.model.SetAlphaCorrection(kCorrectionFarley));
    const float ft = g.calc().FtAll();
    ASSERT_GT(ft, 0.8f);
    ASSERT_LT(ft, 0.9f);
    EXPECT_FLOAT_EQ(g.calc().CorrectMeasuredAge(7.0f), 7.0f / ft);
    EXPECT_FLOAT_EQ(g.calc().MeasuredCorrectedAge(), 7.0f / ft);
}

TEST(HeAges, RetentionOnset) {
    Grain g(kAlphaNone, 0);
    g.calc().CalculateOnPath(kColdHold);
    EXPECT_EQ(g.calc().OnsetAge(), 0.0f);  // only recorded when asked for

    g.model.SetOthersPassive(true);
    ASSERT_TRUE(g.calc().TrackOnset());
    // Cold from the start: retentive after the first 1 Ma step. The threshold is 0.1 Ma of
    // closed-system helium.
    g.model.CalculateOnPath(kColdHold);
    EXPECT_NEAR(g.calc().OnsetAge(), 99.0, 1e-3);
    EXPECT_NEAR(g.model.SensitiveAge(), 99.0, 1e-3);
    const double tenthMa = (std::exp(0.000049475 * 0.1) - 1) * g.calc().ParentTh232() +
                           (std::exp(0.00098485 * 0.1) - 1) * g.calc().ParentU235() +
                           (std::exp(0.000155125 * 0.1) - 1) * g.calc().ParentU238();
    EXPECT_NEAR(g.calc().OnsetThreshold(), tenthMa, 1e-12 * tenthMa);

    // Reheated at 40–45 Ma: the grain lost its helium and is retentive again only afterwards.
    g.model.CalculateOnPath({{0.0, 10.0}, {40.0, 10.0}, {41.0, 300.0}, {45.0, 300.0}, {46.0, 10.0}, {100.0, 10.0}});
    EXPECT_LT(g.calc().OnsetAge(), 41.0);
    EXPECT_GT(g.calc().OnsetAge(), 35.0);

    // Hot until now: never retentive.
    g.model.CalculateOnPath({{0.0, 250.0}, {100.0, 250.0}});
    EXPECT_EQ(g.calc().OnsetAge(), 0.0f);

    // A measured age sets the threshold: 1 % of the corrected measured age.
    g.model.SetMeasuredAge(50.0);
    g.model.CalculateOnPath(kColdHold);
    const double m = 0.01 * g.calc().MeasuredCorrectedAge();
    const double expected = (std::exp(0.000049475 * m) - 1) * g.calc().ParentTh232() +
                            (std::exp(0.00098485 * m) - 1) * g.calc().ParentU235() +
                            (std::exp(0.000155125 * m) - 1) * g.calc().ParentU238();
    EXPECT_NEAR(g.calc().OnsetThreshold(), expected, 1e-12 * expected);
}

// The onset is followed with weights per node and the full integral only near the threshold:
// the same onset ages as the full integral at every step, on every grid and alpha treatment, for
// histories that lose and regain their helium.
TEST(HeAges, RetentionOnsetFromWeightsIsTheFullIntegrals) {
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> temperature(0.0, 160.0);
    std::vector<TTPath> paths;
    for (int k = 0; k < 12; ++k) {
        TTPath p{{0.0, 15.0}};
        const int points = 3 + k % 5;
        for (int i = 1; i < points; ++i) p.push_back({p.back().time + 5.0 + 30.0 * i / points, temperature(random)});
        paths.push_back(p);
    }
    int onsets = 0;
    for (const std::int32_t precision : {0, 1, 2}) {
        for (const std::int32_t alpha : {kAlphaNone, kAlphaEjection, kAlphaRedistribution}) {
            for (const double measured : {0.0, 30.0}) {
                SCOPED_TRACE(::testing::Message()
                             << "precision " << precision << " alpha " << alpha << " measured " << measured);
                Grain fast(alpha, precision, 60.0);
                Grain full(alpha, precision, 60.0);
                full.model.SetCalculationShortcuts(false);
                for (Grain* g : {&fast, &full}) {
                    g->model.SetOthersPassive(true);
                    g->model.SetMeasuredAge(measured);
                }
                for (std::size_t k = 0; k < paths.size(); ++k) {
                    fast.model.CalculateOnPath(paths[k]);
                    full.model.CalculateOnPath(paths[k]);
                    EXPECT_EQ(fast.calc().OnsetAge(), full.calc().OnsetAge()) << "path " << k;
                    EXPECT_EQ(fast.calc().AgeCorrected(), full.calc().AgeCorrected()) << "path " << k;
                    EXPECT_EQ(fast.calc().Profile(), full.calc().Profile()) << "path " << k;
                    onsets += fast.calc().OnsetAge() > 0.0f;
                }
            }
        }
    }
    // Most histories become retentive at some point, not all at their start.
    EXPECT_GT(onsets, 100);
}

}  // namespace

/*
 * Checks the two length tests against hand-made model distributions, then the combined fit of a
 * calculated model to measured data. In the fit tests the calculator turns a path into a model age
 * and length distribution, the data object pools the grains, and gof.Calculate compares the two
 * for each modelled population; GetGOF returns the smallest value found. The objects share one
 * zorvAFTParams, so the fit is calculated after UpdateKparRange and the calculator's own run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "aft/Zorvaftcalculator.h"
#include "ftdata/Zorvaftgof.h"

using namespace kavra;

namespace {

// Bin width in µm. The 81 values sit at 0, 0.25 and so on up to 20, so index l stands for the
// length l · 0.25.
constexpr double kH = 0.25;

// A model distribution rising evenly from 0 at 0 µm to 1 at 20 µm.
std::vector<double> EvenCdf() {
    std::vector<double> c(81);
    for (int l = 0; l <= 80; ++l) c[static_cast<std::size_t>(l)] = l / 80.0;
    return c;
}

// Every modelled track between 10 and 10.25 µm.
std::vector<double> StepCdf() {
    std::vector<double> c(81, 0.0);
    for (int l = 41; l <= 80; ++l) c[static_cast<std::size_t>(l)] = 1.0;
    return c;
}

TEST(LengthTestTest, WalkInterpolatesBetweenBinsAndStopsAtTheLast) {
    const std::vector<double> c = EvenCdf();
    // 6.1 lies 0.4 of a bin past index 24, giving 0.3 + 0.4 / 80 = 0.305; −1.0 lies four bins
    // before the first value, giving −4 / 80.
    const std::vector<double> v = {-1.0, 0.0, 6.0, 6.1, 19.9, 20.0, 25.0};
    const std::vector<double> f = ModelCdfAtTracks(v, c, kH);
    EXPECT_NEAR(f[0], -1.0 / 20.0, 1e-15);  // extrapolated from the first bin
    EXPECT_DOUBLE_EQ(f[1], 0.0);
    EXPECT_DOUBLE_EQ(f[2], 0.3);
    EXPECT_NEAR(f[3], 6.1 / 20.0, 1e-15);
    EXPECT_NEAR(f[4], 19.9 / 20.0, 1e-15);
    // At and beyond 20 µm the model's last value, without reading past it.
    EXPECT_DOUBLE_EQ(f[5], 1.0);
    EXPECT_DOUBLE_EQ(f[6], 1.0);
}

TEST(LengthTestTest, KolmogorovSmirnovCases) {
    // One track whose model value is 0.3: D = 0.3, λ = (1 + 0.12 + 0.11) · 0.3.
    EXPECT_NEAR(KolmogorovSmirnovProbability(std::vector<double>{6.0}, EvenCdf(), kH), 0.9992109684550526, 1e-12);
    // A track beyond 20 µm against the model's 1: D = 1.
    EXPECT_NEAR(KolmogorovSmirnovProbability(std::vector<double>{25.0}, EvenCdf(), kH), 0.0970268975922407, 1e-12);
    // Tracks far in the model's upper tail.
    const std::vector<double> longTracks(10, 15.0);
    EXPECT_LT(KolmogorovSmirnovProbability(longTracks, StepCdf(), kH), 1e-6);
    // Without tracks: 0.
    EXPECT_EQ(KolmogorovSmirnovProbability(std::vector<double>{}, EvenCdf(), kH), 0.0);
    // Lengths spread as the model predicts fit well.
    std::vector<double> even;
    // Track j has the model value (j + 0.5) / 100, half a step from the measured distribution, so
    // D is only 0.005.
    for (int j = 0; j < 100; ++j) even.push_back(0.2 * j + 0.1);
    EXPECT_GT(KolmogorovSmirnovProbability(even, EvenCdf(), kH), 0.99);
}

TEST(LengthTestTest, KuiperCases) {
    // V = 0.25, λ = 1.395 · 0.25 < 0.4: 1.
    EXPECT_EQ(KuiperProbability(std::vector<double>{5.0}, EvenCdf(), kH), 1.0);
    // V = 0.3, λ = 0.4185.
    EXPECT_NEAR(KuiperProbability(std::vector<double>{6.0}, EvenCdf(), kH), 0.9999999998041949, 1e-12);
    const std::vector<double> longTracks(10, 15.0);
    EXPECT_LT(KuiperProbability(longTracks, StepCdf(), kH), 1e-6);
    // An empty track list yields 1 here but 0 from the Kolmogorov-Smirnov test, which decides
    // whether a population without tracks pulls the overall minimum down to 0.
    EXPECT_EQ(KuiperProbability(std::vector<double>{}, EvenCdf(), kH), 1.0);
}

// A model, its data and fit: population 0 calculated on a cooling path.
struct FitFixture {
    // Declared first because the three objects below are constructed from it, and gof in turn from
    // calculator and data.
    zorvAFTParams params;
    zorvAFTCalculator calculator{params};
    zorvAFTData data{params};
    zorvAFTGOF gof{calculator, data, params};
    FitFixture() {
        params.SetKineticKind(0);
        params.SetPopulationKpar(0, 2.0);
        params.RecomputeL0s();
        data.SetZeta(350);
        data.SetSigmaZeta(10);
        data.SetRhoD(1.0e6);
        data.SetNd(2000);
        calculator.Calculate({{0.0, 20.0}, {100.0, 120.0}});
    }
    double ModelAge() const { return calculator.Summary(0).ftAge; }
    void AddGrainOfRatio(std::int32_t ns, std::int32_t ni) {
        ageType g;
        g.ns = ns;
        g.ni = ni;
        // Equal to the kpar that the constructor gives population 0, so UpdateKparRange writes
        // back the same value and adding a grain does not shift the model age.
        g.kpar = 2.0;
        data.CalculateAge(g);
        data.Ages().push_back(g);
    }
};

TEST(AFTGOFTest, NoDataPopulationsGiveZero) {
    FitFixture f;
    f.gof.Calculate();
    EXPECT_EQ(f.gof.GetGOF(), 0.0);
}

TEST(AFTGOFTest, GrainsWithoutTracks) {
    FitFixture f;
    f.AddGrainOfRatio(50, 100);
    f.data.UpdateKparRange();
    f.calculator.Calculate({{0.0, 20.0}, {100.0, 120.0}});
    f.gof.Calculate();
    EXPECT_EQ(f.gof.Gof(0).lengthGOF, 0.0);
    EXPECT_EQ(f.gof.GetGOF(), 0.0);
    f.gof.SetLengthGOFMethod(kLengthGOFKuiper);
    f.gof.Calculate();
    EXPECT_EQ(f.gof.Gof(0).lengthGOF, 1.0);
    // The measured age 82 Ma ± 11.7 against the model's 77.18 Ma.
    const PopulationAge a = f.data.GetPopulationAge(0);
    EXPECT_DOUBLE_EQ(f.gof.Gof(0).ageGOF, f.gof.NormalProbability(f.ModelAge(), a.age, a.plus));
    EXPECT_DOUBLE_EQ(f.gof.GetGOF(), f.gof.Gof(0).ageGOF);
    EXPECT_GT(f.gof.GetGOF(), 0.5);
}

TEST(AFTGOFTest, TracksWithoutGrainsFitTheirAgeAtOne) {
    FitFixture f;
    tlType t;
    t.length = t.lengthC = 13.0;
    t.kpar = 2.0;
    f.data.Lengths().push_back(t);
    f.data.UpdateKparRange();
    f.gof.Calculate();
    EXPECT_EQ(f.gof.Gof(0).ageGOF, 1.0);
    EXPECT_GT(f.gof.Gof(0).lengthGOF, 0.0);
    EXPECT_DOUBLE_EQ(f.gof.GetGOF(), f.gof.Gof(0).lengthGOF);
    // A model without surviving tracks: age 0, age fit 0.
    f.calculator.Calculate({{0.0, 150.0}, {100.0, 150.0}});
    f.gof.Calculate();
    // With no modelled track left the age fit is 0 even though no grain was measured; the 1 given
    // to tracks without grains does not apply.
    EXPECT_EQ(f.gof.Gof(0).ageGOF, 0.0);
    EXPECT_EQ(f.gof.GetGOF(), 0.0);
}

TEST(AFTGOFTest, TwoStandardErrorsAreHalvedAndNinetyFivePercentUsesTheLogRatio) {
    FitFixture f;
    f.AddGrainOfRatio(50, 100);
    f.data.UpdateKparRange();
    f.gof.Calculate();
    const double oneSE = f.gof.Gof(0).ageGOF;

    f.data.SetUncertaintyMode(kUncertainty2SE);
    f.data.Ages().clear();
    f.AddGrainOfRatio(50, 100);
    f.data.UpdateKparRange();
    EXPECT_NEAR(f.data.GetPopulationAge(0).plus,
                2.0 * f.data.GetPopulationAge(0).age * f.data.GetPopulationAgeForFit(0).relError, 1e-9);
    f.gof.Calculate();
    // The doubled error has to be halved again before the comparison, or the same grain would
    // appear to fit better merely because of the chosen mode.
    EXPECT_NEAR(f.gof.Gof(0).ageGOF, oneSE, 1e-12);

    for (const std::int32_t mode : {kUncertainty95PlusMinus, kUncertainty95Interval}) {
        f.data.SetUncertaintyMode(mode);
        f.data.Ages().clear();
        f.AddGrainOfRatio(50, 100);
        f.data.UpdateKparRange();
        f.gof.Calculate();
        const PopulationAgeForFit a = f.data.GetPopulationAgeForFit(0);
        const double lambda = 0.000155125;
        // exp(λt) − 1 is proportional to the track ratio, so the logarithm of the quotient can be
        // set against the relative error directly. λ is per Ma, matching the ages.
        const double d = std::log((std::exp(lambda * f.ModelAge()) - 1.0) / (std::exp(lambda * a.age) - 1.0));
        EXPECT_NEAR(f.gof.Gof(0).ageGOF, f.gof.NormalProbabilityOfDifference(d, a.relError), 1e-9);
    }
}

TEST(AFTGOFTest, OnlyModelledPopulationsAreFitted) {
    FitFixture f;
    f.AddGrainOfRatio(50, 100);
    f.AddGrainOfRatio(80, 100);
    // kpar does not enter the age, so it may be changed after CalculateAge has run; the divider
    // 2.2 then separates the grains at 2.0 and 2.5.
    f.data.Ages()[1].kpar = 2.5;
    f.data.SetDividers({2.2});
    f.data.UpdateKparRange();
    ASSERT_EQ(f.data.PopulationCount(), 2);
    const TTPath path = {{0.0, 20.0}, {100.0, 120.0}};
    f.calculator.Calculate(path);
    f.gof.Calculate();
    EXPECT_GT(f.gof.Gof(0).ageGOF, 0.0);
    // Population 1 is not modelled: its entry is not touched.
    EXPECT_EQ(f.gof.Gof(1), (AFTGOFType{0.0, 0.0}));
    f.params.SetPopulationModelled(1, true);
    // Population 1 has no current model result until the calculator runs again with it switched
    // on, so this has to come before the fit.
    f.calculator.Calculate(path);
    f.gof.Calculate();
    EXPECT_GT(f.gof.Gof(1).ageGOF, 0.0);
    EXPECT_DOUBLE_EQ(f.gof.GetGOF(), std::min({f.gof.Gof(0).lengthGOF, f.gof.Gof(0).ageGOF, f.gof.Gof(1).lengthGOF,
                                               f.gof.Gof(1).ageGOF}));
}

TEST(AFTGOFRecordTest, MethodRoundTripsAndUnknownMethodsAreRefused) {
    FitFixture f;
    f.gof.SetLengthGOFMethod(kLengthGOFKuiper);
    BinaryWriter out;
    ASSERT_EQ(f.gof.SaveToStream(out), 0);
    // Three 32-bit integers, low byte first. The method is the third, which is why changing byte 8
    // alone makes it unknown; a record of six bytes ends inside the second.
    EXPECT_EQ(out.Bytes(), (std::vector<std::uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    FitFixture g;
    BinaryReader in(out.Bytes());
    ASSERT_EQ(g.gof.LoadFromStream(in), 0);
    EXPECT_EQ(g.gof.LengthGOFMethod(), kLengthGOFKuiper);

    std::vector<std::uint8_t> bad = out.Bytes();
    bad[8] = 7;
    BinaryReader badIn(bad);
    EXPECT_EQ(g.gof.LoadFromStream(badIn), 1);
    std::vector<std::uint8_t> shortRecord(out.Bytes().begin(), out.Bytes().begin() + 6);
    BinaryReader shortIn(shortRecord);
    EXPECT_EQ(g.gof.LoadFromStream(shortIn), 1);
}

}  // namespace

/*
 * Checks the table of annealing equations, the functions that convert reduced lengths, and the
 * binary record holding the selected model. A model turns a kelvin temperature into a theta;
 * ReducedLength combines that theta with a time in seconds, and EquivalentTime goes back from a
 * length to the time at the same theta. The equation tests share one const table, while the record
 * tests build their own objects because they change the selection.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "aft/Zorvaftannealingmodels.h"

using namespace kavra;

namespace {

const zorvAFTAnnealingModels kTable;

struct ReducedLengthCase {
    const char* name;
    std::int32_t model;
    double celsius;
    double expected;  // to the four decimals quoted
};

class ReducedLengthTest : public ::testing::TestWithParam<ReducedLengthCase> {};

TEST_P(ReducedLengthTest, OneMillionYearsAtConstantTemperature) {
    const auto& c = GetParam();
    const auto& m = kTable.Model(c.model);
    // Times are in seconds and Theta expects kelvin, so both inputs are converted here.
    const double r = m.ReducedLength(kSecondsPerMa, m.Theta(c.celsius + kKelvinOffset));
    // The tolerance is half a unit of the fourth decimal: 0.8757 accepts results from 0.87565 to
    // 0.87575.
    EXPECT_NEAR(r, c.expected, 5e-5);
}

INSTANTIATE_TEST_SUITE_P(Models, ReducedLengthTest,
                         ::testing::Values(ReducedLengthCase{"curvilinear100C", 0, 100.0, 0.8757},
                                           ReducedLengthCase{"durango100C", 1, 100.0, 0.7049},
                                           ReducedLengthCase{"fluorapatite100C", 2, 100.0, 0.7755},
                                           ReducedLengthCase{"curvilinear20C", 0, 20.0, 0.9588}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnnealingModelTest, EquivalentTimeInvertsReducedLength) {
    for (std::int32_t k = 0; k < kTable.Count(); ++k) {
        const auto& m = kTable.Model(k);
        for (const double celsius : {20.0, 60.0, 100.0, 140.0}) {
            for (const double ma : {0.01, 1.0, 10.0, 100.0}) {
                const double theta = m.Theta(celsius + kKelvinOffset);
                const double t = ma * kSecondsPerMa;
                const double r = m.ReducedLength(t, theta);
                // A length of 0 is shared by all sufficiently long times, so it has no single
                // inverse. Close to 1 the small difference 1 - r loses relative precision, which
                // would spoil the 1e-8 comparison.
                if (r <= 0.0 || r >= 0.999) continue;
                // The ratio is compared rather than the difference, since the times span four
                // orders of magnitude.
                EXPECT_NEAR(m.EquivalentTime(r, theta) / t, 1.0, 1e-8) << "model " << k << " " << celsius << " C";
            }
        }
    }
}

TEST(AnnealingModelTest, TotalAnnealingGivesZeroNotAnError) {
    // 100 Ma at 400 degC leaves nothing even of the most resistant tracks.
    for (std::int32_t k = 0; k < kTable.Count(); ++k) {
        const auto& m = kTable.Model(k);
        // The exact comparison also rejects NaN, which a fractional power of a negative number
        // would produce once annealing is complete.
        EXPECT_EQ(m.ReducedLength(100 * kSecondsPerMa, m.Theta(400 + kKelvinOffset)), 0.0) << k;
    }
    // The most resistant apatite of model 0 still holds tracks at 300 degC.
    const auto& m0 = kTable.Model(0);
    EXPECT_GT(m0.ReducedLength(100 * kSecondsPerMa, m0.Theta(300 + kKelvinOffset)), 0.28);
}

TEST(AnnealingModelTest, ArrheniusThetaIsInverseTemperatureAndStepsUseTheMean) {
    const auto& durango = kTable.Model(1);
    EXPECT_DOUBLE_EQ(durango.Theta(400.0), 1.0 / 400.0);
    // The two temperatures are averaged before inversion. Averaging 1/390 and 1/410 instead would
    // give 0.00250156, not 0.0025.
    EXPECT_DOUBLE_EQ(durango.ThetaOfStep(390.0, 410.0), 1.0 / 400.0);
    const auto& curvilinear = kTable.Model(0);
    // Model 0 takes the logarithm of the inverse temperature, unlike model 1, so a theta from one
    // model must not be passed to the other.
    EXPECT_DOUBLE_EQ(curvilinear.ThetaOfStep(390.0, 410.0), std::log(1.0 / 400.0));
    // With c3 = 0, theta - c3 = 1/T: x = (ln t + 28.12) * T.
    const double t = 5 * kSecondsPerMa;
    const double x = (std::log(t) + 28.12) * 350.0;
    // With t near 1.58e14 s, ln t is about 32.7, x about 21,300 and u about 0.547, which leads to
    // an expected length of about 0.78.
    const double u = 1.0 + 0.35 * (-4.87 + 0.000168 * x);
    const double expected = std::pow(1.0 - 2.7 * std::pow(u, 1.0 / 0.35), 1.0 / 2.7);
    // Stops the test if the hand calculation leaves its valid range; a NaN fails this comparison
    // too.
    ASSERT_GT(expected, 0.5);
    EXPECT_NEAR(durango.ReducedLength(t, 1.0 / 350.0), expected, 1e-14);
}

TEST(AnnealingModelTest, TableHoldsTheModelsInOrderWithTheirFlags) {
    EXPECT_EQ(kTable.Count(), 3);
    EXPECT_EQ(kTable.Model(0).name, "Orsbeck et al., 1999");
    EXPECT_EQ(kTable.Model(1).name, "Laslett et al., 1987 (Durango)");
    EXPECT_EQ(kTable.Model(2).name, "Crowley et al., 1991 (F-apatite)");
    EXPECT_TRUE(kTable.Model(0).populationSupport && kTable.Model(0).caxisCapable && kTable.Model(0).cfCapable);
    for (const std::int32_t k : {1, 2}) {
        const auto& m = kTable.Model(k);
        EXPECT_FALSE(m.populationSupport || m.caxisCapable || m.cfCapable);
        EXPECT_EQ(m.equationKind, 0);
        EXPECT_EQ(m.maxTempStep, 5.0);
        EXPECT_EQ(m.tempCoefficient, 435.34);
    }
    EXPECT_EQ(kTable.Model(0).equationKind, 1);
    EXPECT_EQ(kTable.Model(0).fineTempStep, 3.5);
    EXPECT_EQ(kTable.Current(), 0);
}

struct ConversionCase {
    const char* name;
    // The length and spread conversions share this signature, so one parameterised test can call
    // them all.
    double (*f)(double);
    double r;
    double expected;
};

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, Value) {
    const auto& c = GetParam();
    EXPECT_NEAR(c.f(c.r), c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Branches, ConversionTest,
    ::testing::Values(ConversionCase{"rhoCLowerEdge", RhoCaxis, 0.55, 9.205 * 0.3025 - 9.157 * 0.55 + 2.269},
                      ConversionCase{"rhoCBelowCut", RhoCaxis, 0.549, 0.0},
                      ConversionCase{"rhoCUpperQuadratic", RhoCaxis, 0.757,
                                     9.205 * 0.757 * 0.757 - 9.157 * 0.757 + 2.269},
                      ConversionCase{"rhoCLinear", RhoCaxis, 0.7571, 1.6 * 0.7571 - 0.599},
                      ConversionCase{"rhoMOne", RhoMean, 1.0, 1.0}, ConversionCase{"rhoMZero", RhoMean, 0.0, 0.0},
                      // The written divisors, not the breakpoint differences (0.0224, 0.24046).
                      ConversionCase{"rhoMSteep", RhoMean, 0.65, 0.54105 + (0.65 - 0.64402) * 0.10622 / 0.02239},
                      ConversionCase{"rhoMMiddle", RhoMean, 0.5, 0.12628 + (0.5 - 0.40356) * 0.414768 / 0.240467},
                      ConversionCase{"rhoMLow", RhoMean, 0.4, 0.31292 * 0.4},
                      ConversionCase{"sigmaC", SigmaCaxis, 0.8, 0.1081 - 0.1642 * 0.8 + 0.1052 * 0.64},
                      ConversionCase{"sigmaM", SigmaMean, 0.8, 0.4572 - 0.8815 * 0.8 + 0.4947 * 0.64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConversionTest, ProjectedToMeanReducedLength) {
    EXPECT_NEAR(MeanFromCaxis(0.9, false), 0.8648, 5e-5);
    // The flag picks another conversion: the same 0.9 gives 0.8547 instead of 0.8648.
    EXPECT_NEAR(MeanFromCaxis(0.9, true), 0.8547, 1e-12);
}

TEST(ConversionTest, PopulationScaleAndCut) {
    EXPECT_EQ(PopulationReducedLength(0.8, 0.8, 0.2), 0.0);
    // Below the second argument the scaled length is negative, here -0.5, and a fractional power
    // of it would be NaN; the function returns 0 instead.
    EXPECT_EQ(PopulationReducedLength(0.7, 0.8, 0.2), 0.0);
    EXPECT_DOUBLE_EQ(PopulationReducedLength(1.0, 0.8, 0.2), 1.0);
    // (0.9 - 0.8) / (1 - 0.8) is 0.5, which is then raised to 0.2.
    EXPECT_DOUBLE_EQ(PopulationReducedLength(0.9, 0.8, 0.2), std::pow(0.5, 0.2));
    // The cut on the most-resistant scale maps back onto the population's own cut.
    const double cut = MostResistantCut(0.55, 0.8, 0.2);
    // The cut is 0.8 + 0.55^5 * 0.2, about 0.81007.
    EXPECT_NEAR(PopulationReducedLength(cut, 0.8, 0.2), 0.55, 1e-12);
    // With 0 and 1 as parameters the mapping is the identity, so the cut comes back unchanged.
    EXPECT_DOUBLE_EQ(MostResistantCut(0.4095, 0.0, 1.0), 0.4095);
}

TEST(AnnealingModelsRecordTest, RoundTripsTheSelection) {
    zorvAFTAnnealingModels a;
    ASSERT_TRUE(a.SetCurrent(2));
    BinaryWriter w;
    ASSERT_EQ(a.SaveToStream(w), 0);
    // Two little-endian int32 values: version 1, then index 2.
    EXPECT_EQ(w.Bytes(), (std::vector<std::uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}));
    zorvAFTAnnealingModels b;
    BinaryReader r(w.Bytes());
    EXPECT_EQ(b.LoadFromStream(r), 0);
    EXPECT_EQ(b.Current(), 2);
}

TEST(AnnealingModelsRecordTest, RefusesAnIndexOfNoModel) {
    // 3 is the first index past the three models.
    for (const std::int32_t bad : {3, -1, 1000}) {
        BinaryWriter w;
        w.WriteInt32(1);
        w.WriteInt32(bad);
        zorvAFTAnnealingModels a;
        // Selecting 1 first tells a kept selection apart from a reset to the default 0.
        a.SetCurrent(1);
        BinaryReader r(w.Bytes());
        EXPECT_EQ(a.LoadFromStream(r), 1) << bad;
        EXPECT_EQ(a.Current(), 1) << bad;
        EXPECT_FALSE(a.SetCurrent(bad));
    }
}

TEST(AnnealingModelsRecordTest, ShortRecordFails) {
    // The version is complete, but the index has two of its four bytes.
    const std::vector<std::uint8_t> bytes{1, 0, 0, 0, 2, 0};
    zorvAFTAnnealingModels a;
    BinaryReader r(bytes);
    EXPECT_EQ(a.LoadFromStream(r), 1);
    EXPECT_EQ(a.Current(), 0);
}

}  // namespace

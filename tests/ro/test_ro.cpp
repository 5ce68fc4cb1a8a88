#include <gtest/gtest.h>

#include <cmath>

#include "core/Kavrautils.h"
#include "document/KavraDocument.h"
#include "ro/Zorvrothermalmodel.h"

using namespace kavra;

namespace {

constexpr double kSecondsPerMa = 3.1556736e13;

TEST(RoParamsTest, EasyRoReactionTable) {
    const zorvRoParams p;
    double total = 0.0;
    for (const auto& r : p.reactions) total += r.weight;
    EXPECT_NEAR(total, 0.85, 1e-12);
    EXPECT_DOUBLE_EQ(p.reactions[0].activationEnergy, 34.0);
    EXPECT_DOUBLE_EQ(p.reactions[9].weight, 0.07);
    EXPECT_DOUBLE_EQ(p.reactions[19].activationEnergy, 72.0);
    EXPECT_DOUBLE_EQ(p.reactions[19].weight, 0.01);
    EXPECT_STREQ(zorvRoParams::CalibrationName(0), "EASY %Ro (Sweeney and Burnham, 1990)");
}

TEST(RoCalculatorTest, PreparePathStepsOnePercentOfTheOldestTimeAndKeepsPathPoints) {
    zorvRoParams params;
    zorvRoCalculator calc(params);
    ASSERT_TRUE(calc.PreparePath({{0, 20}, {30.5, 80}, {100, 120}}));
    const auto& s = calc.Steps();
    // 69.5 Ma at 1 Ma steps reach 31 Ma, then the path point; 30.5 Ma more at 1 Ma steps.
    ASSERT_EQ(s.size(), 1u + 70u + 31u);
    EXPECT_DOUBLE_EQ(s.front().time, 100 * kSecondsPerMa);
    EXPECT_DOUBLE_EQ(s.front().temperature, 120 + 273.15);
    EXPECT_DOUBLE_EQ(s[1].time, 99 * kSecondsPerMa);
    EXPECT_NEAR(s[1].temperature, 120 - 40.0 / 69.5 + 273.15, 1e-9);
    EXPECT_DOUBLE_EQ(s[70].time, 30.5 * kSecondsPerMa);
    EXPECT_DOUBLE_EQ(s[70].temperature, 80 + 273.15);
    EXPECT_DOUBLE_EQ(s.back().time, 0.0);
    EXPECT_DOUBLE_EQ(s.back().temperature, 20 + 273.15);
    for (std::size_t i = 1; i < s.size(); ++i) EXPECT_LT(s[i].time, s[i - 1].time);
}

TEST(RoCalculatorTest, TwoPointsAtOneTimeKeepTheJump) {
    // Deposited cold, suddenly hot at 50 Ma: the hot part must not ramp up from the cold side.
    zorvRoThermalModel jump, ramp;
    jump.CalculateOnPath({{0, 160}, {50, 160}, {50, 20}, {100, 20}});
    ramp.CalculateOnPath({{0, 160}, {50, 160}, {50.001, 20}, {100, 20}});
    const auto& steps = jump.Calculator().Steps();
    EXPECT_DOUBLE_EQ(steps.back().temperature, 160 + 273.15);
    EXPECT_DOUBLE_EQ(steps[steps.size() - 2].temperature, 160 + 273.15);
    EXPECT_EQ(jump.Calculator().State(), zorvRoCalculator::kComplete);
    // Most of the vitrinite converts: the comparison below can tell a lost jump.
    EXPECT_GT(jump.Calculator().Ro(), 0.6f);
    EXPECT_NEAR(jump.Calculator().Ro(), ramp.Calculator().Ro(), 1e-3);
}

TEST(RoCalculatorTest, ShortPathKeepsThePreviousResult) {
    zorvRoThermalModel m;
    m.CalculateOnPath({{0, 20}, {100, 120}});
    const float ro = m.Calculator().Ro();
    const std::int32_t state = m.Calculator().State();
    EXPECT_EQ(m.CalculateOnPath({{0, 300}}), 1);
    EXPECT_EQ(m.Calculator().Ro(), ro);
    EXPECT_EQ(m.Calculator().State(), state);
}

TEST(RoCalculatorTest, ReflectanceExtremes) {
    zorvRoThermalModel m;
    m.CalculateOnPath({{0, 500}, {100, 500}});  // every reaction runs to completion
    EXPECT_NEAR(m.Calculator().Ro(), std::exp(0.85 * 3.7 - 1.6), 1e-5);
    EXPECT_NEAR(m.Calculator().Ro(), 4.69, 0.005);
    m.CalculateOnPath({{0, -50}, {100, -50}});  // nothing converts
    EXPECT_NEAR(m.Calculator().Ro(), std::exp(-1.6), 1e-6);
    EXPECT_NEAR(m.Calculator().Ro(), 0.20, 0.005);
}

struct DepositionCase {
    const char* name;
    TTPath path;
    std::int32_t state;
    std::size_t startStep;
};

class RoDepositionTest : public ::testing::TestWithParam<DepositionCase> {};

TEST_P(RoDepositionTest, ReactionsStartAtTheCoolestStepBeforeTheLastHeating) {
    zorvRoThermalModel m;
    m.CalculateOnPath(GetParam().path);
    EXPECT_EQ(m.Calculator().State(), GetParam().state);
    EXPECT_EQ(m.Calculator().StartStep(), GetParam().startStep);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoDepositionTest,
    ::testing::Values(
        // Cooling only: the vitrinite may be older than the path; a lower bound from the oldest step.
        DepositionCase{"onlyCools", {{0, 20}, {100, 120}}, zorvRoCalculator::kLowerBound, 0},
        // From 20 °C: step 1 (99 Ma, 22.6 °C) is the coolest before the peak.
        DepositionCase{"buriedFrom20", {{0, 20}, {50, 150}, {100, 20}}, zorvRoCalculator::kComplete, 1},
        // The coolest point before the heating is 30 °C: deposition is not on the path.
        DepositionCase{"coolestIs30", {{0, 20}, {50, 150}, {100, 30}}, zorvRoCalculator::kLowerBound, 0},
        // Cooled to 10 °C at 50 Ma, then buried: the reactions start there (step 50).
        DepositionCase{
            "upliftedThenBuried", {{0, 20}, {10, 100}, {50, 10}, {100, 80}}, zorvRoCalculator::kComplete, 50}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoCalculatorTest, ReactionsBeforeDepositionDoNotCount) {
    // The same burial with a hot history before deposition gives the same %Ro.
    zorvRoThermalModel a, b;
    a.CalculateOnPath({{0, 20}, {10, 100}, {50, 10}});
    b.CalculateOnPath({{0, 20}, {10, 100}, {50, 10}, {100, 200}});
    EXPECT_EQ(a.Calculator().State(), zorvRoCalculator::kComplete);
    EXPECT_EQ(b.Calculator().State(), zorvRoCalculator::kComplete);
    // 100 Ma changes the step length, so the burial is sampled differently: only close.
    EXPECT_NEAR(a.Calculator().Ro(), b.Calculator().Ro(), 0.01);
    zorvRoThermalModel hotOnly;
    hotOnly.CalculateOnPath({{0, 20}, {100, 200}});
    EXPECT_GT(hotOnly.Calculator().Ro(), b.Calculator().Ro());
}

TEST(RoGOFTest, TwoSidedWhenCompleteOneSidedForALowerBound) {
    zorvRoThermalModel m;
    // Complete: 10 °C at 50 Ma, buried to 100 °C, back to 20 °C.
    m.CalculateOnPath({{0, 20}, {10, 100}, {50, 10}});
    ASSERT_EQ(m.Calculator().State(), zorvRoCalculator::kComplete);
    const double model = m.Calculator().Ro();
    m.SetMeasuredRo(model + 0.1);
    m.SetMeasuredRoError(0.1);
    m.CalculateOnPath({{0, 20}, {10, 100}, {50, 10}});
    EXPECT_NEAR(m.GetGOF(), 0.3173, 2e-3);  // |x − m| = 1σ, two-sided

    // Lower bound: a measured value above the bound fits better than one below it.
    const TTPath cooling{{0, 20}, {100, 120}};
    m.CalculateOnPath(cooling);
    ASSERT_EQ(m.Calculator().State(), zorvRoCalculator::kLowerBound);
    const double bound = m.Calculator().Ro();
    m.SetMeasuredRo(bound + 0.1);
    m.CalculateOnPath(cooling);
    EXPECT_NEAR(m.GetGOF(), 1.0 - 0.3173 / 2, 2e-3);
    m.SetMeasuredRo(bound - 0.1);
    m.CalculateOnPath(cooling);
    EXPECT_NEAR(m.GetGOF(), 0.3173 / 2, 2e-3);
    m.SetMeasuredRo(bound + 2.0);  // far above a minimum is no misfit
    m.CalculateOnPath(cooling);
    EXPECT_DOUBLE_EQ(m.GetGOF(), 1.0);
}

TEST(RoGOFTest, NoMeasuredValueFitsNothing) {
    zorvRoThermalModel m;
    for (const TTPath& p : {TTPath{{0, 20}, {100, 120}}, TTPath{{0, 20}, {10, 100}, {50, 10}}}) {
        m.CalculateOnPath(p);
        EXPECT_EQ(m.GetGOF(), 0.0);
    }
    EXPECT_FALSE(m.Data().HasMeasuredValue());
}

TEST(RoModelTest, PassiveOnCreationWithItsNames) {
    zorvRoThermalModel m;
    EXPECT_TRUE(m.IsPassive());
    EXPECT_EQ(m.GetName(), "%Ro");
    EXPECT_EQ(m.GetTypeName(), "RoModel");
    EXPECT_EQ(m.Kind(), ModelKind::Ro);
    EXPECT_EQ(m.Calculator().State(), zorvRoCalculator::kNotComputed);
    EXPECT_EQ(m.SensitiveAge(), 0.0);
}

TEST(RoModelTest, RecordBytesAndRoundTrip) {
    zorvRoThermalModel m;
    m.SetPassive(false);
    m.SetMeasuredRo(0.75);
    m.SetMeasuredRoError(0.05);
    m.Params().referenceTemperature = 30.0f;
    BinaryWriter w;
    ASSERT_EQ(m.SaveToStream(w), 0);

    BinaryWriter expected;
    expected.WriteInt32(3);
    expected.WriteInt32(2);
    WriteString(expected, "RoModel");
    WriteString(expected, "%Ro");
    expected.WriteUInt8(0);
    expected.WriteInt32(1);  // Ro model
    expected.WriteInt32(1);  // parameters
    expected.WriteInt32(0);
    expected.WriteFloat32(30.0f);
    expected.WriteInt32(1);  // calculator
    expected.WriteInt32(1);  // data
    expected.WriteFloat64(0.75);
    expected.WriteFloat64(0.05);
    expected.WriteInt32(1);  // base GOF
    expected.WriteInt32(1);  // Ro GOF
    EXPECT_EQ(w.Bytes(), expected.Bytes());

    zorvRoThermalModel back;
    BinaryReader r(std::span<const std::uint8_t>(w.Bytes()).subspan(4));
    ASSERT_EQ(back.LoadFromStream(r), 0);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_FALSE(back.IsPassive());
    EXPECT_EQ(back.Data().ro, 0.75);
    EXPECT_EQ(back.Data().error, 0.05);
    EXPECT_EQ(back.Params().referenceTemperature, 30.0f);

    for (std::size_t cut = 4; cut < w.Size(); ++cut) {
        zorvRoThermalModel part;
        BinaryReader pr(std::span<const std::uint8_t>(w.Bytes()).subspan(4, cut - 4));
        EXPECT_EQ(part.LoadFromStream(pr), 1) << cut;
    }
}

TEST(RoModelTest, ClearResultsShowsNoResult) {
    zorvRoThermalModel m;
    m.SetMeasuredRo(0.5);
    m.SetMeasuredRoError(0.1);
    m.CalculateOnPath({{0, 20}, {100, 120}});
    m.ClearResults();
    EXPECT_EQ(m.Calculator().State(), zorvRoCalculator::kNotComputed);
    EXPECT_EQ(m.GetGOF(), 0.0);
}

TEST(RoModelTest, PassiveRoSeesOnlyTheHistoryTheActiveModelSees) {
    // An active model sensitive to the last 50 Ma.
    class Window : public zorvThermalModel {
    public:
        Window() : zorvThermalModel(ModelKind::AFT, "AFT", "AFTModel") {}
        std::int32_t SaveToStream(BinaryWriter&) const override { return 0; }
        std::int32_t LoadFromStream(BinaryReader&) override { return 0; }
        void ResetName() override {}
        double GetGOF() const override { return 1.0; }
        double SensitiveAge() const override { return 50.0; }
        std::int32_t CalculateOnPath(const TTPath&) override { return 1; }
    };
    KavraDocument doc;
    auto& ro = static_cast<zorvRoThermalModel&>(doc.AddModel(std::make_unique<zorvRoThermalModel>()));
    doc.AddModel(std::make_unique<Window>());
    doc.SetPath({{0, 20}, {100, 220}});
    zorvRoThermalModel direct;
    direct.CalculateOnPath({{0, 20}, {50, 120}});
    EXPECT_EQ(ro.Calculator().Ro(), direct.Calculator().Ro());
    EXPECT_EQ(ro.Calculator().Steps().front().time, 50 * kSecondsPerMa);
}

}  // namespace

// Grain set-up: grid, composition, alpha factors, parent totals, retention factors, validity and
// the calculator record.

#include <gtest/gtest.h>

#include <cmath>

#include "he/Zorvhecalculator.h"

using namespace kavra;

namespace {

struct GrainSetup {
    zorvHeParams params;
    zorvHeCalculator calc{params};
    // Applies the parameters as the input frame does after an edit.
    void Refresh() {
        ASSERT_TRUE(calc.CheckValid());
        calc.Setup();
        calc.UpdateRetentionFactors();
    }
};

TEST(HeSetup, PrecisionLevels) {
    GrainSetup s;
    const struct {
        std::int32_t level, exponent, nodes;
        double maxTempStep;
    } levels[] = {{0, 7, 129, 10.0}, {1, 8, 257, 5.0}, {2, 9, 513, 2.0}};
    EXPECT_EQ(s.calc.Precision(), 2);  // the default
    for (const auto& l : levels) {
        s.calc.SetPrecision(l.level);
        EXPECT_EQ(s.calc.GridExponent(), l.exponent);
        EXPECT_EQ(s.calc.NodeCount(), l.nodes);
        EXPECT_EQ(s.calc.MaxTempStep(), l.maxTempStep);
        EXPECT_EQ(s.calc.Profile().size(), static_cast<std::size_t>(l.nodes) + 1);
        EXPECT_NEAR(s.calc.Dr(), 100.0e-4 / (l.nodes + 0.5), 1e-18);
        EXPECT_FLOAT_EQ(s.calc.ProfileRadius().back(), 1.0f);
        EXPECT_FLOAT_EQ(s.calc.ProfileRadius().front(), static_cast<float>(0.5 / (l.nodes + 0.5)));
    }
    // A level outside the list is stored and changes nothing else.
    s.calc.SetPrecision(7);
    EXPECT_EQ(s.calc.Precision(), 7);
    EXPECT_EQ(s.calc.NodeCount(), 513);
}

TEST(HeSetup, UniformComposition) {
    GrainSetup s;
    s.Refresh();
    for (double c : s.calc.CU238()) EXPECT_NEAR(c, 9.927473165071077, 1e-12);
    for (double c : s.calc.CU235()) EXPECT_NEAR(c, 0.0725268349289237, 1e-14);
    for (double c : s.calc.CTh232()) EXPECT_EQ(c, 40.0);
    // Shell volumes add up to R³ (cm³, without 4π/3); 8, 7 and 6 alphas per decay.
    const double r3 = std::pow(100.0e-4, 3);
    EXPECT_NEAR(s.calc.ParentU238(), 8.0 * 9.927473165071077 * r3, 1e-12 * s.calc.ParentU238());
    EXPECT_NEAR(s.calc.ParentU235(), 7.0 * 0.0725268349289237 * r3, 1e-12 * s.calc.ParentU235());
    EXPECT_NEAR(s.calc.ParentTh232(), 6.0 * 40.0 * r3, 1e-12 * s.calc.ParentTh232());
}

TEST(HeSetup, ZonedCompositionInterpolatesAtNodeFractions) {
    GrainSetup s;
    s.calc.SetPrecision(0);
    s.params.SetZoned(true);
    s.params.SetZoning(std::vector<zoningNodeType>{{0.0, 0.0}, {0.5, 50.0}, {1.0, 10.0}},
                       std::vector<zoningNodeType>{{0.0, 30.0}, {1.0, 30.0}});
    s.Refresh();
    const std::int32_t n = s.calc.NodeCount();
    for (std::int32_t k = 0; k < n; ++k) {
        const double x = (k + 0.5) / (n + 0.5);
        const double u = x <= 0.5 ? 100.0 * x : 50.0 - 80.0 * (x - 0.5);
        EXPECT_NEAR(s.calc.CU238()[k], u * 0.9927473165071077, 1e-9) << k;
        EXPECT_NEAR(s.calc.CU235()[k], u * 0.00725268349289237, 1e-11) << k;
        EXPECT_DOUBLE_EQ(s.calc.CTh232()[k], 30.0) << k;
    }
    // Unzoning keeps the profiles but uses the uniform values.
    s.params.SetZoned(false);
    s.Refresh();
    EXPECT_NEAR(s.calc.CU238()[0], 9.927473165071077, 1e-12);
}

TEST(HeSetup, ZonedGrainWithoutUsableProfiles) {
    // Profiles that never passed the editor: empty falls back to the uniform value, a single
    // node is constant; nothing is read outside the nodes.
    GrainSetup s;
    s.params.SetZoned(true);
    s.params.SetZoning({}, std::vector<zoningNodeType>{{0.3, 7.0}});
    s.Refresh();
    EXPECT_NEAR(s.calc.CU238()[10], 9.927473165071077, 1e-12);
    EXPECT_DOUBLE_EQ(s.calc.CTh232()[10], 7.0);
}

TEST(HeSetup, EjectionAt60Microns) {
    GrainSetup s;
    s.params.SetRadius(60.0);
    s.params.SetAlphaMode(kAlphaEjection);
    s.Refresh();
    const std::int32_t n = s.calc.NodeCount();
    const auto alpha = s.calc.AlphaU238();
    for (std::int32_t i = 0; i < n; ++i) {
        const double r = (i + 0.5) * s.calc.Dr() * 1e4;
        if (r <= 40.32) {
            EXPECT_EQ(alpha[i], 1.0) << i;
        } else {
            EXPECT_LT(alpha[i], 1.0) << i;
        }
    }
    EXPECT_NEAR((n - 0.5) * s.calc.Dr() * 1e4, 59.883, 0.0005);
    EXPECT_NEAR(alpha[n - 1], 0.4208, 0.00005);
}

TEST(HeSetup, NoAlphaCalculationKeepsEverything) {
    GrainSetup s;
    s.params.SetAlphaMode(kAlphaNone);
    s.Refresh();
    for (auto a : {s.calc.AlphaU238(), s.calc.AlphaU235(), s.calc.AlphaTh232()})
        for (double v : a) EXPECT_EQ(v, 1.0);
    EXPECT_EQ(s.calc.FtAll(), 1.0f);
    EXPECT_EQ(s.calc.FtU238(), 1.0f);
    EXPECT_EQ(s.calc.FtU235(), 1.0f);
    EXPECT_EQ(s.calc.FtTh232(), 1.0f);
}

// On a uniform grain redistribution only moves helium between equal shells, so it retains what
// ejection retains, up to the sampling of 2g + 1 directions.
TEST(HeSetup, RedistributionOfAUniformGrainMatchesEjection) {
    for (double radius : {15.0, 60.0, 100.0}) {
        SCOPED_TRACE(radius);
        GrainSetup ej, re;
        for (GrainSetup* s : {&ej, &re}) {
            s->calc.SetPrecision(1);
            s->params.SetRadius(radius);
        }
        ej.params.SetAlphaMode(kAlphaEjection);
        re.params.SetAlphaMode(kAlphaRedistribution);
        ej.Refresh();
        re.Refresh();
        for (std::int32_t i = 0; i < ej.calc.NodeCount(); ++i) {
            ASSERT_NEAR(re.calc.AlphaU238()[i], ej.calc.AlphaU238()[i], 0.01) << i;
            ASSERT_NEAR(re.calc.AlphaTh232()[i], ej.calc.AlphaTh232()[i], 0.01) << i;
        }
        EXPECT_NEAR(re.calc.FtAll(), ej.calc.FtAll(), 0.002);
        EXPECT_LT(ej.calc.FtAll(), 1.0f);
    }
}

TEST(HeSetup, RedistributionSampleCount) {
    const struct {
        double radius;
        std::int32_t g;
    } cases[] = {{100.0, 100}, {20.0, 100}, {19.99, 200}, {10.0, 200}, {9.0, 300}, {1e-6, 20000}};
    for (const auto& c : cases) {
        GrainSetup s;
        s.calc.SetPrecision(0);
        s.params.SetRadius(c.radius);
        s.Refresh();
        EXPECT_EQ(s.calc.RedistributionSamples(), c.g) << c.radius;
    }
}

TEST(HeSetup, RedistributionAroundZeroAndTheCentre) {
    // U only in the outer half: nodes without U keep factor 1; alphas from shells near the
    // stopping distance land inside the innermost half node and take node 0's concentration.
    GrainSetup s;
    s.calc.SetPrecision(0);
    s.params.SetZoned(true);
    s.params.SetZoning(std::vector<zoningNodeType>{{0.0, 0.0}, {0.5, 0.0}, {0.5, 40.0}, {1.0, 40.0}},
                       std::vector<zoningNodeType>{{0.0, 80.0}, {0.1, 5.0}, {1.0, 5.0}});
    s.Refresh();
    const std::int32_t n = s.calc.NodeCount();
    for (std::int32_t i = 0; i < n; ++i) {
        if (s.calc.CU238()[i] == 0.0) {
            EXPECT_EQ(s.calc.AlphaU238()[i], 1.0) << i;
        }
        EXPECT_TRUE(std::isfinite(s.calc.AlphaTh232()[i])) << i;
        EXPECT_GE(s.calc.AlphaTh232()[i], 0.0) << i;
    }
    // Th-rich centre: shells around the stopping distance receive its helium.
    const auto node = static_cast<std::size_t>(22.46 / (s.calc.Dr() * 1e4));
    EXPECT_GT(s.calc.AlphaTh232()[node], 1.0);
}

TEST(HeSetup, InvalidParametersSetNothingUp) {
    const struct {
        double radius, energy;
    } cases[] = {{0.0, 32.9}, {-5.0, 32.9}, {100.0, 1000.0}, {100.0, 1.0}, {INFINITY, 32.9}, {NAN, 32.9}};
    for (const auto& c : cases) {
        GrainSetup s;
        s.calc.SetPrecision(0);
        const std::int32_t before = s.calc.NodeCount();
        s.params.SetAlphaMode(kAlphaEjection);
        s.params.SetRadius(c.radius);
        s.params.Calibrations().SetCurrent(4);
        s.params.Calibrations().SetActivationEnergy(c.energy);
        EXPECT_FALSE(s.calc.CheckValid());
        s.calc.SetPrecision(2);  // would rebuild the grid if it were valid
        EXPECT_EQ(s.calc.NodeCount(), before);
        s.calc.UpdateRetentionFactors();
        EXPECT_EQ(s.calc.FtAll(), 1.0f);
        EXPECT_EQ(s.calc.FtTh232(), 1.0f);
        EXPECT_EQ(s.calc.CalculateOnPath({{0.0, 20.0}, {10.0, 30.0}}), 0);
    }
}

TEST(HeSetup, StaleValidityAfterReadingDoesNotSetUpNonsense) {
    GrainSetup s;  // valid on construction
    s.params.SetRadius(0.0);
    s.calc.SetPrecision(0);  // as reading a document does, without a validity check first
    EXPECT_EQ(s.calc.NodeCount(), 513);
    EXPECT_EQ(s.calc.CalculateOnPath({{0.0, 20.0}, {10.0, 30.0}}), 1);
    EXPECT_TRUE(std::isfinite(s.calc.AgeUncorrected()));
}

TEST(HeSetup, DiffusionConstantsFollowTheCalibration) {
    GrainSetup s;
    s.params.SetRadius(60.0);
    s.params.Calibrations().SetCurrent(1);  // Wolf et al.: log(D0/a²)
    s.Refresh();
    EXPECT_DOUBLE_EQ(s.calc.ActivationEnergy(), 36.3);
    EXPECT_NEAR(s.calc.D0(), std::pow(10.0, 7.82) * 0.006 * 0.006, 1e-9);
}

TEST(HeSetup, GeometryIsKeptAndChangesNothing) {
    GrainSetup a, b;
    a.Refresh();
    b.calc.SetGeometry(1);
    b.Refresh();
    EXPECT_EQ(b.calc.Geometry(), 1);
    EXPECT_EQ(a.calc.FtAll(), b.calc.FtAll());
    EXPECT_EQ(a.calc.ParentU238(), b.calc.ParentU238());
}

TEST(HeSetup, CalculatorRecord) {
    GrainSetup s;
    s.calc.SetPrecision(1);
    BinaryWriter w;
    ASSERT_EQ(s.calc.SaveToStream(w), 0);
    EXPECT_EQ(w.Bytes(), (std::vector<std::uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));
    GrainSetup back;
    BinaryReader r(w.Bytes());
    ASSERT_EQ(back.calc.LoadFromStream(r), 0);
    EXPECT_EQ(back.calc.Precision(), 1);
    EXPECT_EQ(back.calc.NodeCount(), 257);
    BinaryReader shortRead(std::span<const std::uint8_t>(w.Bytes()).first(6));
    EXPECT_EQ(back.calc.LoadFromStream(shortRead), 1);
}

}  // namespace

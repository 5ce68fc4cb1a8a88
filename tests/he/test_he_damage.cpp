// Radiation-damage kinetics: cohort annealing against closed values, the annealed decays against
// the literal equations, the diffusivities, and the ages they give (eU spread, the RDAAM check
// case, zircon's rise and fall with dose), bad constants, and the model's name and mineral.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "he/Zorvhedamagehistory.h"
#include "he/Zorvhethermalmodel.h"

using namespace kavra;

namespace {

// Changes just rmr0 and kappa and leaves the other constants at the defaults of HeDamageSettings.
// rmr0 is a plain field, while kappa belongs to one damage model and is set by name.
DamageAnnealingRule ApatiteRule(double rmr0, double kappa) {
    HeDamageSettings s;
    s.damageModel = kDamageRdaam;
    s.rmr0 = rmr0;
    SetDamageParameter(s, kDamageRdaam, "kappa", kappa);
    return DamageAnnealingRule::From(s);
}

// 30 steps of 100 Myr from 650 °C down to 0 °C.
std::vector<double> CoolingKelvins(bool constant250) {
    std::vector<double> k;
    // The list runs from the oldest step to the youngest. The 650 °C are spread over 29 gaps of
    // about 22.4 °C, so i = 0 gives 923.15 K and i = 29 gives 273.15 K; the constant case is
    // 523.15 K throughout.
    for (int i = 0; i < 30; ++i) k.push_back((constant250 ? 250.0 : 650.0 - 650.0 * i / 29.0) + 273.15);
    return k;
}

// Cohort j is the damage made during step j, so the old cohorts pass through the hottest steps.
// Cohort 21 forms at about 179 °C and must be gone today, to an exact zero; cohort 22 forms at
// about 157 °C and keeps a density of 0.108539.
TEST(HeDamageCohorts, PresentDensitiesOfTheCoolingGridMatchTheClosedValues) {
    const double expected[] = {0.108539, 0.340278, 0.647589, 0.719780, 0.797129, 0.856504, 0.900611, 0.932651};
    struct Case {
        double secondsPerYear;
        double tolerance;
    };
    // Closed values with 365.25-day years; the model's own year moves them by less than 1e-5.
    for (const Case c : {Case{365.25 * 86400.0, 6e-7}, Case{kSecondsPerMa * 1e-6, 1e-5}}) {
        const std::vector<double> dt(30, 100e6 * c.secondsPerYear);
        const std::vector<double> rho = PresentDensities(dt, CoolingKelvins(false), ApatiteRule(0.0, 1.0));
        ASSERT_EQ(rho.size(), 30u);
        for (int j = 0; j < 22; ++j) EXPECT_EQ(rho[static_cast<std::size_t>(j)], 0.0) << "cohort " << j;
        for (int j = 0; j < 8; ++j) EXPECT_NEAR(rho[22 + static_cast<std::size_t>(j)], expected[j], c.tolerance) << j;
    }
    const std::vector<double> dt(30, 100e6 * 365.25 * 86400.0);
    for (double v : PresentDensities(dt, CoolingKelvins(true), ApatiteRule(0.0, 1.0))) EXPECT_EQ(v, 0.0);
}

// The equations as the issue writes them: r and teq through each other, cohort by cohort.
AnnealedDecays LiteralDecays(const std::vector<HeStep>& steps, const DamageAnnealingRule& rule) {
    // N steps bound N - 1 intervals, and each interval makes one cohort. The steps must not be
    // empty, since the unsigned subtraction would wrap round.
    const std::size_t m = steps.size() - 1;
    AnnealedDecays out;
    std::vector<double> r(m, 1.0);
    std::vector<std::array<double, 3>> made(m);
    for (std::size_t i = 0; i < m; ++i) {
        const double t0 = steps[i].time, t1 = steps[i + 1].time;
        // Times are ages before present in seconds, so t0 is the larger one and the differences
        // are positive, or 0 at a jump where t0 equals t1. They count decays per parent atom left
        // today: for an interval ending at time 0 the second exponential is 1.
        made[i] = {std::exp(kLambdaU238PerSecond * t0) - std::exp(kLambdaU238PerSecond * t1),
                   std::exp(kLambdaU235PerSecond * t0) - std::exp(kLambdaU235PerSecond * t1),
                   std::exp(kLambdaTh232PerSecond * t0) - std::exp(kLambdaTh232PerSecond * t1)};
        const double dt = t0 - t1;
        const double kelvin = (steps[i].temperature + steps[i + 1].temperature) * 0.5;
        const double a = std::log(1.0 / kelvin) - rule.C3;
        for (std::size_t j = 0; j <= i; ++j) {
            // teq is the time at this interval's temperature that would have shortened the cohort
            // to its present r. It inverts the annealing equation, so that annealing at earlier
            // temperatures is carried on as if it had happened at this one. A new cohort (j == i)
            // and one still at r = 1 have no such past and keep 0.
            double teq = 0.0;
            if (j < i && r[j] < 1.0)
                teq = std::exp(rule.C2 + a * (std::pow(1.0 / r[j] - 1.0, rule.alpha) - rule.C0) / rule.C1);
            // Damage that has annealed away does not come back, so r stays 0. The teq worked out
            // just above from 1 / 0 is dropped here, before it can reach ReducedLength.
            if (j < i && r[j] <= 0.0) continue;
            r[j] = rule.ReducedLength(dt + teq, kelvin);
        }
        // Sums the cohorts of this and the older intervals after this interval's annealing. Entry
        // i is therefore the damage held at the end of interval i, not what the interval added,
        // and it can fall when the grain is reheated.
        std::array<double, 3> sum{};
        for (std::size_t j = 0; j <= i; ++j)
            for (int k = 0; k < 3; ++k) sum[k] += rule.Density(r[j]) * made[j][k];
        out.u238.push_back(sum[0]);
        out.u235.push_back(sum[1]);
        out.th232.push_back(sum[2]);
    }
    return out;
}

// Cuts the path into time steps as the calculator does, without calculating an age. The steps are
// returned as a copy, because the model that made them ends with this function.
std::vector<HeStep> Steps(const TTPath& path, std::int32_t precision = 0) {
    zorvHeThermalModel model;
    model.SetPrecision(precision);
    model.Calculator().PreparePath(path);
    return model.Calculator().Steps();
}

// The tolerance is relative, 1e-9 of the literal sum. The added 1e-300 keeps the bound above zero
// where the damage has annealed away and the literal sum is 0.
TEST(HeDamageCohorts, AnnealedDecaysFollowTheLiteralEquations) {
    HeDamageSettings zircon;
    zircon.damageModel = kDamageZrdaam;
    const DamageAnnealingRule rules[] = {ApatiteRule(0.83, 0.21), ApatiteRule(0.0, 1.0),
                                         DamageAnnealingRule::From(zircon)};
    // Cooling, reheating with a jump and a hold, and a zircon history hot enough to anneal.
    const TTPath paths[] = {{{0, 20}, {60, 110}, {120, 140}},
                            {{0, 15}, {10, 80}, {10, 30}, {40, 30}, {70, 130}, {90, 20}},
                            {{0, 20}, {200, 250}, {400, 420}, {500, 300}}};
    for (const DamageAnnealingRule& rule : rules) {
        for (const TTPath& path : paths) {
            const std::vector<HeStep> steps = Steps(path);
            const AnnealedDecays fast = CalculateAnnealedDecays(steps, rule);
            const AnnealedDecays literal = LiteralDecays(steps, rule);
            ASSERT_EQ(fast.u238.size(), literal.u238.size());
            for (std::size_t i = 0; i < fast.u238.size(); ++i) {
                EXPECT_NEAR(fast.u238[i], literal.u238[i], 1e-9 * literal.u238[i] + 1e-300) << i;
                EXPECT_NEAR(fast.u235[i], literal.u235[i], 1e-9 * literal.u235[i] + 1e-300) << i;
                EXPECT_NEAR(fast.th232[i], literal.th232[i], 1e-9 * literal.th232[i] + 1e-300) << i;
            }
        }
    }
}

// Asking again with equal steps and an equal rule must return the very same object: the first
// comparison is one of pointers, not of sums.
TEST(HeDamageCohorts, SharedDecaysAreThoseCalculatedAfresh) {
    const std::vector<HeStep> steps = Steps({{0, 20}, {60, 110}, {120, 140}});
    const DamageAnnealingRule rule = ApatiteRule(0.83, 0.21);
    const auto shared = AnnealedDecaysOnPath(steps, rule);
    ASSERT_TRUE(shared);
    EXPECT_EQ(AnnealedDecaysOnPath(steps, rule), shared);  // the second model takes the first's
    const AnnealedDecays fresh = CalculateAnnealedDecays(steps, rule);
    EXPECT_EQ(shared->u238, fresh.u238);
    EXPECT_EQ(shared->th232, fresh.th232);
    // Another rule on the same steps is annealed on its own.
    EXPECT_NE(AnnealedDecaysOnPath(steps, ApatiteRule(0.79, 0.25))->u238, fresh.u238);
}

// Paths that share their older steps take up the annealing of one another where they part; the
// sums must be those of each path annealed afresh, to the bit, whatever was asked before and
// under whichever rule.
TEST(HeDamageCohorts, PathsSharingTheirOlderPartGetTheirOwnSums) {
    HeDamageSettings zircon;
    zircon.damageModel = kDamageZrdaam;
    const DamageAnnealingRule apatite = ApatiteRule(0.83, 0.21);
    const DamageAnnealingRule other = DamageAnnealingRule::From(zircon);
    const TTPath base{{0, 20}, {30, 60}, {60, 90}, {100, 120}, {140, 100}};
    auto moved = [&](std::size_t point, double dt, double dT) {
        TTPath p = base;
        p[point].time += dt;
        p[point].temperature += dT;
        return p;
    };
    struct Ask {
        TTPath path;
        const DamageAnnealingRule* rule;
    };
    // The order of the asks is part of the test, as each one meets what the earlier ones left to
    // share. The last path adds a point at 10 Ma, so from 30 Ma back it is the base path.
    const Ask asks[] = {{base, &apatite},
                        {moved(1, 2.0, 0.0), &apatite},  // young node moved: most of the path shared
                        {moved(1, 0.0, 5.0), &other},    // the other rule never takes the first's cohorts
                        {moved(1, 0.0, 5.0), &apatite},
                        {moved(3, -3.0, 4.0), &apatite},  // an old node: little shared
                        {moved(2, 0.0, -10.0), &other},
                        {base, &other},
                        {moved(1, 2.0, 0.0), &apatite},  // asked before: the same sums again
                        {{{0, 20}, {10, 20}, {30, 60}, {60, 90}, {100, 120}, {140, 100}}, &apatite}};
    for (std::size_t k = 0; k < std::size(asks); ++k) {
        const std::vector<HeStep> steps = Steps(asks[k].path);
        const auto shared = AnnealedDecaysOnPath(steps, *asks[k].rule);
        ASSERT_TRUE(shared);
        const AnnealedDecays fresh = CalculateAnnealedDecays(steps, *asks[k].rule);
        EXPECT_EQ(shared->u238, fresh.u238) << "ask " << k;
        EXPECT_EQ(shared->u235, fresh.u235) << "ask " << k;
        EXPECT_EQ(shared->th232, fresh.th232) << "ask " << k;
    }
}

// Sets up the caller's model in place and returns the same object. Settings not touched here, such
// as radius and precision, stay as they are after Prepare(), so a test that needs others sets them
// afterwards.
zorvHeThermalModel& Apatite(zorvHeThermalModel& m, double uPpm, double thPpm) {
    m.Prepare();
    EXPECT_TRUE(m.SetDamageModel(kDamageRdaam));
    m.SetUppm(uPpm);
    m.SetThppm(thPpm);
    return m;
}

const TTPath kSlowCooling{{0, 0}, {120, 120}};

// Uranium alone is varied, thirtyfold. More eU makes more damage, which traps helium and lowers
// the diffusivity, so the richer grain dates older on the same path. With no thorium, eU is the
// uranium content itself.
TEST(HeDamageAges, ApatiteAgeGrowsWithEU) {
    zorvHeThermalModel low, high;
    Apatite(low, 5.0, 0.0);
    Apatite(high, 150.0, 0.0);
    ASSERT_EQ(low.CalculateOnPath(kSlowCooling), 1);
    ASSERT_EQ(high.CalculateOnPath(kSlowCooling), 1);
    EXPECT_NEAR(low.Calculator().EU(), 5.0, 1e-9);
    EXPECT_NEAR(high.Calculator().EU(), 150.0, 1e-7);
    EXPECT_GT(high.Calculator().AgeCorrected(), low.Calculator().AgeCorrected() + 5.0f);
    EXPECT_GT(high.Calculator().PresentDamage(), 10.0 * low.Calculator().PresentDamage());
    EXPECT_LT(high.Calculator().Diffusivity20C(), low.Calculator().Diffusivity20C());
}

// With alpha effects off, the corrected and the uncorrected age must agree, so both are held to
// 43.6 Ma within 1 %, which is 0.436.
TEST(HeDamageAges, RdaamCheckCaseGives43_6Ma) {
    zorvHeThermalModel m;
    Apatite(m, 4.0, 0.0);
    ASSERT_TRUE(m.SetAlphaMode(kAlphaNone));
    m.SetRadius(60.0);
    m.SetRmr0(0.79);
    ASSERT_TRUE(m.SetDamageParameter(kDamageRdaam, "L", 8.1e-4));
    ASSERT_EQ(m.CalculateOnPath(kSlowCooling), 1);
    EXPECT_NEAR(m.Calculator().AgeUncorrected(), 43.6, 0.436);
    EXPECT_NEAR(m.Calculator().AgeCorrected(), 43.6, 0.436);
}

// At low dose, damage hinders diffusion and the age grows with uranium; at high dose the damaged
// zones connect and let helium out. The checks ask for growth from 10 to 400 ppm and for a lower
// age at 4000 ppm than at 400 and 1500; which of those two is older is left open.
TEST(HeDamageAges, ZirconAgeRisesWithDoseThenFalls) {
    const TTPath path{{0, 20}, {100, 150}, {300, 190}, {500, 190}};
    std::vector<float> ages;
    for (double u : {10.0, 100.0, 400.0, 1500.0, 4000.0}) {
        zorvHeThermalModel m;
        m.Prepare();
        ASSERT_TRUE(m.SetDamageModel(kDamageZrdaam));
        m.SetUppm(u);
        m.SetThppm(0.0);
        ASSERT_EQ(m.CalculateOnPath(path), 1);
        ages.push_back(m.Calculator().AgeCorrected());
    }
    EXPECT_LT(ages[0], ages[1]);
    EXPECT_LT(ages[1], ages[2]);
    EXPECT_GT(ages[2], ages[4]);
    EXPECT_GT(ages[3], ages[4]);
}

TEST(HeDamageAges, DiffusivityHistoryIsOnePerInterval) {
    zorvHeThermalModel m;
    Apatite(m, 20.0, 30.0);
    ASSERT_EQ(m.CalculateOnPath(kSlowCooling), 1);
    const zorvHeCalculator& c = m.Calculator();
    ASSERT_EQ(c.DiffusivityHistory().size() + 1, c.Steps().size());
    // Cooling and growing damage: the diffusivity falls all the way.
    for (std::size_t i = 1; i < c.DiffusivityHistory().size(); ++i)
        EXPECT_LT(c.DiffusivityHistory()[i], c.DiffusivityHistory()[i - 1]);
    // With no damage at all, RDAAM is the undamaged apatite's Arrhenius law.
    HeDamageSettings s;
    // The expected values repeat the default prefactors and activation energies, the latter in
    // kJ/mol to match the gas constant of 8.314472e-3 kJ/(mol K). A change to those defaults has
    // to be made here too.
    s.damageModel = kDamageRdaam;
    EXPECT_DOUBLE_EQ(DamageDiffusivity(s, 0.0, 300.0), 0.6071 * std::exp(-122.3 / (8.314472e-3 * 300.0)));
    s.damageModel = kDamageZrdaam;
    EXPECT_DOUBLE_EQ(DamageDiffusivity(s, 9e13, 450.0), 193188.0 * std::exp(-165.0 / (8.314472e-3 * 450.0)));
}

// The two models run with opposite shortcut settings, and the loop swaps which goes first, so that
// neither order of a shared and a checked run can change a bit of the result.
TEST(HeDamageAges, SharedAnnealingGivesTheSameBitsAsCheckedRuns) {
    for (bool shortcuts : {true, false}) {
        zorvHeThermalModel a;
        Apatite(a, 30.0, 60.0);
        a.SetCalculationShortcuts(shortcuts);
        ASSERT_EQ(a.CalculateOnPath(kSlowCooling), 1);
        zorvHeThermalModel b;
        Apatite(b, 30.0, 60.0);
        b.SetCalculationShortcuts(!shortcuts);
        ASSERT_EQ(b.CalculateOnPath(kSlowCooling), 1);
        EXPECT_EQ(a.Calculator().AgeCorrected(), b.Calculator().AgeCorrected());
        EXPECT_EQ(a.Calculator().DiffusivityHistory(), b.Calculator().DiffusivityHistory());
    }
}

// These settings pass the check, yet drive the diffusivity of the youngest interval to infinity.
// The calculation must still return 1 and end with an empty grain, without a NaN in the age or the
// profile.
TEST(HeDamageAges, InfiniteDiffusivityEmptiesTheGrain) {
    zorvHeThermalModel m;
    m.Prepare();
    ASSERT_TRUE(m.SetDamageModel(kDamageZrdaam));
    ASSERT_TRUE(m.SetDamageParameter(kDamageZrdaam, "Ba", 1e-300));
    ASSERT_TRUE(m.SetDamageParameter(kDamageZrdaam, "doseFloor", 0.0));
    ASSERT_TRUE(m.Calculator().Valid());
    ASSERT_EQ(m.CalculateOnPath({{0, 20}, {50, 20}}), 1);
    EXPECT_TRUE(std::isinf(m.Calculator().DiffusivityHistory().back()));
    EXPECT_LT(m.Calculator().AgeUncorrected(), 1e-4f);  // the bisection's tolerance, 100 years
    for (float v : m.Calculator().Profile()) EXPECT_EQ(v, 0.0f);
}

TEST(HeDamageSettingsCheck, BadValuesMakeTheModelInvalidWithAMessage) {
    struct Case {
        std::int32_t model;
        const char* name;  // nullptr: rmr0
        double value;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case breaks one constant, so the message can be pinned to it. Edges count too: rmr0 and
    // rmin are refused at 1 itself, and D0L, alpha, gasConstant and lint0 at 0.
    const Case cases[] = {
        {kDamageRdaam, nullptr, 1.0},       {kDamageRdaam, nullptr, -0.1},      {kDamageRdaam, nullptr, nan},
        {kDamageRdaam, "D0L", 0.0},         {kDamageRdaam, "EL", -5.0},         {kDamageRdaam, "alpha", 0.0},
        {kDamageRdaam, "C2", nan},          {kDamageRdaam, "gasConstant", 0.0}, {kDamageRdaam, "psi", -1e-13},
        {kDamageZrdaam, "Ba", -1.0},        {kDamageZrdaam, "rmin", 1.0},       {kDamageZrdaam, "lint0", 0.0},
        {kDamageZrdaam, "doseFloor", -1.0}, {kDamageZrdaam, "Ez", HUGE_VAL}};
    for (const Case& c : cases) {
        zorvHeThermalModel m;
        m.Prepare();
        ASSERT_TRUE(m.SetDamageModel(c.model));
        // SetDamageParameter returns true for a bad value as well, as it knows the name; the value
        // is refused later, by CheckDamageSettings and Valid().
        if (c.name)
            ASSERT_TRUE(m.SetDamageParameter(c.model, c.name, c.value));
        else
            m.SetRmr0(c.value);
        const std::string what = c.name ? c.name : "rmr0";
        const std::string message = CheckDamageSettings(m.Params().Damage());
        EXPECT_NE(message.find(what), std::string::npos) << what << ": " << message;
        EXPECT_FALSE(m.Calculator().Valid()) << what;
        EXPECT_EQ(m.CalculateOnPath(kSlowCooling), 0) << what;
    }
    // The defaults and the edges that are allowed.
    HeDamageSettings s;
    for (std::int32_t model : {kDamageRdaam, kDamageZrdaam}) {
        s.damageModel = model;
        EXPECT_EQ(CheckDamageSettings(s), "");
    }
    s.rmr0 = 0.0;
    EXPECT_TRUE(SetDamageParameter(s, kDamageZrdaam, "doseFloor", 0.0));
    EXPECT_EQ(CheckDamageSettings(s), "");
}

TEST(HeDamageModel, SwitchSetsMineralAndNameUnlessRenamed) {
    zorvHeThermalModel m;
    m.Prepare();
    EXPECT_EQ(m.GetName(), "He Apatite");
    ASSERT_TRUE(m.SetDamageModel(kDamageZrdaam));
    EXPECT_EQ(m.Params().Minerals().CurrentIndex(), zorvHeMinerals::kZircon);
    EXPECT_EQ(m.GetName(), "He Zircon ZRDAAM");
    ASSERT_TRUE(m.SetDamageModel(kDamageRdaam));
    EXPECT_EQ(m.GetName(), "He Apatite RDAAM");
    // Back to the calibration, whose mineral returns; the calibration itself was never touched.
    ASSERT_TRUE(m.SetCalibration(3));
    // Calibration 3 is a zircon one, but while RDAAM is on the mineral stays apatite. The choice
    // is kept and takes effect with kDamageFixed, which is why the mineral then becomes zircon.
    EXPECT_EQ(m.Params().Minerals().CurrentIndex(), zorvHeMinerals::kApatite);
    ASSERT_TRUE(m.SetDamageModel(kDamageFixed));
    EXPECT_EQ(m.Params().Minerals().CurrentIndex(), zorvHeMinerals::kZircon);
    EXPECT_EQ(m.GetName(), "He Zircon");
    m.SetName("Grain 7");
    ASSERT_TRUE(m.SetDamageModel(kDamageRdaam));
    EXPECT_EQ(m.GetName(), "Grain 7");
    EXPECT_FALSE(m.SetDamageModel(3));
    EXPECT_EQ(m.Params().Damage().damageModel, kDamageRdaam);
}

// eU counts thorium at 0.235 of its content: 10 + 0.235 · 40 = 19.4 ppm. It is worked out without
// a damage model too, as is the diffusivity per interval, whereas the present damage stays 0.
TEST(HeDamageModel, FixedCalibrationKeepsNoDamageResults) {
    zorvHeThermalModel m;
    m.Prepare();
    m.SetUppm(10.0);
    m.SetThppm(40.0);
    ASSERT_EQ(m.CalculateOnPath(kSlowCooling), 1);
    EXPECT_NEAR(m.Calculator().EU(), 19.4, 1e-9);
    EXPECT_EQ(m.Calculator().PresentDamage(), 0.0);
    EXPECT_EQ(m.Calculator().DiffusivityHistory().size() + 1, m.Calculator().Steps().size());
}

}  // namespace

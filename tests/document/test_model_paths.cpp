// Every model kind on the paths a document can hold: unusable paths end without a result, and a
// temperature jump (two points at one time) takes effect at its time.

#include <gtest/gtest.h>

#include <cmath>

#include "core/TTPath.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "he/Zorvhethermalmodel.h"
#include "ro/Zorvrothermalmodel.h"

using namespace kavra;

namespace {

TEST(PathProblemTest, NamesWhatMakesAPathUnusable) {
    struct Case {
        const char* name;
        TTPath path;
        const char* problem;  // nullptr: usable
    } cases[] = {
        {"empty", {}, nullptr},
        {"one point", {{0, 20}}, nullptr},
        {"ordinary", {{0, 20}, {100, 120}}, nullptr},
        {"jump", {{0, 20}, {50, 20}, {50, 120}, {100, 120}}, nullptr},
        {"jump at present", {{0, 20}, {0, 80}, {100, 80}}, nullptr},
        {"oldest at 0 Ma", {{0, 20}, {0, 30}}, nullptr},
        {"first point negative", {{-10, 20}, {0, 30}}, "does not start at 0 Ma"},
        {"first point old", {{5, 20}, {100, 30}}, "does not start at 0 Ma"},
        {"goes back", {{0, 20}, {50, 30}, {40, 40}}, "goes back in time at point 3"},
        {"oldest negative", {{0, 20}, {-5, 30}}, "goes back in time at point 2"},
        {"nan time", {{0, 20}, {NAN, 30}}, "point 2 of the t-T path is not a finite number"},
        {"infinite temperature", {{0, INFINITY}, {10, 30}}, "point 1 of the t-T path is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto problem = PathProblem(c.path);
        if (!c.problem) {
            EXPECT_FALSE(problem) << *problem;
        } else {
            ASSERT_TRUE(problem);
            EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        }
    }
}

// Paths a file can hold that no model can step; before, %Ro stepped 0 Ma at a time for ever.
const TTPath kUnsteppable[] = {
    {{-10, 20}, {0, 30}}, {{0, 20}, {-5, 30}},    {{-10, 20}, {-5, 30}}, {{0, 20}, {50, 30}, {40, 40}},
    {{0, 20}, {NAN, 30}}, {{0, 20}, {1e300, 30}}, {{0, 20}, {0, 30}},
};

TEST(ModelPathsTest, EveryModelEndsOnPathsItCannotStep) {
    for (const TTPath& path : kUnsteppable) {
        zorvRoThermalModel ro;
        ro.CalculateOnPath({{0, 20}, {100, 120}});
        ro.CalculateOnPath(path);
        EXPECT_LE(ro.Calculator().Steps().size(), 2u);
        if (path.back().time != 0.0) {
            EXPECT_EQ(ro.Calculator().State(), zorvRoCalculator::kNotComputed);
        }

        zorvAFTThermalModel aft;
        aft.CalculateOnPath(path);
        EXPECT_LE(aft.Calculator().ResampledPath().size(), 2u);
        EXPECT_FALSE(aft.Calculator().Summary(0).ftAge > 0.0);

        zorvHeThermalModel he;
        he.Prepare();
        he.CalculateOnPath(path);
        EXPECT_LE(he.Calculator().Steps().size(), 2u);
        EXPECT_EQ(he.Calculator().AgeUncorrected(), 0.0f);
    }
}

// A hot hold until 50 Ma, then a sudden drop (or the reverse): the jump and a near-vertical
// segment 1e-6 Ma long give the same result, and a result far from the one of a lost jump.
struct JumpCase {
    const char* name;
    TTPath jump, steep, lost;
};

const JumpCase kJumps[] = {
    {"cooling",
     {{0, 20}, {50, 20}, {50, 120}, {100, 120}},
     {{0, 20}, {50, 20}, {50.000001, 120}, {100, 120}},
     {{0, 120}, {50, 120}, {100, 120}}},
    {"heating",
     {{0, 160}, {50, 160}, {50, 20}, {100, 20}},
     {{0, 160}, {50, 160}, {50.000001, 20}, {100, 20}},
     {{0, 20}, {100, 20}}},
};

TEST(ModelPathsTest, AJumpTakesEffectAtItsTimeInTheFissionTrackModel) {
    // Annealing model 1, one population of constant initial length.
    auto ftAge = [](const TTPath& path) {
        zorvAFTThermalModel m;
        m.Calculator().SetAnnealingModel(1);
        m.Params().SetL0Source(zorvAFTParams::kL0Constant);
        m.Params().SetPopulationKpar(0, 0.0);
        m.Params().RecomputeL0s();
        m.CalculateOnPath(path);
        return m.Calculator().Summary(0).ftAge;
    };
    for (const JumpCase& c : kJumps) {
        SCOPED_TRACE(c.name);
        const double jump = ftAge(c.jump), steep = ftAge(c.steep);
        EXPECT_NEAR(jump, steep, 1e-3 * steep + 1e-3);
        EXPECT_GT(std::fabs(jump - ftAge(c.lost)), 10.0);
    }
    EXPECT_NEAR(ftAge(kJumps[0].jump), 53.5, 0.5);
}

TEST(ModelPathsTest, AJumpTakesEffectAtItsTimeInTheHeliumModel) {
    auto age = [](const TTPath& path) {
        zorvHeThermalModel m;
        m.Prepare();
        m.CalculateOnPath(path);
        return static_cast<double>(m.Calculator().AgeUncorrected());
    };
    for (const JumpCase& c : kJumps) {
        SCOPED_TRACE(c.name);
        const double jump = age(c.jump), steep = age(c.steep);
        EXPECT_NEAR(jump, steep, 1e-2 * steep + 1e-3);
        EXPECT_GT(std::fabs(jump - age(c.lost)), 5.0);
    }
}

TEST(ModelPathsTest, AJumpTakesEffectAtItsTimeInTheReflectanceModel) {
    // Deposited cold, then suddenly hot for 50 Ma: most of the vitrinite converts.
    auto ro = [](const TTPath& path) {
        zorvRoThermalModel m;
        m.CalculateOnPath(path);
        EXPECT_EQ(m.Calculator().State(), zorvRoCalculator::kComplete);
        return static_cast<double>(m.Calculator().Ro());
    };
    const TTPath jump{{0, 160}, {50, 160}, {50, 20}, {100, 20}};
    const TTPath steep{{0, 160}, {50, 160}, {50.000001, 20}, {100, 20}};
    const TTPath lost{{0, 160}, {50, 20}, {100, 20}};  // the hot part ramps up from the cold side
    EXPECT_GT(ro(jump), 0.6);
    EXPECT_NEAR(ro(jump), ro(steep), 1e-3);
    EXPECT_GT(std::fabs(ro(jump) - ro(lost)), 0.05);
}

}  // namespace

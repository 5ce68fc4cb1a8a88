/*
 * Checks zorvAFTProjection from outside: angle and length pairs against quoted results, a grid of
 * inputs against the bounds in the model's own table entry, and the selection through a save and a
 * load. The selected model is the state that ties the calls together: SetCurrent sets it, Project
 * and SaveToStream work from it, and LoadFromStream restores it. The suites therefore select a
 * model before they project or save.
 */
#include <gtest/gtest.h>

#include "aft/Zorvaftprojection.h"

using namespace kavra;

namespace {

struct ProjectCase {
    const char* name;
    std::int32_t model;
    double angle;
    double length;
    double expected;
    double tolerance;  // half a unit of the last decimal quoted
};

class ProjectTest : public ::testing::TestWithParam<ProjectCase> {};

TEST_P(ProjectTest, ProjectedLength) {
    const auto& c = GetParam();
    zorvAFTProjection p;
    // A refused selection leaves the earlier model current, so going on would compare against the
    // wrong model's figure.
    ASSERT_TRUE(p.SetCurrent(c.model));
    // A tolerance of 0.0 demands exact equality: 13.7 at angle 0 and 9.1 at angle -5 must come
    // back unchanged.
    EXPECT_NEAR(p.Project(c.angle, c.length), c.expected, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, ProjectTest,
    ::testing::Values(ProjectCase{"parallel", 0, 0.0, 13.7, 13.7, 0.0},
                      ProjectCase{"negativeAngle", 1, -5.0, 9.1, 9.1, 0.0},
                      // On the ellipse where l_a = 15 um: beyond the critical length, no high-angle search.
                      ProjectCase{"perpendicularModel0", 0, 90.0, 15.0, 15.8574, 5e-5},
                      ProjectCase{"perpendicularModel1", 1, 90.0, 15.0, 15.8572, 5e-5},
                      ProjectCase{"lowAngleModel0", 0, 10.0, 16.0, 16.024, 5e-4},
                      ProjectCase{"lowAngleModel1", 1, 10.0, 16.0, 16.024, 5e-4},
                      // Inside the smallest ellipse: the high-angle segment decides.
                      ProjectCase{"shortHighAngleModel0", 0, 80.0, 5.0, 12.086, 5e-4},
                      ProjectCase{"shortHighAngleModel1", 1, 80.0, 5.0, 11.918, 5e-4},
                      ProjectCase{"sixtyDegrees", 0, 60.0, 10.0, 12.460, 5e-4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectionTest, ResultStaysInsideTheSearchIntervals) {
    for (std::int32_t m = 0; m < 2; ++m) {
        zorvAFTProjection p;
        p.SetCurrent(m);
        const auto& model = p.Model(m);
        for (const double angle : {0.5, 20.0, 45.0, 70.0, 89.0, 90.0, 135.0}) {
            for (const double length : {0.0, 1.0, 6.0, 11.0, 15.0, 18.9, 25.0, 100.0}) {
                const double lc = p.Project(angle, length);
                EXPECT_GE(lc, model.minLc) << m << " " << angle << " " << length;
                EXPECT_LE(lc, model.maxLc) << m << " " << angle << " " << length;
            }
        }
        // A track longer than the search allows comes back just below its top.
        EXPECT_NEAR(p.Project(1.0, 40.0), model.maxLc, 0.001);
    }
}

TEST(ProjectionTest, TableAndSelection) {
    zorvAFTProjection p;
    EXPECT_EQ(p.Count(), 2);
    EXPECT_EQ(p.Current(), 0);
    EXPECT_EQ(p.Model(0).name, "Donelick et al., 1999");
    EXPECT_EQ(p.Model(1).name, "Orsbeck 2003");
    EXPECT_FALSE(p.SetCurrent(2));
    EXPECT_EQ(p.Current(), 0);
}

TEST(ProjectionRecordTest, HoldsTheVersionAndTheSelection) {
    zorvAFTProjection p;
    // Model 1 differs from the default 0, so q can only have got it from the record.
    p.SetCurrent(1);
    BinaryWriter w;
    ASSERT_EQ(p.SaveToStream(w), 0);
    // Two 32-bit integers, low byte first: the version 2, then the selection 1.
    EXPECT_EQ(w.Bytes(), (std::vector<std::uint8_t>{2, 0, 0, 0, 1, 0, 0, 0}));
    zorvAFTProjection q;
    BinaryReader r(w.Bytes());
    EXPECT_EQ(q.LoadFromStream(r), 0);
    EXPECT_EQ(q.Current(), 1);
    // Two bytes cannot fill the first four-byte integer, so the load returns 1 instead of 0.
    const std::vector<std::uint8_t> shortBytes{1, 0};
    BinaryReader s(shortBytes);
    EXPECT_EQ(q.LoadFromStream(s), 1);
}

}  // namespace

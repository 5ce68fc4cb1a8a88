/*
 * Checks random time-temperature path generation against constraint boxes: how many points come
 * out, which random deviates are consumed in which order, and what makes an attempt fail. A
 * constraint list starts with the present-day entry and goes on to older boxes; a path follows the
 * same order, from time 0 back. Draw-order tests run one generator by hand and a second, equally
 * seeded one through the path code, then compare exactly, so one extra or missing draw breaks
 * them. The other tests fix a seed and check bounds, spacing, rates or failure counts over
 * repeated paths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "inverse/Zorvinversemodeler.h"

using namespace kavra;

namespace {

// The arguments are two corners, each a time followed by a temperature: Box(40, 80, 60, 120, ...)
// covers times 40 to 60 and temperatures 80 to 120.
zorvConstraint Box(double t1, double T1, double t2, double T2, std::int32_t type, std::int32_t halvings,
                   std::int32_t randomizer = 0) {
    zorvConstraint c;
    c.SetBox(t1, T1, t2, T2);
    c.segment.segmentType = type;
    c.segment.halvings = halvings;
    c.segment.randomizer = randomizer;
    return c;
}

// The constraint is taken by value, so the limit goes onto a copy. The rate is temperature change
// per unit of time and applies to the segment that ends at this box.
zorvConstraint RateLimited(zorvConstraint c, double rate) {
    c.segment.imposeMaxRate = 1;
    c.segment.maxRate = rate;
    return c;
}

std::vector<zorvConstraint> List(std::initializer_list<zorvConstraint> boxes) {
    std::vector<zorvConstraint> list{zorvInverseModeler::PresentDayConstraint()};
    list.insert(list.end(), boxes);
    // Starts at 1 because the present-day entry has no younger neighbour. The direction is true
    // when the older box has the higher mid-temperature, and the strict comparison makes equal
    // mid-temperatures count as false.
    for (std::size_t i = 1; i < list.size(); ++i)
        list[i].segment.direction = list[i - 1].MidTemperature() < list[i].MidTemperature();
    return list;
}

// The deviates a generator seeded with `seed` gives, for reproducing a draw by hand.
std::vector<double> Deviates(std::int32_t seed, int n) {
    UniformGenerator g;
    std::vector<double> u;
    for (int i = 0; i < n; ++i) u.push_back(g.Next(seed));
    return u;
}

// The styles use 1, 2, 4 and 4 deviates in turn, which accounts for the 11 drawn by hand. Style 9
// shows that a value above 2 still averages four.
TEST(PathGenTest, StyleRandomAveragesOneTwoOrFourDeviates) {
    const auto u = Deviates(-11, 11);
    UniformGenerator g;
    DeviateSource rng(g, -11);
    EXPECT_EQ(StyleRandom(0, rng), u[0]);
    EXPECT_EQ(StyleRandom(1, rng), (u[1] + u[2]) / 2);
    EXPECT_EQ(StyleRandom(2, rng), (u[3] + u[4] + u[5] + u[6]) / 4);
    EXPECT_EQ(StyleRandom(9, rng), (u[7] + u[8] + u[9] + u[10]) / 4);
}

TEST(PathGenTest, DrawOrderOfOnePath) {
    // Present-day point, then the constraint point (time, then temperature), then the midpoint
    // (time, then temperature), each from the path's stream in turn.
    const auto list = List({Box(40, 80, 60, 120, SegmentParams::kMonotonic, 1)});
    // Five deviates: one for the present-day temperature, two for the constraint point and two for
    // the midpoint.
    const auto u = Deviates(-5, 5);
    UniformGenerator g;
    DeviateSource rng(g, -5);
    TTPath path;
    ASSERT_TRUE(GeneratePath(list, kSpacingRandom, rng, path));
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[0], (TTPathPoint{0.0, 18 + u[0] * 4}));
    EXPECT_EQ(path[2], (TTPathPoint{40 + u[1] * 20, 80 + u[2] * 40}));
    // Interpolation starts from the older end, so a deviate of 0 gives the older point. With the
    // older point at 50 and the present at 0, a deviate of 0.25 gives time 37.5. Swapping the ends
    // would mirror each path.
    EXPECT_EQ(path[1].time, path[2].time + u[3] * (path[0].time - path[2].time));
    EXPECT_EQ(path[1].temperature, path[2].temperature + u[4] * (path[0].temperature - path[2].temperature));
}

TEST(PathGenTest, DrawOrderWithGradualStyleAndEvenSpacing) {
    // Even spacing draws no time deviates; each temperature takes four.
    const auto list = List({Box(40, 80, 60, 120, SegmentParams::kMonotonic, 2, SegmentParams::kGradual)});
    // One deviate goes to the present-day temperature, two to the constraint point and four to
    // each of the three midpoints: 1 + 2 + 12 = 15. The gradual style leaves the constraint
    // point's own draws single.
    const auto u = Deviates(-8, 15);
    UniformGenerator g;
    DeviateSource rng(g, -8);
    TTPath path;
    ASSERT_TRUE(GeneratePath(list, kSpacingEven, rng, path));
    ASSERT_EQ(path.size(), 5u);
    auto mean4 = [&](int i) { return (u[i] + u[i + 1] + u[i + 2] + u[i + 3]) / 4; };
    EXPECT_EQ(path[4].time, 40 + u[1] * 20);
    EXPECT_EQ(path[2].time, (path[0].time + path[4].time) / 2);
    // The offsets 3, 7 and 11 pin the order of subdivision: first the middle of the segment, then
    // the younger half, then the older half.
    EXPECT_EQ(path[2].temperature, path[4].temperature + mean4(3) * (path[0].temperature - path[4].temperature));
    EXPECT_EQ(path[1].temperature, path[2].temperature + mean4(7) * (path[0].temperature - path[2].temperature));
    EXPECT_EQ(path[3].temperature, path[4].temperature + mean4(11) * (path[2].temperature - path[4].temperature));
}

// A segment with h halvings has 2^h pieces, and the path has one point more than all pieces
// together: {2, 3} gives 4 + 8 + 1 = 13.
struct CountCase {
    std::vector<std::int32_t> halvings;
    std::size_t points;
};

TEST(PathGenTest, PointCountsAndConstraintPointIndices) {
    const CountCase cases[] = {{{0}, 2}, {{5}, 33}, {{2, 3}, 13}, {{0, 0, 0}, 4}, {{5, 5, 5}, 97}, {{1, 0, 4}, 20}};
    for (const auto& cc : cases) {
        zorvInverseModeler m;
        std::vector<zorvConstraint> list{zorvInverseModeler::PresentDayConstraint()};
        for (std::size_t i = 0; i < cc.halvings.size(); ++i) {
            // Boxes cover times 20 to 30, 40 to 50 and 60 to 70. The gaps between them mean that
            // no draw can put an older box's point before a younger one's.
            const double t = 20.0 * (i + 1);
            list.push_back(Box(t, 50, t + 10, 60 + 10.0 * i, SegmentParams::kMonotonic, cc.halvings[i]));
        }
        m.SetConstraints(list);
        UniformGenerator g;
        DeviateSource rng(g, -3);
        ASSERT_TRUE(m.GenerateRandomPath(rng));
        const TTPath& path = m.CurrentPath();
        ASSERT_EQ(path.size(), cc.points);
        EXPECT_EQ(path[0].time, 0.0);
        for (std::size_t i = 1; i < list.size(); ++i) {
            // Constraint points sit where their segments end, so with halvings {2, 3} the two
            // boxes map to indices 4 and 12.
            const TTPathPoint p = path[m.PathPointIndex(static_cast<std::int32_t>(i))];
            EXPECT_GE(p.time, list[i].timeMin);
            EXPECT_LE(p.time, list[i].timeMax);
            EXPECT_GE(p.temperature, list[i].tempMin);
            EXPECT_LE(p.temperature, list[i].tempMax);
        }
        for (std::size_t i = 1; i < path.size(); ++i) EXPECT_GT(path[i].time, path[i - 1].time);
    }
}

TEST(PathGenTest, EvenSpacingDividesEachSegmentEqually) {
    const auto list = List({Box(10, 50, 30, 90, SegmentParams::kMonotonic, 3), Box(60, 20, 90, 40, 1, 4)});
    UniformGenerator g;
    DeviateSource rng(g, -21);
    TTPath path;
    for (int n = 0; n < 20; ++n) {
        ASSERT_TRUE(GenerateRandomPath(list, kSpacingEven, rng, path));
        ASSERT_EQ(path.size(), 25u);
        // Three and four halvings make 8 and 16 pieces, so the box points are at indices 8 and 24.
        // The tolerance absorbs rounding, since repeated halving and multiplying a step need not
        // agree to the last bit.
        for (const auto& [from, to] : {std::pair{0, 8}, std::pair{8, 24}}) {
            const double step = (path[to].time - path[from].time) / (to - from);
            for (int i = from; i <= to; ++i) EXPECT_NEAR(path[i].time, path[from].time + (i - from) * step, 1e-9);
        }
    }
}

TEST(PathGenTest, SegmentsStayBetweenTheirEndPoints) {
    const auto list = List({Box(10, 50, 30, 90, SegmentParams::kMonotonic, 3, 1), Box(60, 20, 90, 40, 1, 5, 2)});
    UniformGenerator g;
    DeviateSource rng(g, -4);
    TTPath path;
    for (int n = 0; n < 50; ++n) {
        ASSERT_TRUE(GenerateRandomPath(list, kSpacingRandom, rng, path));
        for (const auto& [from, to] : {std::pair{0, 8}, std::pair{8, 40}}) {
            const double lo = std::min(path[from].temperature, path[to].temperature);
            const double hi = std::max(path[from].temperature, path[to].temperature);
            for (int i = from; i <= to; ++i) {
                EXPECT_GE(path[i].temperature, lo);
                EXPECT_LE(path[i].temperature, hi);
                // The first point of a segment has no predecessor within it, and for index 0 there
                // is none at all.
                if (i > from) {
                    EXPECT_GT(path[i].time, path[i - 1].time);
                }
            }
        }
    }
}

TEST(PathGenTest, MonotonicConsistentFollowsTheBoxesDirection) {
    // The box spans the present point's temperature; its mid-temperature decides the side.
    struct Case {
        double tempMax;
        bool older_hotter;
    };
    // The present-day temperature lies between 18 and 22, with its middle at 20. A box from 0 to
    // 40 also has its middle at 20, which is not hotter, so the older point must be the cooler
    // one; 0 to 42 has 21 and reverses that.
    for (const Case c : {Case{40, false}, Case{42, true}}) {
        const auto list = List({Box(40, 0, 60, c.tempMax, SegmentParams::kMonotonicConsistent, 2)});
        UniformGenerator g;
        DeviateSource rng(g, -9);
        TTPath path;
        for (int n = 0; n < 200; ++n) {
            ASSERT_TRUE(GeneratePath(list, kSpacingRandom, rng, path));
            if (c.older_hotter) {
                EXPECT_GE(path[4].temperature, path[0].temperature);
            } else {
                EXPECT_LE(path[4].temperature, path[0].temperature);
            }
        }
    }
    // Plain monotonic segments go either way.
    const auto list = List({Box(40, 0, 60, 40, SegmentParams::kMonotonic, 2)});
    UniformGenerator g;
    DeviateSource rng(g, -9);
    TTPath path;
    int hotter = 0;
    for (int n = 0; n < 200; ++n) {
        ASSERT_TRUE(GeneratePath(list, kSpacingRandom, rng, path));
        hotter += path[4].temperature > path[0].temperature;
    }
    // About half of the 200 points should be hotter, so the limits are wide around 100.
    EXPECT_GT(hotter, 50);
    EXPECT_LT(hotter, 150);
}

TEST(PathGenTest, MonotonicConsistentFailsWhenThePreviousPointIsBeyondTheBox) {
    // Box 2 is hotter than box 1 on average (cooling toward the present), but the point drawn in
    // box 1 can be hotter than all of box 2.
    for (std::int32_t type : {SegmentParams::kMonotonic, SegmentParams::kMonotonicConsistent}) {
        // The mid-temperatures are 150 and 165, so the older box counts as hotter. With no
        // halvings, path[1] is the point drawn in box 1.
        const auto list = List({Box(10, 0, 20, 300, SegmentParams::kMonotonic, 0), Box(40, 160, 50, 170, type, 0)});
        UniformGenerator g;
        DeviateSource rng(g, -13);
        TTPath path;
        int failures = 0;
        for (int n = 0; n < 300; ++n) {
            const bool ok = GeneratePath(list, kSpacingRandom, rng, path);
            failures += !ok;
            if (type == SegmentParams::kMonotonicConsistent) {
                // Reads path[1] after failed attempts too, so it relies on the points drawn before
                // the failure staying in the path.
                EXPECT_EQ(ok, path[1].temperature <= 170) << path[1].temperature;
            } else {
                EXPECT_TRUE(ok);
            }
        }
        if (type == SegmentParams::kMonotonicConsistent) {
            // Box 1 draws above 170 in about 130 of 300 attempts.
            EXPECT_GT(failures, 50);
        }
    }
}

TEST(PathGenTest, ImpossibleRateLimitFailsAfterAThousandAttempts) {
    for (std::int32_t type : {SegmentParams::kMonotonic, SegmentParams::kMonotonicConsistent}) {
        // At a rate of 1.0 a path can gain at most 10 by time 10, reaching 32 from a present-day
        // 22, far below the box's 120.
        const auto list = List({RateLimited(Box(9, 120, 10, 125, type, 2), 1.0)});
        UniformGenerator g;
        DeviateSource rng(g, -17);
        TTPath path;
        EXPECT_FALSE(GenerateRandomPath(list, kSpacingRandom, rng, path));
        // Each attempt drew only the present-day temperature before failing.
        const auto u = Deviates(-17, kPathAttempts + 1);
        // The next deviate must be the one right after kPathAttempts draws, which proves both the
        // number of attempts and the single draw in each.
        EXPECT_EQ(rng.Next(), u[kPathAttempts]);
    }
}

TEST(PathGenTest, RateLimitHoldsAlongThePath) {
    const double r1 = 3.0, r2 = 2.0;
    const auto list = List({RateLimited(Box(20, 40, 30, 80, SegmentParams::kMonotonic, 3, 1), r1),
                            RateLimited(Box(50, 100, 70, 140, SegmentParams::kMonotonicConsistent, 4, 2), r2)});
    UniformGenerator g;
    DeviateSource rng(g, -23);
    TTPath path;
    int made = 0;
    for (int n = 0; n < 100; ++n) {
        if (!GenerateRandomPath(list, kSpacingRandom, rng, path)) continue;
        ++made;
        ASSERT_EQ(path.size(), 25u);
        for (std::size_t i = 1; i < path.size(); ++i) {
            // The first segment has 8 pieces, so steps 1 to 8 obey its limit and steps 9 to 24 the
            // second one's.
            const double rate = i <= 8 ? r1 : r2;
            const double dt = path[i].time - path[i - 1].time;
            EXPECT_GT(dt, 0.0);
            EXPECT_LE(std::fabs(path[i].temperature - path[i - 1].temperature), rate * dt + 1e-9) << i;
        }
    }
    EXPECT_EQ(made, 100);
}

TEST(PathGenTest, ABoxYoungerThanThePreviousPointRejectsTheAttempt) {
    // Overlapping boxes in list order: a point drawn in box 1 older than box 2's oldest time would
    // put box 2's point before it in time.
    std::vector<zorvConstraint> list{zorvInverseModeler::PresentDayConstraint(),
                                     Box(10, 50, 50, 60, SegmentParams::kMonotonic, 1),
                                     Box(5, 70, 20, 80, SegmentParams::kMonotonic, 1)};
    UniformGenerator g;
    DeviateSource rng(g, -29);
    TTPath path;
    int failures = 0;
    for (int n = 0; n < 300; ++n) {
        const bool ok = GeneratePath(list, kSpacingRandom, rng, path);
        failures += !ok;
        // Halvings of 1 put box 1's point at index 2. It must leave at least kMinSegmentTime
        // before 20, the oldest time of box 2; a point at time 35 fails, for instance.
        EXPECT_EQ(ok, path[2].time + kMinSegmentTime <= 20.0);
        if (ok) {
            for (std::size_t i = 1; i < path.size(); ++i) EXPECT_GT(path[i].time, path[i - 1].time);
        }
    }
    EXPECT_GT(failures, 100);
}

TEST(PathGenTest, NoPathWithoutASegmentOrWithBadHalvings) {
    UniformGenerator g;
    DeviateSource rng(g, -1);
    // Starts with a point in it, so the check below shows that a failed call empties the path.
    TTPath path{{1, 1}};
    EXPECT_FALSE(GeneratePath(List({}), kSpacingRandom, rng, path));
    EXPECT_TRUE(path.empty());
    auto list = List({Box(10, 50, 20, 60, 0, 2)});
    // Six halvings are out of range: the point count becomes 0 and no path is made.
    list[1].segment.halvings = 6;
    EXPECT_EQ(PathPointCount(list), 0u);
    EXPECT_FALSE(GeneratePath(list, kSpacingRandom, rng, path));
}

TEST(PathGenTest, TestPathUsesTheProgramWideGenerator) {
    zorvInverseModeler m;
    m.SetConstraints(List({Box(10, 50, 20, 60, 1, 2)}));
    std::int32_t seed = -77;
    UniformDeviate(seed);  // seeds the shared stream
    ASSERT_TRUE(m.GenerateRandomPath());
    const TTPath first = m.CurrentPath();
    // Set again so that the restart uses the same value, whatever the first call left in the
    // variable.
    seed = -77;
    UniformDeviate(seed);
    ASSERT_TRUE(m.GenerateRandomPath());
    EXPECT_EQ(m.CurrentPath(), first);
    // Without reseeding, the shared stream runs on and gives another path, so the match above
    // comes from the seed and not from a path that was kept.
    ASSERT_TRUE(m.GenerateRandomPath());
    EXPECT_NE(m.CurrentPath(), first);
}

}  // namespace

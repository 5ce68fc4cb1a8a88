/*
 * Exercises the probability, table and stream members of the goodness-of-fit base through a
 * minimal subclass: two-sided normal probabilities from 1 at no difference down to 0, and a record
 * that carries only a version number.
 */
#include <gtest/gtest.h>

#include "ftdata/Zorvgof.h"

using namespace kavra;

namespace {

struct PlainGOF : zorvGOF {
    void Calculate() override {}
    double GetGOF() const override { return 0.0; }
};

TEST(NormalProbabilityTest, Table) {
    const PlainGOF g;
    struct Case {
        double model, measured, sigma, expected, tol;
    };
    // A tolerance of 0.0 demands the exact value. 100 against 110 with sigma 5 is two sigma, so
    // 0.0455; 95 is one sigma, so 0.3173.
    const Case cases[] = {
        {100, 100, 5, 1.0, 0.0}, {100, 110, 5, 0.0455, 5e-4}, {100, 120, 5, 0.0, 0.0},  {100, 95, 5, 0.3173, 5e-4},
        {5, 5, 0, 1.0, 0.0},     {5, 5.0001, 0, 0.0, 0.0},    {0, 19.99, 5, 0.0, 1e-4}, {0, 1e300, 1, 0.0, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(g.NormalProbability(c.model, c.measured, c.sigma), c.expected, c.tol)
            << c.model << " " << c.measured << " " << c.sigma;
    EXPECT_NEAR(g.NormalProbabilityOfDifference(-10, 5), 0.0455, 5e-4);
    EXPECT_EQ(g.NormalProbabilityOfDifference(0, 0), 1.0);
    // The ratio is only 0.01, which would give about 0.99; 0 is expected because so small a sigma
    // counts as zero.
    EXPECT_EQ(g.NormalProbabilityOfDifference(1e-9, 1e-7), 0.0);
}

TEST(NormalProbabilityTest, TableRunsFromOneToZero) {
    const PlainGOF g;
    const auto& t = g.NormalTable();
    EXPECT_DOUBLE_EQ(t[0], 1.0);
    EXPECT_EQ(t[800], 0.0);
    for (int k = 1; k <= 800; ++k) ASSERT_LT(t[k], t[k - 1]);
}

TEST(GOFRecordTest, VersionIsWrittenAndIgnoredOnRead) {
    const PlainGOF g;
    BinaryWriter w;
    ASSERT_EQ(g.SaveToStream(w), 0);
    EXPECT_EQ(w.Bytes(), (std::vector<std::uint8_t>{1, 0, 0, 0}));
    PlainGOF back;
    BinaryReader r(w.Bytes());
    EXPECT_EQ(back.LoadFromStream(r), 0);
    BinaryReader empty(std::vector<std::uint8_t>{});
    EXPECT_EQ(back.LoadFromStream(empty), 1);
}

}  // namespace

/*
 * Checks the numerical routines against closed forms, tabulated values and fixed random sequences.
 * A UniformGenerator keeps the sequence state while the caller holds the seed: a negative seed
 * starts the sequence and is then set to 1, so the same variable has to be passed on for the next
 * draw. Conditions that allow no result throw NumericalFatalError, whereas GammaP prints a message
 * and returns 0.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Nrutils.h"

using namespace kavra;

namespace {

struct ChiCase {
    double chi2, dof, expected, tol;
};

TEST(NrutilsTest, ChiSquareProbabilityTable) {
    // With two degrees of freedom the probability is 1 - exp(-chi2/2), hence 1 - exp(-1) for 2.0.
    // The first case has tolerance 0, so zero must come back exactly.
    const ChiCase cases[] = {
        {0.0, 4.0, 0.0, 0.0},       {2.0, 2.0, 1.0 - std::exp(-1.0), 1e-6},
        {3.841, 1.0, 0.95, 1e-4},                            // the 5 % point of one degree of freedom
        {18.307, 10.0, 0.95, 1e-4}, {1.0, 30.0, 0.0, 1e-6},  // far below the mean
        {100.0, 4.0, 1.0, 1e-6},                             // continued-fraction branch
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ChiSquareProbability(c.chi2, c.dof), c.expected, c.tol) << c.chi2 << " " << c.dof;
}

TEST(NrutilsTest, LogGammaToSinglePrecision) {
    EXPECT_NEAR(LogGamma(1.0f), 0.0, 1e-6);
    // Gamma(5) is 4! = 24, and Gamma(0.5) below is the square root of pi.
    EXPECT_NEAR(LogGamma(5.0f), std::log(24.0), 1e-6);
    EXPECT_NEAR(LogGamma(0.5f), std::log(std::sqrt(M_PI)), 1e-6);
}

TEST(NrutilsTest, GammaPEdgeCasesReportAndCarryOn) {
    // The message goes to standard output, so it is captured. Only a zero first argument is
    // invalid here; a zero second argument is an ordinary 0.
    testing::internal::CaptureStdout();
    EXPECT_EQ(GammaP(0.0f, 1.0f), 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid arguments in routine GAMMP");
    EXPECT_EQ(GammaP(1.0f, 0.0f), 0.0f);
    EXPECT_NEAR(GammaP(1.0f, 1.0f), 1.0 - std::exp(-1.0), 1e-6);
}

TEST(NrutilsTest, GeneratorMatchesThePublishedSequence) {
    // First draws of an independent transcription of the published routine.
    struct Case {
        std::int32_t seed;
        std::int64_t first[5];
    };
    const Case cases[] = {
        {-1, {298227348, 715119168, 33021107, 874393600, 534194424}},
        {-12345, {860606660, 925464728, 418061483, 289637592, 142246568}},
        // A clock seed is larger than the generator's own constant; the start stays in range.
        {-1765000000, {503923850, 548008803, 86103978, 604259507, 280269598}},
    };
    for (const auto& c : cases) {
        UniformGenerator g;
        std::int32_t seed = c.seed;
        // Draws are multiples of 1e-9, so scaling and rounding gives whole numbers that compare
        // exactly: 0.298227348 becomes 298227348.
        for (auto expected : c.first) EXPECT_EQ(std::llround(g.Next(seed) * 1e9), expected) << c.seed;
        EXPECT_EQ(seed, 1);
    }
}

TEST(NrutilsTest, GeneratorIsDeterministicAndInRange) {
    UniformGenerator a, b;
    std::int32_t sa = -1, sb = -1;
    for (int i = 0; i < 20000; ++i) {
        const double va = a.Next(sa), vb = b.Next(sb);
        ASSERT_EQ(va, vb);
        ASSERT_GE(va, 0.0);
        ASSERT_LT(va, 1.0);
        const double scaled = va * 1e9;
        ASSERT_NEAR(scaled, std::round(scaled), 1e-3);
    }
    // A negative seed restarts the sequence.
    std::int32_t again = -1;
    UniformGenerator c;
    std::int32_t sc = -1;
    const double first = c.Next(sc);
    c.Next(sc);
    EXPECT_EQ(c.Next(again), first);
}

TEST(NrutilsTest, ProgramGeneratorIsOneSequence) {
    // The negative seed restarts the program-wide generator, so the result does not depend on
    // draws made by earlier tests.
    std::int32_t seed = -7;
    const double v1 = UniformDeviate(seed);
    const double v2 = UniformDeviate(seed);
    UniformGenerator own;
    std::int32_t s = -7;
    EXPECT_EQ(own.Next(s), v1);
    EXPECT_EQ(own.Next(s), v2);
}

TEST(NrutilsTest, SolveUnitTridiagonal) {
    // 4u0 + u1 = 5; u0 + 4u1 + u2 = 6; u1 + 4u2 = 5  → u = (1, 1, 1)
    const std::vector<double> diag{4, 4, 4}, rhs{5, 6, 5};
    std::vector<double> u(3), gam(3);
    // Only the diagonal is passed, because the neighbours on both sides are taken as 1.
    SolveUnitTridiagonal(diag, rhs, u, gam);
    for (double x : u) EXPECT_NEAR(x, 1.0, 1e-14);
}

TEST(NrutilsTest, InterpolateIsExactOnAPolynomial) {
    const std::vector<double> xa{1, 2, 3}, ya{1, 4, 9};
    const auto r = Interpolate(xa, ya, 2.5);
    EXPECT_DOUBLE_EQ(r.y, 6.25);
    // More points than the small-case buffer, a cubic.
    std::vector<double> x(20), y(20);
    // A cubic is fixed by four points, so all twenty must agree on 7.5³ - 15 = 406.875 within
    // rounding.
    for (int i = 0; i < 20; ++i) {
        x[i] = i;
        y[i] = i * i * i - 2.0 * i;
    }
    EXPECT_NEAR(Interpolate(x, y, 7.5).y, 7.5 * 7.5 * 7.5 - 15.0, 1e-6);
    EXPECT_DOUBLE_EQ(Interpolate(xa, ya, 3.0).y, 9.0);
}

TEST(NrutilsTest, FatalCasesThrowInsteadOfEndingTheProgram) {
    // Two equal abscissas leave a zero difference to divide by.
    const std::vector<double> xa{1, 1}, ya{2, 3};
    EXPECT_THROW(Interpolate(xa, ya, 0.5), NumericalFatalError);
    EXPECT_THROW(AllocVector(5, 2), NumericalFatalError);
    // Both bounds are valid indices, so -2 to 3 gives six elements.
    auto v = AllocVector(-2, 3);
    v[-2] = 1.0;
    v[3] = 2.0;
    EXPECT_EQ(v.Lo(), -2);
    EXPECT_EQ(v.Hi(), 3);
    EXPECT_EQ(v[-2] + v[3], 3.0);
}

}  // namespace

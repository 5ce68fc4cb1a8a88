#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "document/Likelihood.h"

using namespace kavra;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

double LogChoose(double n, double k) {
    return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
}

TEST(LikelihoodTermsTest, BinomialGrainMatchesClosedForm) {
    struct Case {
        int ns, ni;
        double r;
        double expected;
    };
    const double third = 1.0 / 3.0;
    const Case cases[] = {
        // θ = r/(1 + r) = 1/3: C(8, 3)·θ³·(1 − θ)⁵.
        {3, 5, 0.5, std::log(56.0) + 3.0 * std::log(third) + 5.0 * std::log(2.0 * third)},
        {0, 7, 0.5, 7.0 * std::log(2.0 * third)},
        {12, 0, 2.0, 12.0 * std::log(2.0 * third)},
        {40, 60, 0.25, LogChoose(100, 40) + 40.0 * std::log(0.2) + 60.0 * std::log(0.8)},
        // No tracks expected: only a grain without spontaneous tracks is possible.
        {0, 9, 0.0, 0.0},
        {1, 9, 0.0, -kInf},
    };
    for (const Case& c : cases) {
        const double got = BinomialLogProbability(c.ns, c.ni, c.r);
        if (std::isinf(c.expected))
            EXPECT_EQ(got, c.expected) << c.ns << "/" << c.ni;
        else
            EXPECT_NEAR(got, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << c.ns << "/" << c.ni;
    }
}

TEST(LikelihoodTermsTest, PoissonGrainMatchesClosedForm) {
    struct Case {
        int ns;
        double mean;
        double expected;
    };
    const Case cases[] = {
        {4, 2.5, 4.0 * std::log(2.5) - 2.5 - std::log(24.0)},
        {0, 3.0, -3.0},
        {150, 140.0, 150.0 * std::log(140.0) - 140.0 - std::lgamma(151.0)},
        {0, 0.0, 0.0},
        {2, 0.0, -kInf},
    };
    for (const Case& c : cases) {
        const double got = PoissonLogProbability(c.ns, c.mean);
        if (std::isinf(c.expected))
            EXPECT_EQ(got, c.expected) << c.ns;
        else
            EXPECT_NEAR(got, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << c.ns;
    }
}

TEST(LikelihoodTermsTest, LengthMixtureInterpolatesTheDensityWithOutliers) {
    // A density rising linearly with the bin: f(l) = c·l/h between and on the bins.
    const double h = 0.25;
    std::vector<double> pdf(81);
    const double c = 0.001;
    for (std::size_t j = 0; j < pdf.size(); ++j) pdf[j] = c * static_cast<double>(j);
    const double eps = 0.001, floor = eps / 20.0;
    auto p = [&](double f) { return std::log((1.0 - eps) * f + floor); };
    struct Case {
        double length;
        double expected;
    };
    const Case cases[] = {
        {10.1, p(c * 40.4)},  // between bins 40 and 41
        {10.0, p(c * 40.0)},  // on a bin
        {20.0, p(c * 80.0)},  // the last bin
        {20.01, std::log(floor)}, {-1.0, std::log(floor)},
        {0.0, std::log(floor)},  // the density is 0 there: only the outlier share
    };
    for (const Case& k : cases) {
        const double l[] = {k.length};
        EXPECT_NEAR(LengthLogLikelihood(l, pdf, h), k.expected, 1e-12) << k.length;
    }
    const double all[] = {10.1, 10.0, 20.01};
    EXPECT_NEAR(LengthLogLikelihood(all, pdf, h), p(c * 40.4) + p(c * 40.0) + std::log(floor), 1e-12);
    // A model with no tracks left: every length is an outlier.
    const std::vector<double> zero(81, 0.0);
    EXPECT_NEAR(LengthLogLikelihood(all, zero, h), 3.0 * std::log(floor), 1e-12);
    EXPECT_EQ(LengthLogLikelihood({}, pdf, h), 0.0);
}

TEST(LikelihoodTermsTest, GaussianWithRelativeModelError) {
    const double root2pi = std::sqrt(2.0 * std::numbers::pi);
    // σ² = 1² + (0.1·12)² = 2.44.
    const double s = std::sqrt(2.44);
    EXPECT_NEAR(GaussianLogLikelihood(10.0, 12.0, 1.0, 0.1), -0.5 * (2.0 / s) * (2.0 / s) - std::log(s * root2pi),
                1e-13);
    EXPECT_NEAR(GaussianLogLikelihood(30.0, 28.0, 2.5, 0.0), -0.5 * 0.64 - std::log(2.5 * root2pi), 1e-13);
    EXPECT_DOUBLE_EQ(GaussianLogLikelihoodBound(12.0, 1.0, 0.1), GaussianLogLikelihood(12.0, 12.0, 1.0, 0.1));
    // An error of 0 stays finite at the datum itself.
    EXPECT_TRUE(std::isfinite(GaussianLogLikelihood(5.0, 5.0, 0.0, 0.0)));
    EXPECT_FALSE(std::isnan(GaussianLogLikelihood(5.0, 6.0, 0.0, 0.0)));
}

// A grain's own measured age as the model age gives the grain its observed proportion θ = ns/n
// (Traditional, Phi) or its observed count as the Poisson mean (LA-ICPMS).
TEST(LikelihoodTermsTest, ModelAgeEqualToGrainAgeGivesObservedProportion) {
    struct Case {
        std::int32_t zetaMode;
        double zeta, rhoD;
        int ns, ni;
        double area, ratio;
    };
    const Case cases[] = {
        {kZetaTraditional, 350.0, 1.0e6, 37, 81, 0, 0},
        {kZetaTraditional, 340.0, 1.2e6, 250, 140, 0, 0},
        {kZetaPhi, 1.2, 1.0e15, 37, 81, 0, 0},
        {kZetaLaIcpms, 9.5, 0, 23, 0, 3.0e-5, 0.011},
    };
    for (const Case& c : cases) {
        zorvFTData data;
        data.SetZetaMode(c.zetaMode);
        data.SetZeta(c.zeta);
        data.SetSigmaZeta(c.zeta * 0.03);
        data.SetRhoD(c.rhoD);
        data.SetNd(2000);
        ageType g;
        g.ns = c.ns;
        g.ni = c.ni;
        g.area = c.area;
        g.ratio = c.ratio;
        data.CalculateAge(g);
        ASSERT_GT(g.age, 0.0);
        const double got = GrainLogProbability(data, g, g.age);
        double expected;
        if (c.zetaMode == kZetaLaIcpms) {
            expected = c.ns * std::log(c.ns) - c.ns - std::lgamma(c.ns + 1.0);
        } else {
            const double n = c.ns + c.ni;
            expected = LogChoose(n, c.ns) + c.ns * std::log(c.ns / n) + c.ni * std::log(c.ni / n);
        }
        EXPECT_NEAR(got, expected, 1e-9 * std::fabs(expected)) << c.zetaMode;
        // Any other model age is less likely.
        EXPECT_LT(GrainLogProbability(data, g, g.age * 1.1), got);
        EXPECT_LT(GrainLogProbability(data, g, g.age * 0.9), got);
    }
}

TEST(LikelihoodTermsTest, GrainsThatCannotBeDatedContributeNothing) {
    zorvFTData data;
    data.SetZeta(350);
    data.SetRhoD(1e6);
    ageType noInduced;
    noInduced.ns = 5;
    EXPECT_EQ(GrainLogProbability(data, noInduced, 50.0), 0.0);
    data.SetZetaMode(kZetaLaIcpms);
    ageType noArea;
    noArea.ns = 5;
    noArea.ratio = 0.01;
    EXPECT_EQ(GrainLogProbability(data, noArea, 50.0), 0.0);
    // A model age of 0 denies a grain with tracks.
    ageType g{.ns = 5, .ni = 0, .area = 1e-5, .ratio = 0.01};
    EXPECT_EQ(GrainLogProbability(data, g, 0.0), -kInf);
}

}  // namespace

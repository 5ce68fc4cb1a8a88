/*
 * Checks the Bayesian run from its prior up to the result kept in a document. RunOn builds an
 * engine from a document's constraint boxes, the settings and a seed, and may replace the
 * likelihood by a hook, so many tests need no thermal model. Sampled values are compared with
 * known distributions by Kolmogorov-Smirnov and chi-squared limits, and fixed seeds keep those
 * checks repeatable. Other tests cover worker counts, live density reports, refused settings,
 * early stops and the convergence diagnostics. The last one ties a result to the data it came
 * from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "document/KavraDocument.h"
#include "document/McmcRun.h"
#include "inverse/McmcDiagnostics.h"
#include "ro/Zorvrothermalmodel.h"

using namespace kavra;

namespace {

// Times come first here, then temperatures, youngest and coolest first. The segment type governs
// the stretch from the next younger box up to this one, as the cases of the prior test show.
zorvConstraint Box(double tMin, double tMax, double TMin, double TMax, std::int32_t type = SegmentParams::kNone) {
    zorvConstraint c;
    // SetBox takes its arguments in another order, oldest time first: Box(40, 60, 60, 100) becomes
    // SetBox(60, 60, 40, 100). Since all four are doubles, the compiler would not notice a swap.
    c.SetBox(tMax, TMin, tMin, TMax);
    c.segment.segmentType = type;
    c.segment.halvings = 2;
    return c;
}

void SetBoxes(KavraDocument& doc, std::vector<zorvConstraint> boxes) {
    doc.Modeler().SetConstraints(std::move(boxes));
}

// Largest distance between the empirical distribution of `x` and `cdf`, times √n.
double KolmogorovSmirnov(std::vector<double> x, const std::function<double(double)>& cdf) {
    // The sample is taken by value because it is sorted here. An empty sample gives 0, which is
    // below any limit.
    std::sort(x.begin(), x.end());
    const double n = static_cast<double>(x.size());
    double d = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double f = cdf(x[i]);
        // The empirical distribution jumps from i/n to (i+1)/n at each value, so the largest gap
        // can be on either side of the jump. With n = 4, i = 1 and a cdf of 0.6 the gaps are |0.6
        // - 0.25| = 0.35 and |0.5 - 0.6| = 0.1, and 0.35 counts.
        d = std::max({d, std::fabs(f - static_cast<double>(i) / n), std::fabs(static_cast<double>(i + 1) / n - f)});
    }
    return d * std::sqrt(n);
}
// √n·D above this happens by chance once in a hundred times for independent draws.
constexpr double kKsCritical = 1.63;

// An empty hook leaves the likelihood to the models in the document. A setup error is reported but
// does not stop the function, which has to return an outcome, so callers check `error` themselves.
McmcOutcome RunOn(const KavraDocument& doc, const McmcSettings& s, int workers, std::uint64_t seed = 12345,
                  std::function<double(const TTPath&)> hook = {}) {
    McmcRunOptions o;
    o.workers = workers;
    o.seed = seed;
    o.logLikelihoodHook = std::move(hook);
    McmcRunEngine engine(doc, s, o);
    EXPECT_EQ(engine.SetupError(), "");
    return engine.Run();
}

// A likelihood that prefers paths near T = 0.9 t + 15 at every node (a test hook).
double SlopeLikelihood(const TTPath& p) {
    double sum = 0.0;
    // Each node costs the square of its distance in units of 20 degrees. At time 50 the target is
    // 0.9 * 50 + 15 = 60, so a node at 80 degrees costs 1 and one at 100 degrees costs 4. Longer
    // paths add up more terms.
    for (const auto& q : p) sum -= std::pow((q.temperature - 0.9 * q.time - 15.0) / 20.0, 2);
    return sum;
}

TEST(McmcPriorTest, DensityIsZeroWhereTheGeneratorCouldNotDraw) {
    McmcSettings s;
    s.tempLow = 0;
    s.tempHigh = 200;
    s.minNodes = 0;
    s.maxNodes = 3;
    // The middle box governs the segment from 0 to its node, the last box the one from there to
    // the oldest node.
    std::vector<zorvConstraint> boxes = {Box(0, 0, 10, 20), Box(40, 60, 60, 100, SegmentParams::kMonotonicConsistent),
                                         Box(90, 110, 100, 140, SegmentParams::kMonotonic)};
    // The limit of 2 degrees per unit of time applies to the oldest segment alone. From {70, 85}
    // to {100, 120} the rate is 35/30, which is allowed; from {94, 81} to {95, 139} it is 58,
    // which is not.
    boxes[2].segment.imposeMaxRate = 1;
    boxes[2].segment.maxRate = 2.0;
    struct Case {
        const char* name;
        std::vector<TTPathPoint> boxNodes, freeNodes;
        bool allowed;
    };
    // Apart from the node that breaks a rule, each path keeps to the boxes. In "consistent segment
    // turns" the temperatures run 15, 90, 80 and so reverse; in "monotonic segment turns" they run
    // 80, 75, 120.
    const Case cases[] = {
        {"plain", {{0, 15}, {50, 80}, {100, 120}}, {}, true},
        {"free node between", {{0, 15}, {50, 80}, {100, 120}}, {{20, 40}, {70, 90}}, true},
        {"box node outside its box", {{0, 15}, {50, 110}, {100, 120}}, {}, false},
        {"present node not at 0", {{1, 15}, {50, 80}, {100, 120}}, {}, false},
        {"consistent segment turns", {{0, 15}, {50, 80}, {100, 120}}, {{20, 90}}, false},
        {"monotonic segment within the rate", {{0, 15}, {50, 80}, {100, 120}}, {{70, 85}}, true},
        {"monotonic segment turns", {{0, 15}, {50, 80}, {100, 120}}, {{70, 75}}, false},
        {"faster than the rate limit", {{0, 15}, {50, 80}, {95, 139}}, {{94, 81}}, false},
        {"free node beyond the oldest node", {{0, 15}, {50, 80}, {100, 120}}, {{105, 120}}, false},
        {"free node outside the temperature range", {{0, 15}, {50, 80}, {100, 120}}, {{20, 250}}, false},
        {"too many free nodes", {{0, 15}, {50, 80}, {100, 120}}, {{10, 20}, {20, 30}, {30, 40}, {40, 50}}, false},
    };
    for (const Case& c : cases) {
        const double p = McmcLogPrior(boxes, s, c.boxNodes, c.freeNodes);
        // The prior is a logarithm, so a path that cannot be drawn has minus infinity and an
        // allowed one a finite value.
        EXPECT_EQ(std::isfinite(p), c.allowed) << c.name;
    }
    // k! / (tOld·ΔT)^k over a uniform k.
    const double two = McmcLogPrior(boxes, s, cases[1].boxNodes, cases[1].freeNodes);
    // Two free nodes, the oldest node at 100 and a range of 200 degrees give 2!/(100 * 200)^2, and
    // k may be 0, 1, 2 or 3, hence the log(4). The sum is about -20.5. The box nodes add no term
    // of their own.
    EXPECT_NEAR(two, std::log(2.0) - 2.0 * std::log(100.0 * 200.0) - std::log(4.0), 1e-12);
}

// Every model passive (here: none): the chains sample the prior itself, which the reversible-jump
// acceptance must leave as it is.
TEST(McmcPriorTest, PriorOnlyChainsSampleThePrior) {
    KavraDocument doc;
    // The first box fixes the present node's time at 0, and the second lets the oldest node move
    // in time and temperature. Neither has a segment rule, so free nodes are uniform over the
    // whole rectangle.
    SetBoxes(doc, {Box(0, 0, 10, 20), Box(50, 100, 60, 120)});
    McmcSettings s;
    s.tempLow = 0;
    s.tempHigh = 200;
    s.minNodes = 1;
    s.maxNodes = 6;
    s.chains = 4;
    s.burnIn = 2000;
    // The box node moves in few of the steps: thin enough for nearly independent records.
    s.steps = 600000;
    // 600000 / 300 gives 2000 records per chain and 8000 in all, so about 1333 are expected for
    // each node count.
    s.thin = 300;
    const McmcOutcome out = RunOn(doc, s, 2);
    ASSERT_EQ(out.error, "");
    ASSERT_EQ(out.status, 1);

    // k uniform on [1, 6]: χ² with 5 degrees of freedom, 20.5 at the 0.1 % level.
    std::vector<double> count(7, 0.0);
    std::vector<double> boxTime, boxTemp, presentTemp, freeShare, freeTemp;
    double n = 0;
    for (const McmcChainResult& c : out.chains)
        for (std::size_t r = 0; r < c.paths.size(); ++r) {
            const TTPath& p = c.paths[r];
            // The slot is the number of free nodes itself. Slot 0 exists to show below that the
            // chains never go under minNodes.
            ++count[static_cast<std::size_t>(c.nodeCount[r])];
            ++n;
            boxTime.push_back(p.back().time);
            boxTemp.push_back(p.back().temperature);
            presentTemp.push_back(p.front().temperature);
            // The first point is the present node and the last the oldest box node, so the points
            // between them are the free ones.
            for (std::size_t j = 1; j + 1 < p.size(); ++j) {
                // The oldest time differs from path to path, between 50 and 100. Free nodes are
                // uniform between 0 and that time, so the share, and not the time itself, is
                // uniform on 0 to 1.
                freeShare.push_back(p[j].time / p.back().time);
                freeTemp.push_back(p[j].temperature);
            }
        }
    EXPECT_EQ(count[0], 0.0);
    double chi2 = 0.0;
    // Squared deviations from n/6 over n/6, for six classes whose sum is fixed, hence five degrees
    // of freedom. An error in the acceptance of steps that add or remove a node would favour some
    // counts and raise this sum.
    for (std::size_t k = 1; k <= 6; ++k) chi2 += std::pow(count[k] - n / 6.0, 2) / (n / 6.0);
    EXPECT_LT(chi2, 20.5) << "counts " << count[1] << " " << count[2] << " " << count[3] << " " << count[6];

    auto uniform = [](double lo, double hi) {
        // The bounds are captured by value because the returned function outlives this call. The
        // clamp makes it a full distribution function, 0 below the range and 1 above it.
        return [lo, hi](double x) { return std::clamp((x - lo) / (hi - lo), 0.0, 1.0); };
    };
    EXPECT_LT(KolmogorovSmirnov(boxTime, uniform(50, 100)), kKsCritical);
    EXPECT_LT(KolmogorovSmirnov(boxTemp, uniform(60, 120)), kKsCritical);
    EXPECT_LT(KolmogorovSmirnov(presentTemp, uniform(10, 20)), kKsCritical);
    // Free nodes: more of them per path, correlated within a path; thin them to one in four.
    std::vector<double> share, temp;
    // Both lists are filled together, so one index picks the share and the temperature of the same
    // node.
    for (std::size_t i = 0; i < freeShare.size(); i += 4) {
        share.push_back(freeShare[i]);
        temp.push_back(freeTemp[i]);
    }
    EXPECT_LT(KolmogorovSmirnov(share, uniform(0, 1)), kKsCritical);
    EXPECT_LT(KolmogorovSmirnov(temp, uniform(0, 200)), kKsCritical);
}

// A Gaussian likelihood on the temperature at 100 Ma of a path with one free parameter: the
// sampled marginal is the analytic posterior.
TEST(McmcToyPosteriorTest, MarginalMatchesTheAnalyticPosterior) {
    KavraDocument doc;
    // The present node is fixed at 20 degrees and the old node at time 100. With no free nodes
    // allowed, the one thing that can move is the old node's temperature.
    SetBoxes(doc, {Box(0, 0, 20, 20), Box(100, 100, 0, 200)});
    McmcSettings s;
    s.tempLow = 0;
    s.tempHigh = 200;
    s.minNodes = 0;
    s.maxNodes = 0;
    s.chains = 4;
    s.burnIn = 2000;
    s.steps = 40000;
    s.thin = 20;
    const double mu = 90.0, sigma = 15.0;
    const McmcOutcome out = RunOn(doc, s, 2, 777, [&](const TTPath& p) {
        const double z = (p.back().temperature - mu) / sigma;
        // The constant factor of the density is left out: it is the same for all paths and cancels
        // when two are compared.
        return -0.5 * z * z;
    });
    ASSERT_EQ(out.error, "");
    std::vector<double> t;
    for (const auto& c : out.chains)
        for (const auto& p : c.paths) t.push_back(p.back().temperature);
    // 40000 steps thinned by 20 leave 2000 records for each of the four chains; the burn-in steps
    // are not among them.
    ASSERT_EQ(t.size(), 4u * 2000u);
    // The prior is flat over 0 to 200, so the posterior is the Gaussian itself. The ends lie 6 and
    // more than 7 sigma from the mean, so the cut at the range changes nothing that this test
    // could see.
    const double ks =
        KolmogorovSmirnov(t, [&](double x) { return 0.5 * std::erfc(-(x - mu) / (sigma * std::numbers::sqrt2)); });
    EXPECT_LT(ks, kKsCritical);
    // The diagnostics see converged chains, and the band and median where the likelihood acts.
    for (const McmcQuantity& q : out.posterior.rhat) {
        // R-hat has no value for a quantity that does not vary, and a comparison with NaN fails.
        // So the check is kept to two quantities that follow the free temperature.
        if (q.name == "T75" || q.name == "logLikelihood") {
            EXPECT_LT(q.value, 1.05) << q.name;
        }
    }
    // The last entry of the time grid is the one nearest the old node, where the likelihood acts.
    // The 95 % band there should be about 2 * 1.96 * 15 = 58.8 degrees wide.
    const std::size_t last = out.posterior.times.size() - 1;
    EXPECT_NEAR(out.posterior.q50[last], mu, 2.0);
    EXPECT_NEAR(out.posterior.q975[last] - out.posterior.q025[last], 2 * 1.96 * sigma, 4.0);
}

TEST(McmcRunTest, SameOutputForEveryWorkerCount) {
    KavraDocument doc;
    SetBoxes(doc, {Box(0, 0, 10, 20), Box(30, 50, 40, 90, SegmentParams::kMonotonic), Box(80, 100, 90, 140)});
    McmcSettings s;
    s.tempLow = 0;
    s.tempHigh = 200;
    s.chains = 3;
    s.burnIn = 500;
    s.steps = 3000;
    s.thin = 10;
    s.timeBins = 20;
    s.tempBins = 15;
    const auto hook = SlopeLikelihood;
    const McmcOutcome one = RunOn(doc, s, 1, 99, hook);
    ASSERT_EQ(one.error, "");
    // Three chains on two workers share unevenly, on three each can have its own. The results are
    // compared exactly, doubles included, so a chain may depend on the seed and its own index but
    // not on which worker runs it or when.
    for (const int w : {2, 3}) {
        const McmcOutcome many = RunOn(doc, s, w, 99, hook);
        ASSERT_EQ(many.error, "");
        EXPECT_EQ(many.posterior.density, one.posterior.density) << w;
        EXPECT_EQ(many.posterior.mapPath, one.posterior.mapPath) << w;
        EXPECT_EQ(many.posterior.keptPaths, one.posterior.keptPaths) << w;
        for (std::size_t c = 0; c < one.chains.size(); ++c) {
            EXPECT_EQ(many.chains[c].logLikelihood, one.chains[c].logLikelihood) << w;
            EXPECT_EQ(many.chains[c].accepted, one.chains[c].accepted) << w;
        }
    }
    // Another seed, other chains.
    const McmcOutcome other = RunOn(doc, s, 1, 100, hook);
    // Without this and the next check, a run that ignored its seed or gave all chains the same
    // numbers would also pass the comparisons above.
    EXPECT_NE(other.chains[0].logLikelihood, one.chains[0].logLikelihood);
    // Chains differ from one another.
    EXPECT_NE(one.chains[0].logLikelihood, one.chains[1].logLikelihood);
}

// The map that grows during a run is a copy of counts the chains do not read: the chains are the
// same with it, it only grows, and its last copy is the posterior's density.
TEST(McmcRunTest, TheLiveDensityGrowsIntoThePosteriorAndChangesNothing) {
    KavraDocument doc;
    SetBoxes(doc, {Box(0, 0, 10, 20), Box(30, 50, 40, 90), Box(80, 100, 90, 140)});
    McmcSettings s;
    s.tempLow = 0;
    s.tempHigh = 120;  // some paths leave the range: counted as paths, in no cell
    s.chains = 3;
    s.burnIn = 400;
    s.steps = 4000;
    s.thin = 10;
    s.timeBins = 20;
    s.tempBins = 15;
    const auto hook = SlopeLikelihood;
    // Both runs share the document, settings, seed and hook, so the live flag is the one
    // difference between them. Reports go to the caller's vector, which must outlive the run.
    auto run = [&](bool live, std::vector<McmcProgress>& reports) {
        McmcRunOptions o;
        o.workers = 2;
        o.seed = 7;
        o.logLikelihoodHook = hook;
        o.liveDensity = live;
        // Slow reports, so that several carry the density on the way.
        o.onProgress = [&reports](const McmcProgress& p) {
            reports.push_back(p);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        McmcRunEngine engine(doc, s, o);
        return engine.Run();
    };
    std::vector<McmcProgress> plainReports, liveReports;
    const McmcOutcome plain = run(false, plainReports);
    const McmcOutcome live = run(true, liveReports);
    ASSERT_EQ(plain.error, "");
    ASSERT_EQ(live.error, "");
    for (const McmcProgress& p : plainReports) EXPECT_TRUE(p.density.empty());
    EXPECT_EQ(live.posterior.density, plain.posterior.density);
    EXPECT_EQ(live.posterior.keptPaths, plain.posterior.keptPaths);
    EXPECT_EQ(live.posterior.mapPath, plain.posterior.mapPath);
    ASSERT_EQ(live.chains.size(), plain.chains.size());
    for (std::size_t c = 0; c < plain.chains.size(); ++c) {
        EXPECT_EQ(live.chains[c].paths, plain.chains[c].paths) << c;
        EXPECT_EQ(live.chains[c].logLikelihood, plain.chains[c].logLikelihood) << c;
        EXPECT_EQ(live.chains[c].accepted, plain.chains[c].accepted) << c;
    }

    // The pointers stay valid because liveReports does not grow any more once the run is over.
    std::vector<const McmcProgress*> withDensity;
    for (const McmcProgress& p : liveReports)
        if (!p.density.empty()) withDensity.push_back(&p);
    ASSERT_GE(withDensity.size(), 3u);
    bool partway = false;
    for (std::size_t k = 0; k < withDensity.size(); ++k) {
        const McmcProgress& p = *withDensity[k];
        EXPECT_EQ(p.densityTimes, live.posterior.times);
        EXPECT_EQ(p.densityTemperatures, live.posterior.temperatures);
        // At least one report has to fall between the first record and the last. Otherwise the
        // growth checks could pass on copies taken at the end alone.
        partway |= p.recorded > 0 && p.recorded < live.posterior.recorded;
        if (k == 0) continue;
        const McmcProgress& before = *withDensity[k - 1];
        EXPECT_GE(p.recorded, before.recorded);
        // Counts are compared cell by cell, since a sum could grow while a single cell lost
        // counts. The first report with a density has no predecessor and is skipped.
        for (std::size_t i = 0; i < p.density.size(); ++i)
            for (std::size_t j = 0; j < p.density[i].size(); ++j)
                EXPECT_GE(p.density[i][j], before.density[i][j]) << i << ' ' << j;
    }
    EXPECT_TRUE(partway);
    // The last report, after every chain's last step, holds every recorded state.
    EXPECT_FALSE(liveReports.back().density.empty());
    EXPECT_EQ(liveReports.back().density, live.posterior.density);
    EXPECT_EQ(liveReports.back().recorded, live.posterior.recorded);
    // Three chains of 4000 steps, thinned by 10, make 1200 records.
    EXPECT_EQ(live.posterior.recorded, 3 * 4000 / 10);
    std::int64_t counted = 0;
    for (const auto& row : live.posterior.density)
        for (const std::int64_t c : row) counted += c;
    // A record adds at most one count in each time bin, so 1200 records over 20 bins could give
    // 24000 at most. The total stays below that because temperatures above 120 fall in no cell.
    EXPECT_LT(counted, live.posterior.recorded * s.timeBins);  // some cells out of range
}

TEST(McmcRunTest, SettingsOutOfRangeAreRefused) {
    KavraDocument doc;
    SetBoxes(doc, {Box(0, 0, 10, 20), Box(50, 100, 60, 120)});
    struct Case {
        const char* name;
        std::function<void(McmcSettings&)> change;
    };
    // Each case changes the default settings in one respect, so a refusal can be traced to that
    // change.
    const Case cases[] = {
        {"no chains", [](McmcSettings& s) { s.chains = 0; }},
        {"no steps", [](McmcSettings& s) { s.steps = 0; }},
        {"thin beyond steps", [](McmcSettings& s) { s.thin = static_cast<std::int32_t>(s.steps) + 1; }},
        {"too many records",
         [](McmcSettings& s) {
             // The two numbers make 10^11 steps together, so it is the total to be stored that is
             // refused.
             s.chains = 1000;
             s.steps = 100000000;
         }},
        {"node range reversed", [](McmcSettings& s) { s.minNodes = 5, s.maxNodes = 2; }},
        {"empty temperature range", [](McmcSettings& s) { s.tempLow = s.tempHigh = 50; }},
        {"negative model error", [](McmcSettings& s) { s.modelError = -0.1; }},
        {"no bins", [](McmcSettings& s) { s.timeBins = 0; }},
    };
    for (const Case& c : cases) {
        McmcSettings s;
        c.change(s);
        EXPECT_NE(McmcRunEngine::CheckRunnable(doc, s), "") << c.name;
    }
    // An empty text means that the run may start. The untouched defaults pass with the same
    // document, which shows that the refusals above come from the changes.
    EXPECT_EQ(McmcRunEngine::CheckRunnable(doc, McmcSettings{}), "");
    // A document without constraint boxes is refused even with settings that pass above.
    KavraDocument alone;
    EXPECT_NE(McmcRunEngine::CheckRunnable(alone, McmcSettings{}), "");
}

TEST(McmcRunTest, StopEndsEveryChainEarly) {
    KavraDocument doc;
    SetBoxes(doc, {Box(0, 0, 10, 20), Box(50, 100, 60, 120)});
    McmcSettings s;
    s.burnIn = 1000000;
    s.steps = 1000000;
    McmcRunOptions o;
    o.workers = 2;
    // The callback has to be in the options before the engine exists, so it captures this pointer
    // by reference. The pointer is set before Run, the first point at which reports are expected.
    McmcRunEngine* engine = nullptr;
    o.onProgress = [&](const McmcProgress& p) {
        // Later reports may ask for a stop again, so a repeated request must do no harm.
        if (p.stepsDone > 5000) engine->RequestStop();
    };
    McmcRunEngine e(doc, s, o);
    engine = &e;
    const McmcOutcome out = e.Run();
    EXPECT_EQ(out.status, 2);
    // Chains go on for a while between the report and the stop. The limit leaves room for that and
    // is still far below the 2000000 steps of a full chain.
    for (const auto& c : out.chains) EXPECT_LT(c.stepsDone, 100000);
}

TEST(McmcDiagnosticsTest, InverseNormalCdf) {
    const double cases[][2] = {{0.5, 0.0},
                               {0.975, 1.959963984540054},
                               {0.025, -1.959963984540054},
                               {1e-10, -6.361340902404056},
                               {0.8413447460685429, 1.0}};
    // The tolerance is absolute for values up to 1 and relative above that. An expected 0.0 allows
    // no relative error, while -6.36 is allowed about 6.4e-12.
    for (const auto& c : cases) EXPECT_NEAR(InverseNormalCdf(c[0]), c[1], 1e-12 * std::max(1.0, std::fabs(c[1])));
}

TEST(McmcDiagnosticsTest, RhatAndEssSeeMixingAndItsLack) {
    std::mt19937_64 g(5);
    std::normal_distribution<double> z;
    ChainDraws iid(4, std::vector<double>(1000));
    for (auto& c : iid)
        for (double& x : c) x = z(g);
    // Independent draws should give values near 1 for R-hat and near 4 * 1000 for the effective
    // size. The limits are wide because std::normal_distribution may give other numbers from the
    // same seed in another standard library.
    EXPECT_LT(SplitRankRhat(iid), 1.01);
    const double ess = BulkEss(iid);
    EXPECT_GT(ess, 3000.0);
    EXPECT_LT(ess, 5000.0);
    // One chain elsewhere.
    ChainDraws shifted = iid;
    // Shifts the last chain by two standard deviations, so that the chains no longer agree on a
    // mean.
    for (double& x : shifted[3]) x += 2.0;
    EXPECT_GT(SplitRankRhat(shifted), 1.05);
    // A trend inside each chain: split R-hat sees it, the plain one barely.
    ChainDraws drift = iid;
    // All chains get the same trend from 0 to almost 3, so their means still agree. Cut in halves,
    // the added parts average about 0.75 and 2.25, and that difference is what split R-hat sees.
    for (auto& c : drift)
        for (std::size_t i = 0; i < c.size(); ++i) c[i] += 3.0 * static_cast<double>(i) / 1000.0;
    EXPECT_GT(SplitRankRhat(drift), 1.05);
    // A strongly autocorrelated chain has far fewer effective draws.
    ChainDraws ar(4, std::vector<double>(1000));
    for (auto& c : ar) {
        double x = 0.0;
        // Each value keeps 0.95 of the one before it. The effective size then shrinks by about (1
        // - 0.95)/(1 + 0.95), which leaves roughly 100 of 4000 draws, well under the limit of 400.
        for (double& v : c) v = x = 0.95 * x + z(g);
    }
    EXPECT_LT(BulkEss(ar), 400.0);
    // Nothing varies: no value.
    EXPECT_TRUE(std::isnan(SplitRankRhat(ChainDraws(2, std::vector<double>(10, 1.0)))));
}

}  // namespace

// The document keeps one run's results: a Bayesian result replaces the Monte Carlo one and the
// other way round, goes out of date with the data it came from, and undo puts it back.
TEST(McmcResultTest, TheDocumentKeepsOneRunsResultsAndTiesThemToTheData) {
    KavraDocument doc;
    SetBoxes(doc, {Box(0, 0, 10, 20), Box(50, 100, 60, 120)});
    // The document owns the model, and the reference is kept so that the measured value can be
    // changed after the run.
    auto& ro = static_cast<zorvRoThermalModel&>(doc.AddModel(std::make_unique<zorvRoThermalModel>()));
    ro.SetMeasuredRo(0.7);
    ro.SetMeasuredRoError(0.1);
    McmcSettings s;
    s.tempLow = 0;
    s.tempHigh = 200;
    s.chains = 2;
    s.burnIn = 100;
    s.steps = 400;
    s.timeBins = 10;
    s.tempBins = 10;
    const McmcOutcome out = RunOn(doc, s, 1, 5);
    ASSERT_EQ(out.error, "");

    // BeginRun comes before the result is handed over, as for a Monte Carlo run. The sampling
    // itself was done above, outside the document.
    doc.BeginRun();
    doc.EndMcmcRun(MakeMcmcRunResult(out, 5, s));
    ASSERT_NE(doc.McmcResult(), nullptr);
    EXPECT_EQ(doc.McmcResult()->traces.size(), 2u);
    EXPECT_EQ(doc.McmcResult()->traces[1].logLikelihood, out.chains[1].logLikelihood);
    EXPECT_EQ(doc.McmcResult()->posterior.density, out.posterior.density);
    // The Bayesian result is held apart from the modeler, whose status must not claim Monte Carlo
    // results.
    EXPECT_EQ(doc.Modeler().Status(), kStatusNoResults);
    EXPECT_FALSE(doc.RunResultsOutOfDate());

    const auto kept = doc.SaveRunResults();
    ro.SetMeasuredRo(0.9);
    EXPECT_TRUE(doc.RunResultsOutOfDate());
    ro.SetMeasuredRo(0.7);
    // Putting the old value back makes the results current again, so their age is judged by
    // comparing the data and not by a flag that any change would set for good.
    EXPECT_FALSE(doc.RunResultsOutOfDate());

    doc.ClearRunResults();
    EXPECT_EQ(doc.McmcResult(), nullptr);
    // With no results there is nothing that could be out of date.
    EXPECT_FALSE(doc.RunResultsOutOfDate());
    ASSERT_TRUE(doc.RestoreRunResults(kept));
    ASSERT_NE(doc.McmcResult(), nullptr);
    EXPECT_EQ(doc.McmcResult()->posterior.mapPath, out.posterior.mapPath);

    // A Monte Carlo run replaces it.
    doc.BeginRun();
    // The old result is gone as soon as a run begins, and ending that run as terminated does not
    // bring it back.
    EXPECT_EQ(doc.McmcResult(), nullptr);
    doc.EndRun(kStatusTerminated);
    EXPECT_EQ(doc.McmcResult(), nullptr);
}

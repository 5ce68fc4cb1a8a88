// Paths scored away from the recorder (as other processes of an MPI job score them): a feeder
// claims blocks of path indices, scores them on a scoring-only engine and submits them out of
// order; the run records exactly what a run scoring every path itself records.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "document/KavraDocument.h"
#include "document/McRunEngine.h"

using namespace kavra;

namespace {

// Fits a path by its oldest temperature (10 … 30 °C onto 0 … 1); fails on paths ending hotter
// than `throwAbove`.
class OldestTemperatureModel : public zorvThermalModel {
public:
    explicit OldestTemperatureModel(double throwAbove)
        : zorvThermalModel(ModelKind::AFT, "T", "AFTModel"), throwAbove_(throwAbove) {}
    // The two stream methods leave their stream untouched and return 0, so the threshold does not
    // travel through serialization; Copy passes it on instead.
    std::int32_t SaveToStream(BinaryWriter&) const override { return 0; }
    std::int32_t LoadFromStream(BinaryReader&) override { return 0; }
    void ResetName() override {}
    double GetGOF() const override { return gof_; }
    double SensitiveAge() const override { return 50.0; }
    // Only the last point of the path matters. The threshold test comes before the assignment, so
    // a failing path never sets a new fit. An end at 20 °C gives (20 - 10) / 20 = 0.5, 5 °C is
    // clamped to 0 and 35 °C to 1.
    std::int32_t CalculateOnPath(const TTPath& path) override {
        if (path.back().temperature > throwAbove_) FatalError("Error with routine POLINT");
        gof_ = std::clamp((path.back().temperature - 10.0) / 20.0, 0.0, 1.0);
        return 1;
    }
    // Public because Copy reads it to build an equivalent model.
    double throwAbove_;

private:
    double gof_ = 0.0;
};

// Carries over the threshold only; the copy's fit starts again at 0. The reference cast throws
// std::bad_cast if given another kind of model.
std::unique_ptr<zorvThermalModel> Copy(const zorvThermalModel& m) {
    return std::make_unique<OldestTemperatureModel>(dynamic_cast<const OldestTemperatureModel&>(m).throwAbove_);
}

zorvConstraint Box(double t1, double T1, double t2, double T2, std::int32_t halvings) {
    zorvConstraint c;
    c.SetBox(t1, T1, t2, T2);
    c.segment.segmentType = SegmentParams::kMonotonicConsistent;
    c.segment.halvings = halvings;
    return c;
}

// Equal arguments give equal constraints and limits, which lets two separate documents stand for
// the same run. The ending condition decides whether `n` counts tried or good paths.
std::unique_ptr<KavraDocument> Document(std::int32_t ending, std::int32_t n, double throwAbove) {
    auto doc = std::make_unique<KavraDocument>();
    doc->AddModel(std::make_unique<OldestTemperatureModel>(throwAbove));
    zorvInverseModeler& m = doc->Modeler();
    // The oldest box spans 5 to 30 °C, so ends there cover the whole 0 to 1 range of the model,
    // and a threshold of 28 fails some paths but not others.
    m.SetConstraints({zorvInverseModeler::PresentDayConstraint(), Box(20, 60, 40, 120, 2), Box(80, 5, 100, 30, 3)});
    m.endingCondition = ending;
    m.numPaths = n;
    return doc;
}

struct Recorded {
    McRunOutcome outcome;
    std::vector<McPathResult> paths;
};

// `elsewhere` > 0: the recorder runs one worker of its own and a feeder claims blocks of that
// size for a scoring-only engine on another copy of the document.
Recorded RunWithFeeder(std::int32_t ending, std::int32_t n, double throwAbove, std::int64_t elsewhere,
                       std::int64_t maxTried = 0) {
    auto doc = Document(ending, n, throwAbove);
    Recorded rec;
    McRunOptions options{.workers = elsewhere > 0 ? 1 : 2, .seed = 4242, .maxPathsTried = maxTried};
    options.copyModel = Copy;
    // Results are kept in the order they are delivered, because the test compares them by
    // position.
    options.onPath = [&](const McPathResult& r) { rec.paths.push_back(r); };
    if (elsewhere == 0) {
        rec.outcome = RunInversion(*doc, options);
        return rec;
    }
    // The scoring engine gets its own document, built from the same arguments and run with the
    // same seed, 4242, so that index k means the same path on both sides.
    auto remoteDoc = Document(ending, n, throwAbove);
    McRunEngine remote(*remoteDoc, McRunOptions{.workers = 1, .seed = 4242, .copyModel = Copy});
    EXPECT_EQ(remote.SetupError(), "");
    // The engine is driven directly here, so the run is opened and closed by hand around its
    // lifetime.
    doc->BeginRun();
    {
        McRunEngine engine(*doc, options);
        // The feeder starts before Run() and may ask for blocks too early; it then gets empty ones
        // and keeps trying.
        std::thread feeder([&] {
            while (!engine.IsOver()) {
                const McPathBlock block = engine.ClaimBlock(elsewhere);
                // An empty block does not mean the run has ended, so only IsOver() leaves the
                // loop.
                if (block.count == 0) {
                    std::this_thread::yield();
                    continue;
                }
                // Last first: results arrive in any order.
                for (std::int64_t k = block.first + block.count - 1; k >= block.first; --k)
                    engine.SubmitScoredPath(k, remote.ScorePath(k, 0));
            }
        });
        rec.outcome = engine.Run();
        // The feeder uses `engine` and `remote` by reference, so it must finish before the scope
        // closes; destroying a joinable std::thread would also terminate the program.
        feeder.join();
    }
    doc->EndRun(rec.outcome.status);
    return rec;
}

TEST(RunEngineElsewhereTest, PathsScoredElsewhereAreRecordedAsTheRunsOwn) {
    struct Case {
        const char* name;
        std::int32_t ending;
        std::int32_t n;
        double throwAbove;
        std::int64_t maxTried;
    } cases[] = {
        {"paths tried", kEndPathsTried, 300, 1e9, 0},
        {"good paths: later paths are discarded", kEndGoodPaths, 20, 1e9, 0},
        {"a numerical failure ends the run at its path", kEndPathsTried, 500, 28, 0},
        {"the path limit", kEndGoodPaths, 100000, 1e9, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Recorded ref = RunWithFeeder(c.ending, c.n, c.throwAbove, 0, c.maxTried);
        // Two empty recordings would compare equal and prove nothing.
        ASSERT_FALSE(ref.paths.empty());
        // Neither 7 nor 64 divides any of the limits 300, 20, 500 and 150, so whole blocks alone
        // cannot add up to them.
        for (std::int64_t block : {1, 7, 64}) {
            SCOPED_TRACE(block);
            const Recorded r = RunWithFeeder(c.ending, c.n, c.throwAbove, block, c.maxTried);
            EXPECT_EQ(r.outcome.status, ref.outcome.status);
            EXPECT_EQ(r.outcome.error, ref.outcome.error);
            EXPECT_EQ(r.outcome.pathLimit, ref.outcome.pathLimit);
            // Fatal on mismatch, since the loop below indexes both vectors by the reference size.
            ASSERT_EQ(r.paths.size(), ref.paths.size());
            for (std::size_t k = 0; k < ref.paths.size(); ++k) {
                EXPECT_EQ(r.paths[k].index, ref.paths[k].index);
                // Compared without a tolerance: the same seed, index and model must give the
                // identical score wherever it is computed.
                EXPECT_EQ(r.paths[k].score, ref.paths[k].score);
                EXPECT_EQ(r.paths[k].pathClass, ref.paths[k].pathClass);
                EXPECT_EQ(r.paths[k].best, ref.paths[k].best);
                EXPECT_EQ(r.paths[k].path, ref.paths[k].path);
            }
        }
    }
}

TEST(RunEngineElsewhereTest, NoBlockBeforeTheRunStartsOrAfterItEnds) {
    auto doc = Document(kEndPathsTried, 30, 1e9);
    doc->BeginRun();
    McRunEngine engine(*doc, McRunOptions{.workers = 1, .seed = 1, .copyModel = Copy});
    // A block claimed before the run set its limits would lose its paths.
    EXPECT_EQ(engine.ClaimBlock(10).count, 0);
    const McRunOutcome outcome = engine.Run();
    EXPECT_EQ(outcome.status, kStatusCompleted);
    // The early claim must not have used up any index: all 30 paths are still tried.
    EXPECT_EQ(doc->Modeler().PathsTried(), 30);
    EXPECT_TRUE(engine.IsOver());
    EXPECT_EQ(engine.ClaimBlock(10).count, 0);
    doc->EndRun(outcome.status);
}

// Calls ScorePath directly, with neither BeginRun nor Run.
TEST(RunEngineElsewhereTest, ScoringOnlyReportsPathsThatCannotBeDrawnOrScored) {
    auto doc = Document(kEndPathsTried, 10, 28);
    McRunEngine scorer(*doc, McRunOptions{.workers = 2, .seed = 6, .copyModel = Copy});
    ASSERT_EQ(scorer.Workers(), 2);
    bool failed = false;
    for (std::int64_t k = 0; k < 200 && !failed; ++k) {
        // The second argument picks the worker: k = 3 is scored by worker 1 and then by worker 0,
        // hence the check for two workers above.
        const McScoredPath p = scorer.ScorePath(k, static_cast<std::size_t>(k % 2));
        // Every worker's copies score alike.
        const McScoredPath again = scorer.ScorePath(k, static_cast<std::size_t>(1 - k % 2));
        EXPECT_EQ(again.kind, p.kind);
        EXPECT_EQ(again.score, p.score);
        EXPECT_EQ(again.path, p.path);
        if (p.kind == McScoredPath::Failed) {
            EXPECT_EQ(p.error, "Run-time error: Error with routine POLINT");
            failed = true;
        }
    }
    // Without this the loop could pass without meeting a single path that ends above 28 °C.
    EXPECT_TRUE(failed);

    // Cooling by 30 °C or more at most 0.001 °C/My: no path can be drawn.
    auto impossible = Document(kEndPathsTried, 10, 1e9);
    std::vector<zorvConstraint> boxes(impossible->Modeler().Constraints().begin(),
                                      impossible->Modeler().Constraints().end());
    // The boxes lie at most 100 - 20 = 80 My apart, which at 0.001 °C/My allows a change of 0.08
    // °C, while the gap from 60 down to 30 °C needs at least 30.
    boxes[2].segment.imposeMaxRate = true;
    boxes[2].segment.maxRate = 0.001;
    impossible->Modeler().SetConstraints(boxes);
    McRunEngine none(*impossible, McRunOptions{.workers = 1, .seed = 6, .copyModel = Copy});
    EXPECT_EQ(none.ScorePath(0, 0).kind, McScoredPath::Impossible);
}

}  // namespace

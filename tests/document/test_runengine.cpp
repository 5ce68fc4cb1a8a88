/*
 * Exercises the Monte Carlo run engine, the scoring of single paths, the copying of models for
 * worker threads, and the seed and time helpers. A run draws path k from a random stream derived
 * from the run seed and k, scores it on a worker's own model copies and records the results in
 * index order, so the worker count must not change any result. Tests that drive McRunEngine
 * directly call BeginRun before Run and EndRun after it; the others go through RunInversion. Pause
 * and terminate requests come from callbacks or from a second thread, and shared counters then
 * show that every path drawn was also recorded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "core/Nrutils.h"
#include "document/DocumentFile.h"
#include "document/KavraDocument.h"
#include "document/McRunEngine.h"
#include "document/ModelKinds.h"
#include "he/Zorvhethermalmodel.h"
#include "ro/Zorvrothermalmodel.h"

using namespace kavra;

namespace {

// A model whose fit is read off the path: the oldest point's temperature across 10 … 30 °C maps
// onto 0 … 1. It sees the last 50 Ma when the second point is hotter than `ageAbove` °C, else no
// age at all; with `throwAbove` set it fails on paths ending hotter than that.
struct PathModelSettings {
    double ageAbove = 1e9;
    double throwAbove = 1e9;
    bool produces = true;                // false: like a model with invalid parameters
    double fixedGOF = -1;                // ≥ 0: this fit on every path
    std::atomic<int>* scored = nullptr;  // counts the paths scored by every copy
};

class PathModel : public zorvThermalModel {
public:
    using Settings = PathModelSettings;
    explicit PathModel(Settings s = {}) : zorvThermalModel(ModelKind::AFT, "Path", "AFTModel"), s_(s) {}
    std::int32_t SaveToStream(BinaryWriter&) const override { return 0; }
    std::int32_t LoadFromStream(BinaryReader&) override { return 0; }
    void ResetName() override {}
    double GetGOF() const override { return gof_; }
    double SensitiveAge() const override { return age_; }
    std::int32_t CalculateOnPath(const TTPath& path) override {
        // Both counters go up before any early return or failure, so they count attempts and not
        // results.
        ++calls;
        if (s_.scored) ++*s_.scored;
        // Returns before touching the fit or the age, so values from an earlier path stay in
        // place. A caller has to go by the returned 0 and not by GetGOF().
        if (!s_.produces) return 0;
        if (path.back().temperature > s_.throwAbove) FatalError("Error with routine POLINT");
        // An oldest point at 20 °C gives (20 − 10) / 20 = 0.5; at 10 °C or below the fit is 0, at
        // 30 °C or above it is 1.
        gof_ = s_.fixedGOF >= 0 ? s_.fixedGOF : std::clamp((path.back().temperature - 10.0) / 20.0, 0.0, 1.0);
        // The size check protects path[1] on a path of one point. With the default limit of 1e9
        // the age is 0 on any realistic path.
        age_ = path.size() > 1 && path[1].temperature > s_.ageAbove ? 50.0 : 0.0;
        return 1;
    }
    Settings Get() const { return s_; }
    void SetStaleGOF(double g) { gof_ = g; }
    int calls = 0;

private:
    Settings s_;
    double gof_ = 0.0;
    double age_ = 0.0;
};

// CopyModel has no entry for PathModel, so that type is rebuilt from its settings and the others
// take the normal route. A class derived from PathModel comes back as a plain PathModel, without
// its overrides.
std::unique_ptr<zorvThermalModel> CopyForWorker(const zorvThermalModel& m) {
    if (const auto* p = dynamic_cast<const PathModel*>(&m)) return std::make_unique<PathModel>(p->Get());
    return CopyModel(m);
}

// The arguments run as time, temperature, time, temperature, so Box(20, 60, 40, 120, 2) spans 20
// to 40 Ma and 60 to 120 °C.
zorvConstraint Box(double t1, double T1, double t2, double T2, std::int32_t halvings) {
    zorvConstraint c;
    c.SetBox(t1, T1, t2, T2);
    c.segment.segmentType = SegmentParams::kMonotonicConsistent;
    c.segment.halvings = halvings;
    return c;
}

void SetUpRun(KavraDocument& doc, std::int32_t ending, std::int32_t n) {
    zorvInverseModeler& m = doc.Modeler();
    // The oldest box reaches from 5 to 30 °C and so covers the whole 10 to 30 °C scale of
    // PathModel. That is what gives runs a mix of good, acceptable and discarded paths.
    m.SetConstraints({zorvInverseModeler::PresentDayConstraint(), Box(20, 60, 40, 120, 2), Box(80, 5, 100, 30, 3)});
    m.endingCondition = ending;
    m.numPaths = n;
}

struct RunRecord {
    McRunOutcome outcome;
    std::vector<McPathResult> paths;
    std::vector<McProgress> progress;
};

// Runs the inversion and keeps every callback's data for later comparison. It replaces any
// copyModel, onPath and onProgress the caller has set. The callbacks append to plain vectors
// without a lock, which relies on the engine not calling them at the same time.
RunRecord RunRecorded(KavraDocument& doc, McRunOptions options) {
    RunRecord rec;
    options.copyModel = CopyForWorker;
    options.onPath = [&](const McPathResult& r) { rec.paths.push_back(r); };
    options.onProgress = [&](const McProgress& p) { rec.progress.push_back(p); };
    rec.outcome = RunInversion(doc, options);
    return rec;
}

// A document with a path-scored model and a passive Ro model that is left out on some paths.
std::unique_ptr<KavraDocument> MixedDocument(std::int32_t ending, std::int32_t n, std::atomic<int>* scored = nullptr) {
    auto doc = std::make_unique<KavraDocument>();
    // The active model reports an age only when the second point is hotter than 70 °C. On the
    // other paths the passive Ro model is left out, so one run exercises both branches of the
    // scoring.
    doc->AddModel(std::make_unique<PathModel>(PathModel::Settings{.ageAbove = 70, .scored = scored}));
    auto ro = std::make_unique<zorvRoThermalModel>();
    ro->SetMeasuredRo(0.35);
    ro->SetMeasuredRoError(0.05);
    doc->AddModel(std::move(ro));
    SetUpRun(*doc, ending, n);
    return doc;
}

// The example documents' models with their measured data: AFT with two modelled Dpar
// populations, He, and %Ro made passive.
std::unique_ptr<KavraDocument> MeasuredDocument(std::int32_t ending, std::int32_t n) {
    const std::filesystem::path examples = std::filesystem::path(KAVRA_SOURCE_DIR) / "examples";
    auto doc = std::make_unique<KavraDocument>();
    KavraDocument heRo;
    EXPECT_TRUE(LoadDocumentFile(examples / "apatite-sample.kvr", *doc).complete);
    EXPECT_TRUE(LoadDocumentFile(examples / "he-ro-sample.kvr", heRo).complete);
    for (std::size_t i = 0; i < heRo.ModelCount(); ++i) {
        // `heRo` owns its models and is destroyed on return, so the new document needs copies.
        auto copy = CopyModel(heRo.Model(i));
        if (copy->Kind() == ModelKind::Ro) copy->SetPassive(true);
        doc->AddModel(std::move(copy), true);
    }
    SetUpRun(*doc, ending, n);
    return doc;
}

TEST(RunEngineTest, ResultsAreTheSameForEveryWorkerCount) {
    std::vector<RunRecord> runs;
    std::vector<std::unique_ptr<KavraDocument>> docs;
    for (int workers : {1, 2, 3}) {
        docs.push_back(MixedDocument(kEndPathsTried, 300));
        // The same seed for every worker count: a difference between the runs can then only come
        // from how the work was shared out.
        runs.push_back(RunRecorded(*docs.back(), {.workers = workers, .seed = 12345}));
    }
    const zorvInverseModeler& ref = docs[0]->Modeler();
    ASSERT_EQ(runs[0].outcome.status, kStatusCompleted);
    ASSERT_EQ(ref.PathsTried(), 300);
    // Without enough stored paths in both classes, the comparisons below could pass on nearly
    // empty lists.
    EXPECT_GT(ref.GoodPaths().size(), 10u);
    EXPECT_GT(ref.AcceptablePaths().size(), 10u);
    for (std::size_t r = 1; r < runs.size(); ++r) {
        const zorvInverseModeler& m = docs[r]->Modeler();
        EXPECT_EQ(runs[r].outcome.status, kStatusCompleted);
        EXPECT_EQ(m.PathsTried(), ref.PathsTried());
        EXPECT_EQ(m.GoodPaths(), ref.GoodPaths());
        EXPECT_EQ(m.AcceptablePaths(), ref.AcceptablePaths());
        EXPECT_EQ(m.BestPath(), ref.BestPath());
        EXPECT_EQ(m.BestScore(), ref.BestScore());
        ASSERT_EQ(runs[r].paths.size(), runs[0].paths.size());
        for (std::size_t k = 0; k < runs[0].paths.size(); ++k) {
            // Callbacks arrive in index order even when a later path was scored first by another
            // worker.
            EXPECT_EQ(runs[r].paths[k].index, static_cast<std::int32_t>(k));
            EXPECT_EQ(runs[r].paths[k].score, runs[0].paths[k].score);
            EXPECT_EQ(runs[r].paths[k].path, runs[0].paths[k].path);
        }
        EXPECT_EQ(docs[r]->Envelopes().acceptable, docs[0]->Envelopes().acceptable);
        EXPECT_EQ(docs[r]->Envelopes().good, docs[0]->Envelopes().good);
    }
    // Another run seed, other paths.
    auto other = MixedDocument(kEndPathsTried, 300);
    // Changing the seed by one must already change the best path; otherwise the equalities above
    // might hold for any seed.
    RunRecorded(*other, {.workers = 1, .seed = 12346});
    EXPECT_NE(other->Modeler().BestPath(), ref.BestPath());
}

TEST(RunEngineTest, MeasuredModelsGiveTheSameRunForEveryWorkerCount) {
    std::vector<std::unique_ptr<KavraDocument>> docs;
    std::vector<RunRecord> runs;
    for (int workers : {1, 2, 3}) {
        docs.push_back(MeasuredDocument(kEndPathsTried, 40));
        ASSERT_EQ(docs.back()->ModelCount(), 3u);
        runs.push_back(RunRecorded(*docs.back(), {.workers = workers, .seed = 777}));
        ASSERT_EQ(runs.back().outcome.status, kStatusCompleted) << runs.back().outcome.error;
    }
    // The fits vary from path to path: the comparison can tell a copy that scores differently.
    std::set<float> scores;
    for (const McPathResult& p : runs[0].paths) scores.insert(p.score);
    // Sixteen or more equal scores would still pass here as long as more than five distinct values
    // occur among the 40 paths; a run of identical fits would not.
    EXPECT_GT(scores.size(), 5u);
    for (std::size_t r = 1; r < runs.size(); ++r) {
        ASSERT_EQ(runs[r].paths.size(), runs[0].paths.size());
        for (std::size_t k = 0; k < runs[0].paths.size(); ++k) {
            EXPECT_EQ(runs[r].paths[k].score, runs[0].paths[k].score) << "path " << k;
            EXPECT_EQ(runs[r].paths[k].path, runs[0].paths[k].path);
        }
        const zorvInverseModeler& m = docs[r]->Modeler();
        EXPECT_EQ(m.GoodPaths(), docs[0]->Modeler().GoodPaths());
        EXPECT_EQ(m.AcceptablePaths(), docs[0]->Modeler().AcceptablePaths());
        EXPECT_EQ(m.BestPath(), docs[0]->Modeler().BestPath());
        // The models are recalculated on the best path afterwards: the same results.
        for (std::size_t i = 0; i < docs[0]->ModelCount(); ++i)
            EXPECT_EQ(docs[r]->Model(i).GetGOF(), docs[0]->Model(i).GetGOF()) << i;
    }
}

// Giving up the paths whose cheap models already make them discarded changes no result: the
// classes, best paths, envelopes and the models shown afterwards are those of the full scoring,
// and a discarded path's score is shown as an upper bound only.
TEST(RunEngineTest, ShortcutsChangeNoResult) {
    auto full = MeasuredDocument(kEndPathsTried, 80);
    // The reference run scores every model on every path, with one worker and no shortcuts.
    const RunRecord ref = RunRecorded(*full, {.workers = 1, .seed = 4242, .shortcuts = false});
    ASSERT_EQ(ref.outcome.status, kStatusCompleted) << ref.outcome.error;
    ASSERT_EQ(ref.paths.size(), 80u);
    for (const int workers : {1, 2}) {
        SCOPED_TRACE(workers);
        auto doc = MeasuredDocument(kEndPathsTried, 80);
        const RunRecord rec = RunRecorded(*doc, {.workers = workers, .seed = 4242});
        ASSERT_EQ(rec.outcome.status, kStatusCompleted) << rec.outcome.error;
        ASSERT_EQ(rec.paths.size(), ref.paths.size());
        int bounds = 0;
        for (std::size_t k = 0; k < ref.paths.size(); ++k) {
            const McPathResult& a = ref.paths[k];
            const McPathResult& b = rec.paths[k];
            EXPECT_FALSE(a.scoreIsBound);
            EXPECT_EQ(b.path, a.path) << "path " << k;
            EXPECT_EQ(b.pathClass, a.pathClass) << "path " << k;
            EXPECT_EQ(b.best, a.best) << "path " << k;
            if (b.scoreIsBound) {
                ++bounds;
                EXPECT_EQ(b.pathClass, PathClass::Discarded);
                EXPECT_LT(b.score, kAcceptableScore);
                // A path's score is the lowest fit among its models, so leaving out the costly one
                // can only make the number too high, never too low.
                EXPECT_GE(b.score, a.score) << "path " << k;
            } else {
                EXPECT_EQ(b.score, a.score) << "path " << k;
            }
        }
        // At least one path must have been given up, or the test would only have compared two full
        // scorings.
        EXPECT_GT(bounds, 0);
        const zorvInverseModeler& m = doc->Modeler();
        EXPECT_EQ(m.PathsTried(), full->Modeler().PathsTried());
        EXPECT_EQ(m.GoodPaths(), full->Modeler().GoodPaths());
        EXPECT_EQ(m.AcceptablePaths(), full->Modeler().AcceptablePaths());
        EXPECT_EQ(m.BestPath(), full->Modeler().BestPath());
        EXPECT_EQ(m.BestScore(), full->Modeler().BestScore());
        EXPECT_EQ(doc->Envelopes().acceptable, full->Envelopes().acceptable);
        EXPECT_EQ(doc->Envelopes().good, full->Envelopes().good);
        for (std::size_t i = 0; i < doc->ModelCount(); ++i)
            EXPECT_EQ(doc->Model(i).GetGOF(), full->Model(i).GetGOF()) << i;
    }
}

// A path is given up after its cheap models only when it can be neither acceptable nor above the
// best score already recorded; the costly model is then left as it was.
TEST(PathScoringTest, APathIsGivenUpOnlyBelowTheAcceptableScoreAndTheBest) {
    struct Case {
        double cheapGof;
        double best;
        bool givenUp;
    };
    const Case cases[] = {
        {0.04, 0.04, true},          // not above the best
        {0.04, 0.2, true},           //
        {0.04, 0.03, false},         // could become the best
        {0.05, 0.2, false},          // acceptable as a float
        {0.0499999999, 0.2, false},  // rounds to the acceptable score
        {0.0, 0.0, true},            // fits nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cheapGof);
        std::atomic<int> costlyCalls{0};
        ModelList models;
        models.push_back(std::make_unique<PathModel>(PathModel::Settings{.fixedGOF = c.cheapGof}));
        // Inherits the constructors and changes only the cost flag, so that the scorer has a
        // reason to put this model after the cheap one.
        struct Costly : PathModel {
            using PathModel::PathModel;
            bool CostlyToCalculate() const override { return true; }
        };
        // Only the costly model carries the counter, so its value says directly whether that model
        // was calculated.
        models.push_back(std::make_unique<Costly>(PathModel::Settings{.fixedGOF = 0.01, .scored = &costlyCalls}));
        PathScorer scorer(std::move(models));
        const PathScore s = scorer.Score({{0, 20}, {100, 120}}, c.best);
        EXPECT_EQ(s.bound, c.givenUp);
        EXPECT_EQ(costlyCalls.load(), c.givenUp ? 0 : 1);
        EXPECT_EQ(s.cheap, c.cheapGof);
        // With cheap 0.04 and best 0.03 the costly model runs and the score is min(0.04, 0.01) =
        // 0.01. Given up against a best of 0.2, the score stays at the cheap 0.04.
        EXPECT_EQ(s.score, c.givenUp ? c.cheapGof : std::min(c.cheapGof, 0.01));
    }
}

TEST(RunEngineTest, PathKComesFromItsOwnStreamAndIsScoredAlone) {
    auto doc = MixedDocument(kEndPathsTried, 40);
    const RunRecord rec = RunRecorded(*doc, {.workers = 2, .seed = 99});
    ASSERT_EQ(rec.paths.size(), 40u);
    // Each path again, in reverse order, on fresh copies: nothing carries over between paths.
    auto fresh = MixedDocument(kEndPathsTried, 40);
    ModelList copies;
    // Workers score on copies, so the comparison uses copies as well and leaves the document's own
    // models out of it.
    for (std::size_t i = 0; i < fresh->ModelCount(); ++i) copies.push_back(CopyForWorker(fresh->Model(i)));
    PathScorer scorer(std::move(copies));
    // GenerateRandomPath is called here without the engine around it, so the test brings the
    // constraints' directions up to date itself.
    fresh->Modeler().UpdateDirections();
    for (int k = 39; k >= 0; --k) {
        UniformGenerator g;
        // The generator is created anew for each k and seeded from the run seed and k alone. Path
        // 39 can therefore be drawn first and still match the one from the run.
        DeviateSource rng(g, PathStreamSeed(99, k));
        TTPath path;
        ASSERT_TRUE(GenerateRandomPath(fresh->Modeler().Constraints(), 0, rng, path));
        EXPECT_EQ(path, rec.paths[static_cast<std::size_t>(k)].path) << k;
        EXPECT_EQ(static_cast<float>(scorer.Score(path)), rec.paths[static_cast<std::size_t>(k)].score) << k;
    }
}

TEST(RunEngineTest, WithoutModelsEveryPathIsGoodAndTheFirstIsBest) {
    KavraDocument doc;
    SetUpRun(doc, kEndPathsTried, 10);
    const RunRecord rec = RunRecorded(doc, {.seed = 1});
    EXPECT_EQ(rec.outcome.status, kStatusCompleted);
    EXPECT_EQ(doc.Modeler().Status(), kStatusCompleted);
    EXPECT_EQ(doc.Modeler().PathsTried(), 10);
    EXPECT_EQ(doc.Modeler().GoodPaths().size(), 10u);
    // With no model to lower it, every score is 1.0. A later equal score does not displace the
    // best, so the first path keeps that place.
    EXPECT_EQ(doc.Modeler().BestScore(), 1.0);
    EXPECT_EQ(doc.Modeler().BestPath(), rec.paths.front().path);
    // Ten paths reach the reporting interval and the end of the run together, and this must give
    // one report, not two.
    ASSERT_EQ(rec.progress.size(), 1u);
    EXPECT_EQ(rec.progress[0].pathsTried, 10);
    EXPECT_EQ(rec.progress[0].good, 10);
    EXPECT_EQ(rec.progress[0].acceptable, 0);
    EXPECT_EQ(rec.progress[0].progress, 1.0f);
    EXPECT_EQ(rec.progress[0].remainingTime, "0:00:00");
    EXPECT_FALSE(doc.IsRunning());
}

TEST(RunEngineTest, GoodAndAcceptableEndings) {
    for (int workers : {1, 2}) {
        auto doc = MixedDocument(kEndGoodPaths, 10);
        RunRecord rec = RunRecorded(*doc, {.workers = workers, .seed = 5});
        EXPECT_EQ(rec.outcome.status, kStatusCompleted);
        EXPECT_EQ(doc->Modeler().GoodPaths().size(), 10u);
        // The run stops at the path that completes the count. Paths that other workers have scored
        // beyond it are not recorded, so the last one recorded is itself good.
        EXPECT_EQ(rec.paths.back().pathClass, PathClass::Good) << "stops at the tenth good path";
        EXPECT_GT(doc->Modeler().PathsTried(), 10);

        doc = MixedDocument(kEndAcceptablePaths, 10);
        rec = RunRecorded(*doc, {.workers = workers, .seed = 5});
        EXPECT_EQ(doc->Modeler().AcceptablePaths().size(), 10u);
        EXPECT_EQ(rec.paths.back().pathClass, PathClass::Acceptable);
        EXPECT_GT(doc->Modeler().GoodPaths().size(), 0u) << "good paths do not count";
    }
}

TEST(RunEngineTest, ProgressEveryTenthPathAndALimitForEndlessRuns) {
    KavraDocument doc;
    // A fit of 0.2 is acceptable but not good, so an ending that waits for good paths is never
    // reached and only the path limit stops the run.
    doc.AddModel(std::make_unique<PathModel>(PathModel::Settings{.fixedGOF = 0.2}));
    SetUpRun(doc, kEndGoodPaths, 5);
    const RunRecord rec = RunRecorded(doc, {.seed = 3, .maxPathsTried = 35});
    EXPECT_EQ(rec.outcome.status, kStatusTerminated);
    EXPECT_TRUE(rec.outcome.pathLimit);
    EXPECT_EQ(doc.Modeler().PathsTried(), 35);
    // Reports come at 10, 20 and 30 paths; stopping at 35 adds none. No good path means no
    // progress towards the goal, so there is no basis for a time estimate.
    ASSERT_EQ(rec.progress.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rec.progress[i].pathsTried, 10 * static_cast<int>(i + 1));
        EXPECT_EQ(rec.progress[i].acceptable, 10 * static_cast<int>(i + 1));
        EXPECT_EQ(rec.progress[i].good, 0);
        EXPECT_EQ(rec.progress[i].remainingTime, "?:??:??");
    }
}

TEST(RunEngineTest, TerminateFinishesThePathsBeingScored) {
    for (int workers : {1, 2, 3}) {
        std::atomic<int> scored{0};
        auto doc = MixedDocument(kEndPathsTried, 1000, &scored);
        doc->BeginRun();
        McRunOptions options{.workers = workers, .seed = 8};
        options.copyModel = CopyForWorker;
        // The callbacks need the engine, but the engine is built from the options that hold them.
        // They capture this pointer by reference, and it is filled in after construction and
        // before Run().
        McRunEngine* engine = nullptr;
        std::int32_t last = -1;
        options.onPath = [&](const McPathResult& r) {
            EXPECT_EQ(r.index, last + 1);
            last = r.index;
            // Index 24 is the 25th path, hence the lower bound of 25 recorded paths below.
            if (r.index == 24) engine->RequestTerminate();
        };
        McRunEngine e(*doc, options);
        engine = &e;
        // Only calculations between this reading and the one straight after Run() belong to the
        // run. EndRun recalculates the models on the best path, so reading the counter after it
        // would count too many.
        const int before = scored.load();
        const McRunOutcome o = e.Run();
        const int inRun = scored.load() - before;
        doc->EndRun(o.status);
        EXPECT_EQ(o.status, kStatusTerminated);
        EXPECT_EQ(doc->Modeler().Status(), kStatusTerminated);
        // Every path a worker had drawn is finished and recorded, then the run stops.
        EXPECT_GE(doc->Modeler().PathsTried(), 25);
        // PathModel is calculated once per path, so its count equals the number of paths drawn.
        // Equality means that no drawn path was lost and none was recorded twice.
        EXPECT_EQ(doc->Modeler().PathsTried(), inRun) << workers << " workers";
        EXPECT_EQ(last + 1, inRun);
    }
}

TEST(RunEngineTest, TerminateInTheMiddleOfScoringRecordsThatPath) {
    // One worker terminated from inside the scoring of path 7: path 7 is recorded, no other.
    auto doc = std::make_unique<KavraDocument>();
    doc->AddModel(std::make_unique<PathModel>());
    SetUpRun(*doc, kEndPathsTried, 1000);
    doc->BeginRun();
    McRunEngine* engine = nullptr;
    // A plain int is enough: a single worker does all the counting, and the value is read after
    // Run() has returned.
    int calls = 0;
    McRunOptions options{.workers = 1, .seed = 3};
    options.copyModel = [&](const zorvThermalModel&) -> std::unique_ptr<zorvThermalModel> {
        struct Terminating : PathModel {
            McRunEngine** engine;
            int* calls;
            // Takes the address of the pointer, not its value, because a copy may be made before
            // the pointer has been filled in.
            Terminating(McRunEngine** e, int* c) : engine(e), calls(c) {}
            std::int32_t CalculateOnPath(const TTPath& path) override {
                // The eighth calculation belongs to path index 7. The request arrives while that
                // path is still being scored, and the calculation then goes on as usual.
                if (++*calls == 8) (*engine)->RequestTerminate();
                return PathModel::CalculateOnPath(path);
            }
        };
        return std::make_unique<Terminating>(&engine, &calls);
    };
    McRunEngine e(*doc, options);
    engine = &e;
    const McRunOutcome o = e.Run();
    doc->EndRun(o.status);
    EXPECT_EQ(o.status, kStatusTerminated);
    EXPECT_EQ(calls, 8);
    EXPECT_EQ(doc->Modeler().PathsTried(), 8);
}

TEST(RunEngineTest, PauseHoldsTheWorkersUntilResumed) {
    auto doc = MixedDocument(kEndPathsTried, 50);
    doc->BeginRun();
    McRunOptions options{.workers = 2, .seed = 4};
    options.copyModel = CopyForWorker;
    // Atomic because the callback changes it during the run while the test thread polls it.
    std::atomic<int> recorded{0};
    McRunEngine* engine = nullptr;
    options.onPath = [&](const McPathResult&) { ++recorded; };
    options.onProgress = [&](const McProgress& p) {
        if (p.pathsTried == 10) engine->Pause();
    };
    McRunEngine e(*doc, options);
    engine = &e;
    McRunOutcome outcome;
    // Run() blocks until the run ends, so it needs a thread of its own for this one to watch the
    // pause and lift it.
    std::thread runner([&] { outcome = e.Run(); });
    while (recorded.load() < 10) std::this_thread::yield();
    // Gives the other worker time to finish the path it had already drawn, so the count read next
    // is the settled one.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(e.IsPaused());
    // The paths drawn before the pause are recorded; then nothing moves.
    const int settled = recorded.load();
    EXPECT_GE(settled, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // An unchanged count after another 100 ms shows that the workers are held and not merely slow.
    EXPECT_EQ(recorded.load(), settled);
    e.Resume();
    // `outcome` is written by the runner thread and may be read only after the join.
    runner.join();
    doc->EndRun(outcome.status);
    EXPECT_EQ(outcome.status, kStatusCompleted);
    // The pause costs no path: all 50 are recorded once the run resumes.
    EXPECT_EQ(recorded.load(), 50);
}

TEST(RunEngineTest, TerminatingAPausedRunReleasesIt) {
    for (int workers : {1, 2, 3}) {
        std::atomic<int> scored{0};
        auto doc = MixedDocument(kEndPathsTried, 1000, &scored);
        doc->BeginRun();
        McRunOptions options{.workers = workers, .seed = 4};
        options.copyModel = CopyForWorker;
        std::atomic<bool> paused{false};
        McRunEngine* engine = nullptr;
        options.onProgress = [&](const McProgress& p) {
            if (p.pathsTried == 20) {
                engine->Pause();
                // Set after Pause(), so when the waiting thread sees the flag the pause request is
                // already in place.
                paused = true;
            }
        };
        McRunEngine e(*doc, options);
        engine = &e;
        McRunOutcome outcome;
        const int before = scored.load();
        std::thread runner([&] { outcome = e.Run(); });
        while (!paused.load()) std::this_thread::yield();
        // Let the other workers finish their paths while the run is held.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Sent without a Resume(): the termination alone has to wake the held workers, or the join
        // below would never return.
        e.RequestTerminate();
        runner.join();
        const int inRun = scored.load() - before;
        doc->EndRun(outcome.status);
        EXPECT_EQ(outcome.status, kStatusTerminated);
        // The path recorded at the pause and those finished during it are all kept.
        EXPECT_GE(doc->Modeler().PathsTried(), 20);
        EXPECT_EQ(doc->Modeler().PathsTried(), inRun) << workers << " workers";
    }
}

// What a paused run last reported is what a termination then keeps: the paths drawn before the
// pause are recorded while it settles, and nothing is tried after it.
TEST(RunEngineTest, TerminatingFromAPauseTriesNoMorePathsThanThePauseShowed) {
    for (int workers : {1, 2, 3}) {
        auto doc = MixedDocument(kEndPathsTried, 1000);
        doc->BeginRun();
        McRunOptions options{.workers = workers, .seed = 4};
        options.copyModel = CopyForWorker;
        std::atomic<bool> paused{false};
        std::atomic<int> shown{0};
        McRunEngine* engine = nullptr;
        options.onProgress = [&](const McProgress& p) {
            // Updated on every report, including those made while the pause settles, so it holds
            // what a user would last have been shown.
            shown = p.pathsTried;
            // The exchange lets the pause be requested once only, even if a count of 20 is
            // reported again.
            if (p.pathsTried == 20 && !paused.exchange(true)) engine->Pause();
        };
        McRunEngine e(*doc, options);
        engine = &e;
        McRunOutcome outcome;
        std::thread runner([&] { outcome = e.Run(); });
        while (!paused.load()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int atPause = shown.load();
        e.RequestTerminate();
        runner.join();
        doc->EndRun(outcome.status);
        EXPECT_EQ(outcome.status, kStatusTerminated);
        EXPECT_GE(atPause, 20);
        // If another worker's path brings the total from 20 to 21 during the pause, this holds
        // only when a report with 21 was made, although 21 is not a multiple of ten.
        EXPECT_EQ(doc->Modeler().PathsTried(), atPause) << workers << " workers";
    }
}

TEST(RunEngineTest, PausesResumesAndTerminationsAtRandomMoments) {
    // Under ThreadSanitizer this is the run engine's race test; everywhere it checks that every
    // path drawn is recorded once, in order, whatever the moments of the requests.
    std::mt19937 rng(99);
    for (int round = 0; round < 12; ++round) {
        // Cycles through 2, 3 and 4 workers, four rounds of each.
        const int workers = 2 + round % 3;
        std::atomic<int> scored{0};
        // The path count is far beyond what the short waits allow. A run that finished by itself
        // would report completion and fail the status check.
        auto doc = MixedDocument(kEndPathsTried, 100000, &scored);
        doc->BeginRun();
        McRunOptions options{.workers = workers, .seed = static_cast<std::uint64_t>(50 + round)};
        options.copyModel = CopyForWorker;
        // Neither `last` nor `ordered` is atomic; the test thread reads them only after the join.
        std::int32_t last = -1;
        bool ordered = true;
        options.onPath = [&](const McPathResult& r) {
            ordered = ordered && r.index == last + 1;
            last = r.index;
        };
        McRunEngine e(*doc, options);
        McRunOutcome outcome;
        const int before = scored.load();
        std::thread runner([&] { outcome = e.Run(); });
        // Waits for up to 2999 microseconds. The generator is used by the test thread alone, so it
        // needs no lock.
        auto wait = [&] { std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000)); };
        for (int k = 0, n = static_cast<int>(rng() % 4); k < n; ++k) {
            wait();
            e.Pause();
            wait();
            e.Resume();
        }
        wait();
        // In about half of the rounds the termination meets a run that has just been paused, in
        // the others one that is moving.
        if (rng() % 2) e.Pause();
        e.RequestTerminate();
        runner.join();
        const int inRun = scored.load() - before;
        doc->EndRun(outcome.status);
        EXPECT_EQ(outcome.status, kStatusTerminated);
        EXPECT_TRUE(ordered);
        EXPECT_EQ(doc->Modeler().PathsTried(), inRun) << "round " << round;
        EXPECT_EQ(last + 1, inRun);
    }
}

TEST(RunEngineTest, ConstraintsThatAllowNoPath) {
    KavraDocument doc;
    zorvConstraint c = Box(9, 120, 10, 125, 2);
    c.segment.imposeMaxRate = 1;
    // At a rate limit of 1.0, the 10 Ma up to the box allow a change of about 10 °C, while the box
    // starts at 120 °C. No path from the present-day box can get there.
    c.segment.maxRate = 1.0;
    doc.Modeler().SetConstraints({zorvInverseModeler::PresentDayConstraint(), c});
    doc.Modeler().numPaths = 10;
    const RunRecord rec = RunRecorded(doc, {.workers = 2, .seed = 1});
    EXPECT_TRUE(rec.outcome.impossible);
    EXPECT_EQ(rec.outcome.status, kStatusTerminated);
    EXPECT_EQ(doc.Modeler().Status(), kStatusTerminated);
    EXPECT_EQ(doc.Modeler().PathsTried(), 0);
    EXPECT_STREQ(kImpossiblePathMessage, "Your constraints make it impossible to generate random path.");
}

TEST(RunEngineTest, ANumericalFailureEndsTheRunAtThatPath) {
    std::vector<std::int32_t> tried;
    for (int workers : {1, 2}) {
        KavraDocument doc;
        // The oldest box reaches 30 °C, so some paths end above 28 °C and make the model fail, but
        // usually not the first one.
        doc.AddModel(std::make_unique<PathModel>(PathModel::Settings{.throwAbove = 28}));
        SetUpRun(doc, kEndPathsTried, 500);
        const RunRecord rec = RunRecorded(doc, {.workers = workers, .seed = 6});
        EXPECT_EQ(rec.outcome.status, kStatusTerminated);
        EXPECT_EQ(rec.outcome.error, "Run-time error: Error with routine POLINT");
        tried.push_back(doc.Modeler().PathsTried());
        // The failing path itself is not recorded, so every path that was recorded ends at 28 °C
        // or below.
        for (const auto& p : rec.paths) EXPECT_LE(p.path.back().temperature, 28);
    }
    EXPECT_GT(tried[0], 0);
    EXPECT_LT(tried[0], 500);
    // With two workers, a path after the failing one may already have been scored. Equal counts
    // show that such paths are dropped and the run ends at the same index.
    EXPECT_EQ(tried[0], tried[1]);
}

TEST(RunEngineTest, EndRunShowsTheBestFit) {
    KavraDocument doc;
    auto& ro = static_cast<zorvRoThermalModel&>(doc.AddModel(std::make_unique<zorvRoThermalModel>()));
    ro.SetPassive(false);
    ro.SetMeasuredRo(0.4);
    ro.SetMeasuredRoError(0.05);
    SetUpRun(doc, kEndPathsTried, 60);
    // Not watching the paths is what makes BeginRun silence the model's refreshes; EndRun has to
    // lift that again.
    doc.Display().watchPaths = false;
    doc.BeginRun();
    EXPECT_TRUE(doc.IsRunning());
    EXPECT_TRUE(ro.NoRefresh());
    McRunEngine engine(doc, {.workers = 2, .seed = 10});  // the Ro model copies itself by its record
    const McRunOutcome o = engine.Run();
    doc.EndRun(o.status);
    EXPECT_FALSE(doc.IsRunning());
    EXPECT_FALSE(ro.NoRefresh());
    EXPECT_EQ(doc.Modeler().Status(), kStatusCompleted);
    EXPECT_GT(doc.Modeler().BestScore(), 0.0);
    // EndRun recalculates the document's own model on the best path. The comparison is made in
    // float, the precision in which scores are recorded.
    EXPECT_EQ(static_cast<float>(ro.GetGOF()), static_cast<float>(doc.Modeler().BestScore()));
    const PathEnvelopes e = doc.Modeler().ComputeEnvelopes();
    EXPECT_EQ(doc.Envelopes().acceptable, e.acceptable);
    EXPECT_EQ(doc.Envelopes().good, e.good);

    // Cleared first, so that the last check shows ClearRunResults itself marking the document as
    // changed.
    doc.SetModified(false);
    doc.ClearRunResults();
    EXPECT_EQ(doc.Modeler().Status(), kStatusNoResults);
    EXPECT_TRUE(doc.Envelopes().good.empty());
    EXPECT_TRUE(doc.IsModified());
}

TEST(RunEngineTest, RunsThatCannotStart) {
    KavraDocument doc;
    // Each setup below repairs the previous obstacle and introduces the next, so each message is
    // tied to a single cause.
    EXPECT_EQ(McRunEngine::CheckRunnable(doc), "The run needs at least one constraint besides the present-day box.");
    RunRecord rec = RunRecorded(doc, {});
    EXPECT_FALSE(rec.outcome.error.empty());
    EXPECT_EQ(doc.Modeler().Status(), kStatusNoResults) << "no run took place";
    SetUpRun(doc, kEndPathsTried, 0);
    EXPECT_EQ(McRunEngine::CheckRunnable(doc), "The number of paths must be positive, not 0.");
    SetUpRun(doc, 3, 10);
    EXPECT_EQ(McRunEngine::CheckRunnable(doc), "Unknown ending condition 3.");
    // A model that cannot be copied for the workers.
    SetUpRun(doc, kEndPathsTried, 10);
    doc.AddModel(std::make_unique<PathModel>());
    // Without a copyModel of its own the engine falls back on CopyModel, which does not know
    // PathModel. The failure comes back as the outcome's error text and not as an exception.
    McRunEngine engine(doc, {});
    EXPECT_EQ(engine.Run().error, "The model \"Path\" cannot be copied for a run.");
}

// ---- Scoring a path.

TEST(PathScoringTest, APassiveModelLeftOutCountsAsOneAndShowsNoResult) {
    KavraDocument doc;
    auto& active =
        static_cast<PathModel&>(doc.AddModel(std::make_unique<PathModel>(PathModel::Settings{.ageAbove = 50})));
    auto& ro = static_cast<zorvRoThermalModel&>(doc.AddModel(std::make_unique<zorvRoThermalModel>()));
    ro.SetMeasuredRo(0.05);  // far below anything these paths give: a fit of 0 when calculated
    ro.SetMeasuredRoError(0.01);
    const TTPath sees{{0, 20}, {60, 80}, {100, 25}};         // the active model sees 50 Ma
    const TTPath seesNothing{{0, 20}, {60, 40}, {100, 25}};  // it sees no age
    // The oldest point at 25 °C gives (25 − 10) / 20 = 0.75. The second point at 40 °C is not
    // above 50, so no age is seen, Ro is left out with a fit of 1, and the lowest fit is 0.75.
    EXPECT_DOUBLE_EQ(doc.EvaluatePath(seesNothing), 0.75);
    EXPECT_FALSE(doc.ModelHasResult(1));
    EXPECT_EQ(ro.Calculator().State(), zorvRoCalculator::kNotComputed);
    // Here the second point is 80 °C, so the active model sees 50 Ma and Ro is calculated. Its fit
    // of 0 pulls the score down from 0.75 to 0.
    EXPECT_EQ(doc.EvaluatePath(sees), 0.0);
    EXPECT_TRUE(doc.ModelHasResult(1));
    EXPECT_NE(ro.Calculator().State(), zorvRoCalculator::kNotComputed);
    // The Ro fit of the previous path does not carry over.
    EXPECT_DOUBLE_EQ(doc.EvaluatePath(seesNothing), 0.75);
    EXPECT_EQ(ro.Calculator().State(), zorvRoCalculator::kNotComputed);
    EXPECT_TRUE(doc.ModelHasResult(0));
    EXPECT_GT(active.calls, 0);
}

TEST(PathScoringTest, AModelThatProducesNoResultFitsNothing) {
    KavraDocument doc;
    auto& invalid =
        static_cast<PathModel&>(doc.AddModel(std::make_unique<PathModel>(PathModel::Settings{.produces = false})));
    // The old fit of 0.9 stays in the model because it returns before setting a new one. Scoring
    // must ignore it, or a model with invalid parameters would seem to fit.
    invalid.SetStaleGOF(0.9);
    EXPECT_EQ(doc.EvaluatePath({{0, 20}, {100, 30}}), 0.0);
    EXPECT_FALSE(doc.ModelHasResult(0));
    KavraDocument empty;
    // With no model at all nothing can lower the score, so it stays at 1, the opposite of a model
    // that yields no result.
    EXPECT_EQ(empty.EvaluatePath({{0, 20}, {100, 30}}), 1.0);
}

TEST(PathScoringTest, RunWarningsNameModelsWithoutMeasuredData) {
    KavraDocument doc;
    auto& ro = static_cast<zorvRoThermalModel&>(doc.AddModel(std::make_unique<zorvRoThermalModel>()));
    doc.AddModel(std::make_unique<PathModel>());
    const auto warnings = doc.RunWarnings();
    // There are two models but one warning: the PathModel gives no reason for any, and setting a
    // measured value removes the one for Ro.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "The model \"%Ro\" has no measured value: its fit is 0 for every path.");
    ro.SetMeasuredRo(0.6);
    EXPECT_TRUE(doc.RunWarnings().empty());
}

TEST(PathScoringTest, WatchingOutsideARunNeverSilencesTheFrames) {
    KavraDocument doc;
    auto& ro = doc.AddModel(std::make_unique<zorvRoThermalModel>());
    doc.SetWatchPaths(false);
    // Switching watching off outside a run only stores the choice; refreshes stop when BeginRun
    // applies it.
    EXPECT_FALSE(ro.NoRefresh());
    SetUpRun(doc, kEndPathsTried, 10);
    doc.BeginRun();
    EXPECT_TRUE(ro.NoRefresh());
    doc.SetWatchPaths(true);
    // Switching it back on takes effect in the middle of the run, without waiting for EndRun.
    EXPECT_FALSE(ro.NoRefresh());
    doc.EndRun(kStatusTerminated);
}

// ---- Models copied for the workers, streams and the time estimate.

TEST(ModelCopyTest, RoCopiesThroughItsRecord) {
    zorvRoThermalModel ro;
    ro.SetName("%Ro 2");
    ro.SetMeasuredRo(0.8);
    ro.SetMeasuredRoError(0.07);
    auto copy = CopyModel(ro);
    ASSERT_TRUE(copy);
    BinaryWriter a, b;
    ro.SaveToStream(a);
    copy->SaveToStream(b);
    // Comparing the saved bytes covers every field of the record at once, including any that has
    // no getter used here.
    EXPECT_EQ(a.Bytes(), b.Bytes());
    EXPECT_EQ(copy->GetName(), "%Ro 2");
    // A copy belongs to no document, so a worker can calculate on it without reaching back into
    // the original's.
    EXPECT_EQ(copy->Document(), nullptr);
    EXPECT_FALSE(CopyModel(PathModel()));  // no kind entry for it
    EXPECT_EQ(CreateModelOfKind(3)->Kind(), ModelKind::Ro);
    // An unknown kind number gives a null pointer, which callers have to check before use.
    EXPECT_FALSE(CreateModelOfKind(7));
}

TEST(ModelCopyTest, EveryKindsCopyScoresAsTheOriginal) {
    // Workers score on copies: a copy of a model with measured data must give the original's fit
    // on every path, and the fits must differ between paths for that to prove anything.
    const std::vector<TTPath> paths{{{0, 20}, {30, 90}, {100, 40}},
                                    {{0, 15}, {60, 160}, {120, 10}},
                                    {{0, 25}, {10, 30}, {80, 110}},
                                    {{0, 12}, {20, 60}, {90, 95}, {130, 120}}};
    auto doc = MeasuredDocument(kEndPathsTried, 10);
    std::set<ModelKind> kinds;
    for (std::size_t i = 0; i < doc->ModelCount(); ++i) {
        zorvThermalModel& original = doc->Model(i);
        original.SetPassive(false);
        kinds.insert(original.Kind());
        auto copy = CopyModel(original);
        ASSERT_TRUE(copy) << i;
        // As in a run with a passive model: the He model follows its retention onset.
        original.SetOthersPassive(true);
        // The flag is set after the copy was made, so both sides need it; otherwise their
        // sensitive ages could differ for a reason that has nothing to do with copying.
        copy->SetOthersPassive(true);
        std::set<double> fits;
        for (const TTPath& p : paths) {
            original.CalculateOnPath(p);
            copy->CalculateOnPath(p);
            EXPECT_EQ(copy->GetGOF(), original.GetGOF()) << original.GetName();
            EXPECT_EQ(copy->SensitiveAge(), original.SensitiveAge()) << original.GetName();
            fits.insert(original.GetGOF());
        }
        EXPECT_GE(fits.size(), 2u) << original.GetName() << ": the same fit on every path";
        EXPECT_GT(*fits.rbegin(), 0.0) << original.GetName();
    }
    // All three kinds must have come up, or the loop would have left one of them unproved.
    EXPECT_EQ(kinds.size(), 3u);
}

TEST(ModelCopyTest, HeCopyKeepsItsDamageKinetics) {
    // The kinetics live outside the He model record; a worker's copy must still calculate with them.
    for (std::int32_t kinetics : {kDamageRdaam, kDamageZrdaam}) {
        zorvHeThermalModel original;
        original.Prepare();
        ASSERT_TRUE(original.SetDamageModel(kinetics));
        original.SetRmr0(0.8);
        // A value is set for whichever kinetics is being tested, so a copy that fell back to
        // default parameters would be noticed.
        ASSERT_TRUE(original.SetDamageParameter(kinetics, "C0", kinetics == kDamageRdaam ? 0.4 : 6.2));
        original.SetUppm(80.0);
        auto copy = CopyModel(original);
        ASSERT_TRUE(copy);
        const auto& he = static_cast<const zorvHeThermalModel&>(*copy);
        EXPECT_EQ(he.Params().Damage(), original.Params().Damage());
        EXPECT_EQ(he.GetName(), original.GetName());
        const TTPath path{{0, 20}, {60, 150}, {120, 190}};
        original.CalculateOnPath(path);
        copy->CalculateOnPath(path);
        EXPECT_EQ(he.Calculator().AgeCorrected(), original.Calculator().AgeCorrected());
        EXPECT_EQ(he.Calculator().PresentDamage(), original.Calculator().PresentDamage());
        // Damage above zero shows that the kinetics took part; two zeros would also have compared
        // as equal.
        EXPECT_GT(he.Calculator().PresentDamage(), 0.0);
    }
}

TEST(RunSeedTest, PathStreamsAreDistinctWithinARun) {
    std::set<std::int32_t> seen;
    for (std::int64_t k = 0; k < 200000; ++k) {
        const std::int32_t s = PathStreamSeed(42, k);
        EXPECT_LE(s, -1);
        // Each stream seed has to be negative and have at most nine digits.
        EXPECT_GE(s, -999999999);
        seen.insert(s);
    }
    // The set drops duplicates, so a size of 200000 means that no two of these paths share a seed.
    EXPECT_EQ(seen.size(), 200000u);
    EXPECT_NE(PathStreamSeed(42, 0), PathStreamSeed(43, 0));
    std::int32_t a = -7, b = -7;
    // Equal starting states must draw equal run seeds, so a run can be repeated from the same
    // state.
    EXPECT_EQ(DrawRunSeed(a), DrawRunSeed(b));
}

TEST(RunSeedTest, RemainingTimeText) {
    struct Case {
        float progress;
        double elapsedMs;
        const char* text;
    };
    // The estimate is elapsed × (1 − progress) / progress: a quarter done after 60 s leaves 60 × 3
    // = 180 s, shown as 0:03:00. Zero progress gives question marks instead of a division by zero,
    // and hours may run past two digits. As 0.1f lies slightly above 0.1, its case comes out a
    // hair below 9 s in exact arithmetic, yet must read 0:00:09.
    const Case cases[] = {{0.0f, 5000, "?:??:??"}, {0.5f, 3600000, "1:00:00"}, {0.25f, 60000, "0:03:00"},
                          {0.1f, 1000, "0:00:09"}, {1.0f, 123456, "0:00:00"},  {0.01f, 3723000, "102:22:57"}};
    for (const auto& c : cases) EXPECT_EQ(RemainingTimeText(c.progress, c.elapsedMs), c.text) << c.progress;
}

}  // namespace

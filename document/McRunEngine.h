#pragma once
// The Monte Carlo run without a window: workers draw, score and classify paths until the ending
// condition is met, the run is terminated, or no path can be drawn. The desktop wraps it in a
// thread object and relays the callbacks to its windows; the console runs it directly.
//
// Path k of a run is drawn from a generator stream of its own, seeded from the run seed and k, and
// scored on a worker's own copies of the document's models; results are recorded in path order.
// A run therefore gives the same results for every worker count.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "document/KavraDocument.h"
#include "inverse/Zorvinversemodeler.h"

namespace kavra {

inline constexpr const char* kImpossiblePathMessage = "Your constraints make it impossible to generate random path.";

// A copy of the counters, handed out every tenth path.
struct McProgress {
    std::int32_t pathsTried = 0;
    std::int32_t acceptable = 0;
    std::int32_t good = 0;
    float progress = 0.0f;      // towards the ending condition, 0 … 1
    std::string remainingTime;  // "h:mm:ss", or "?:??:??" while nothing counts towards the end
};

// One scored path, in path order.
struct McPathResult {
    std::int32_t index = 0;  // from 0
    float score = 0.0f;
    PathClass pathClass = PathClass::Discarded;
    bool best = false;  // it became the best path so far
    // `score` is only an upper bound: the cheap models already made the path one to discard (with
    // shortcuts, for every path whose cheap models fit less than acceptable and that is not the
    // best, whether or not the others were calculated, so that it is the same for every worker
    // count).
    bool scoreIsBound = false;
    TTPath path;
};

struct McRunOptions {
    int workers = 1;
    std::uint64_t seed = 0;
    // Stop (terminated) after this many paths without reaching the ending condition; 0: never,
    // as in the desktop, where the user terminates a run that cannot end.
    std::int64_t maxPathsTried = 0;
    // Terminate as the user would at the moment the path of this count (from 1) is drawn: no path
    // is drawn after it, and every path drawn is still scored and recorded; 0: never. Gives a
    // terminated run that is the same for every worker and process count (scripts, checks).
    std::int64_t terminateAfter = 0;
    // Called on a worker thread, one call at a time. They may call RequestTerminate, Pause and
    // Resume, nothing else of the engine or the document, and must not wait for another thread.
    std::function<void(const McProgress&)> onProgress{};
    std::function<void(const McPathResult&)> onPath{};
    // Makes a worker's copy of one model; by default a round trip through the model's record.
    std::function<std::unique_ptr<zorvThermalModel>(const zorvThermalModel&)> copyModel{};
    // Give up a path once its cheap models show that it will be discarded whatever the costly
    // ones give (ScoreModelsForRun), and let the models take their own short cuts. Off, every
    // model is calculated in full on every path; the results are the same either way.
    bool shortcuts = true;
};

// A path scored away from the run's recorder (another process): what path k gave.
struct McScoredPath {
    enum Kind : std::int32_t { Scored = 0, Impossible = 1, Failed = 2 } kind = Scored;
    double score = 0.0;
    bool bound = false;  // the path was given up early: `score` is an upper bound
    double cheap = 1.0;  // the smallest fit of the cheap models (with shortcuts)
    TTPath path;
    std::string error;  // Failed: the run-time error, as the run reports it
};

// Path indices [first, first + count) handed out for scoring elsewhere.
struct McPathBlock {
    std::int64_t first = 0;
    std::int64_t count = 0;
    double best = 0.0;  // the best score recorded before `first`, for ScorePath
};

struct McRunOutcome {
    std::int32_t status = kStatusTerminated;  // 1 completed, 2 terminated
    bool impossible = false;                  // a path could not be drawn
    bool pathLimit = false;                   // maxPathsTried was reached first
    std::string error;                        // the run could not start or a model failed
};

class McRunEngine {
public:
    static constexpr int kMaxWorkers = 64;

    // Takes what the workers need (the constraints and copies of the models) from the document, so
    // construct it in the thread that owns the document, after BeginRun.
    McRunEngine(KavraDocument& document, McRunOptions options);
    ~McRunEngine();
    McRunEngine(const McRunEngine&) = delete;
    McRunEngine& operator=(const McRunEngine&) = delete;

    // Why a run of the document cannot start, or "".
    static std::string CheckRunnable(const KavraDocument& document);

    // Runs to the end in the calling thread and its workers, recording into the document's
    // modeler, which nobody else may touch meanwhile. The caller then ends the run (EndRun).
    McRunOutcome Run();

    // Thread-safe. The run ends after the path being recorded; no path starts after the request.
    void RequestTerminate();
    // Workers hold before their next path; the paths drawn before are recorded, then progress is
    // reported once. Terminating releases them.
    void Pause();
    void Resume();
    bool IsPaused() const { return paused_.load(); }

    // Paths scored by other processes. While Run goes on, a feeder claims blocks of path indices
    // (in path order, within the look-ahead bound; an empty block when none is needed now or the
    // run is over) and submits each claimed path's result from any one thread; Run waits for every
    // claimed path it still needs. Results past the run's end are discarded.
    McPathBlock ClaimBlock(std::int64_t count);
    void SubmitScoredPath(std::int64_t k, McScoredPath result);
    // The paths claimed elsewhere will never come (the other process failed): Run stops waiting.
    void AbandonClaimedElsewhere();
    // The run records nothing more.
    bool IsOver() const { return finished_.load() || terminate_.load() || over_.load(); }

    // Scoring only, for a process that records nothing: path k of the run, drawn and scored
    // exactly as the run's workers do, on worker `worker`'s copies of the models (one thread per
    // worker at a time). Needs no Run. `best` is a best score recorded before path k in path
    // order (never above the best of paths 0 … k−1, so that no path that matters is given up);
    // without it, the best recorded so far by this engine's run.
    McScoredPath ScorePath(std::int64_t k, std::size_t worker);
    McScoredPath ScorePath(std::int64_t k, std::size_t worker, double best);
    int Workers() const { return static_cast<int>(scorers_.size()); }
    const std::string& SetupError() const { return setupError_; }

private:
    // A path waiting to be recorded, scored here or elsewhere.
    using Slot = McScoredPath;
    void Work(std::size_t worker);
    bool WaitForTurn();
    void Submit(std::int64_t k, Slot slot);
    void Drain(bool atEnd);
    void ReportProgress();
    void SettlePause();
    void Finish();
    void Notify();
    void WaitForClaimedElsewhere();

    KavraDocument& document_;
    zorvInverseModeler& modeler_;
    McRunOptions options_;
    std::vector<zorvConstraint> constraints_;
    std::int32_t spacing_ = 0;
    std::vector<std::unique_ptr<PathScorer>> scorers_;
    std::string setupError_;

    std::atomic<bool> terminate_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> pauseReported_{false};  // the settled pause was reported
    std::atomic<bool> pauseCheck_{false};     // a worker is to look whether a pause has settled
    std::atomic<std::int64_t> nextClaim_{0};
    std::atomic<std::int64_t> stopLimit_{0};  // paths from here on are not needed
    std::atomic<std::int64_t> nextRecord_{0};
    // The best score of the paths recorded so far: all come before any path still to be scored.
    std::atomic<double> recordedBest_{0.0};
    std::mutex waitMutex_;  // pause and look-ahead waits
    std::condition_variable waitCv_;
    std::mutex recordMutex_;  // the modeler, pending results, callbacks
    std::map<std::int64_t, Slot> pending_;
    McRunOutcome outcome_;
    std::chrono::steady_clock::time_point start_;
    std::atomic<std::int64_t> claimedElsewhere_{0};  // claimed for other processes, not yet submitted
    std::atomic<bool> started_{false};               // Run has set the limits
    std::atomic<bool> over_{false};                  // Run has stopped recording
    std::atomic<bool> abandoned_{false};             // claimed paths will not come back
};

// Seeds the generator stream of path k of the run with `runSeed`: distinct paths of one run get
// distinct streams. The result is negative, for UniformGenerator::Next.
std::int32_t PathStreamSeed(std::uint64_t runSeed, std::int64_t k);
// A run seed drawn from the program-wide generator.
std::uint64_t DrawRunSeed(std::int32_t& seed);
// "%d:%.2d:%.2d" of the time still needed at this progress, or "?:??:??" at 0.
std::string RemainingTimeText(float progress, double elapsedMs);

// A whole run without a window: BeginRun, the engine, EndRun. The warnings of RunWarnings are the
// caller's to show before.
McRunOutcome RunInversion(KavraDocument& document, McRunOptions options);

}  // namespace kavra

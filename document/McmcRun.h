#pragma once
// The Bayesian search without a window: transdimensional Markov chains over the nodes of a t-T
// path (reversible jump, after Green 1995), weighted by the data's likelihood, give the
// posterior density of paths, credible intervals, an expected path and convergence diagnostics.
//
// A path is one node per constraint box (uniform in its box, the present-day box giving the
// node at t = 0) plus k free nodes, k uniform on [minNodes, maxNodes], each uniform over
// (0, the oldest box node's time) × [tempLow, tempHigh], joined linearly. A segment's type and
// rate limit are part of the prior: a path the random generator could not have drawn there has
// prior 0.
//
// Chain c draws from a stream of its own, a function of the run seed and c alone, and runs on a
// worker's own copies of the models; workers (and processes) take whole chains, and results
// merge in chain order as integer counts and exact values, so a run gives the same output for
// every worker and process count.

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/TTPath.h"
#include "core/Zorvthermalmodel.h"
#include "document/McmcResults.h"
#include "document/McmcSettings.h"
#include "inverse/Zorvconstraint.h"

namespace kavra {

class KavraDocument;

// Why these settings cannot run, or "".
std::string CheckMcmcSettings(const McmcSettings& settings);
// The settings with an unset temperature range taken from the document's chart axis.
McmcSettings ResolveMcmcSettings(McmcSettings settings, const KavraDocument& document);

// What one chain gives; merged in chain order.
struct McmcChainResult {
    std::int32_t chain = 0;
    std::vector<TTPath> paths;                            // recorded states, in step order
    std::vector<double> logLikelihood;                    // per recorded state
    std::vector<std::int32_t> nodeCount;                  // free nodes k per recorded state
    std::vector<std::vector<double>> predictions;         // per recorded state, one value per datum
    std::array<std::int64_t, kMcmcMoveKinds> proposed{};  // collection steps only
    std::array<std::int64_t, kMcmcMoveKinds> accepted{};
    TTPath mapPath;
    double mapLogPosterior = -std::numeric_limits<double>::infinity();
    double mapLogLikelihood = -std::numeric_limits<double>::infinity();
    TTPath mlPath;
    double mlLogLikelihood = -std::numeric_limits<double>::infinity();
    std::int64_t stepsDone = 0;  // burn-in and collection
    bool stopped = false;
    std::string error;
};

struct McmcProgress {
    std::int64_t stepsDone = 0;
    std::int64_t stepsTotal = 0;
    double acceptance = 0.0;                                 // of all proposals so far
    double rhat = std::numeric_limits<double>::quiet_NaN();  // of the log-likelihood, so far
    float progress = 0.0f;
    std::string remainingTime;
    // With McmcRunOptions::liveDensity, in some reports: the states recorded so far, binned as the
    // posterior's density (bin centres, counts [time bin][temperature bin]); empty otherwise.
    std::int64_t recorded = 0;
    std::vector<double> densityTimes, densityTemperatures;
    std::vector<std::vector<std::int64_t>> density;
};

// A report carries the density so far at most this often (and always the last report), so that
// copying it costs the chains nothing they would notice.
inline constexpr double kMcmcLiveDensityEveryMs = 150.0;
// A finer grid than this many cells is not kept during the run (only at its end).
inline constexpr std::size_t kMcmcMaxLiveCells = std::size_t{1} << 22;

struct McmcRunOptions {
    int workers = 1;
    std::uint64_t seed = 0;
    // Reject a proposal as soon as the models scored so far show it cannot pass, and let the
    // models take their own short cuts. The chains are the same either way.
    bool shortcuts = true;
    // Called on a worker thread, one call at a time; may call RequestStop.
    std::function<void(const McmcProgress&)> onProgress{};
    // Count the recorded states into a grid as they come, for a map that grows during the run;
    // reports then carry copies of it. Only a display: the chains are the same either way.
    bool liveDensity = false;
    // Makes a worker's copy of one model; by default a round trip through the model's record.
    std::function<std::unique_ptr<zorvThermalModel>(const zorvThermalModel&)> copyModel{};
    // For tests: the log-likelihood of a path instead of the models'.
    std::function<double(const TTPath&)> logLikelihoodHook{};
};

struct McmcOutcome {
    std::int32_t status = 2;  // 1 completed, 2 stopped
    std::string error;
    McmcPosterior posterior;
    std::vector<McmcChainResult> chains;  // in chain order
};

class McmcRunEngine {
public:
    static constexpr int kMaxWorkers = 64;

    // Takes the constraints, the spacing and copies of the models from the document.
    McmcRunEngine(const KavraDocument& document, McmcSettings settings, McmcRunOptions options);
    ~McmcRunEngine();
    McmcRunEngine(const McmcRunEngine&) = delete;
    McmcRunEngine& operator=(const McmcRunEngine&) = delete;

    // Why the document cannot be searched, or "".
    static std::string CheckRunnable(const KavraDocument& document, const McmcSettings& settings);

    // Every chain, on the workers, then the merge.
    McmcOutcome Run();
    // The given chains on the workers, each worker taking the next chain in the list; the results
    // in the list's order.
    std::vector<McmcChainResult> RunChains(const std::vector<std::int32_t>& chains);
    // One chain on worker `worker`'s models (one thread per worker at a time), for a process that
    // runs some of the chains.
    McmcChainResult RunChain(std::int32_t chain, std::size_t worker);
    // The posterior of the chains' results, given in chain order.
    McmcPosterior Merge(const std::vector<McmcChainResult>& chains) const;
    // The outcome of a run whose chains ran here or elsewhere: the first chain's error, or the
    // merged posterior.
    McmcOutcome Finish(std::vector<McmcChainResult> chains) const;

    // Thread-safe: every chain ends after its current step.
    void RequestStop() { stop_.store(true); }
    bool StopRequested() const { return stop_.load(); }
    int Workers() const { return static_cast<int>(workers_.size()); }
    const std::string& SetupError() const { return setupError_; }
    const McmcSettings& Settings() const { return settings_; }
    const std::vector<McmcDatum>& Data() const { return data_; }

private:
    struct Worker;
    void ReportProgress(std::int64_t steps, std::int64_t proposals, std::int64_t accepts, std::int32_t chain,
                        std::span<const double> newRecords, std::span<const std::size_t> newCells);
    // The density cells (time bin × tempBins + temperature bin) a recorded path passes through.
    void AppendLiveCells(const TTPath& path, std::vector<std::size_t>& cells) const;
    double Evaluate(Worker& worker, const TTPath& path, double need);
    void Predict(const Worker& worker, std::vector<double>& values) const;

    McmcSettings settings_;
    McmcRunOptions options_;
    std::vector<zorvConstraint> constraints_;
    std::int32_t spacing_ = 0;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<McmcDatum> data_;
    std::string setupError_;
    std::atomic<bool> stop_{false};
    std::mutex progressMutex_;
    std::int64_t stepsDone_ = 0, proposals_ = 0, accepts_ = 0;
    std::vector<std::vector<double>> progressTraces_;
    std::int64_t lastRhatAt_ = 0;
    double lastRhat_ = std::numeric_limits<double>::quiet_NaN();
    double startMs_ = 0.0;
    // The density of the states recorded so far, under progressMutex_ (empty unless asked for).
    std::vector<std::int64_t> liveCounts_;
    std::int64_t liveRecorded_ = 0;
    double lastDensityMs_ = -1e300;
};

// What a document keeps of a run: the posterior and each chain's traces.
McmcRunResult MakeMcmcRunResult(const McmcOutcome& outcome, std::uint64_t seed, const McmcSettings& settings);

// Seeds chain c's generator stream from the run seed (negative, for UniformGenerator::Next).
std::int32_t ChainStreamSeed(std::uint64_t runSeed, std::int32_t chain);

// Standard normal deviates from uniform ones by Marsaglia's polar method; the second deviate
// of each pair is kept for the next call.
class NormalDeviates {
public:
    template <typename Uniform>
    double Next(Uniform&& uniform);

private:
    bool haveSpare_ = false;
    double spare_ = 0.0;
};

// Folds x into [lo, hi] by reflection at the bounds (a symmetric proposal).
double ReflectInto(double x, double lo, double hi);

// The log prior density of a path given as box nodes (one per constraint) and free nodes
// (sorted by time), up to a constant; −∞ when the prior is 0.
double McmcLogPrior(std::span<const zorvConstraint> constraints, const McmcSettings& settings,
                    std::span<const TTPathPoint> boxNodes, std::span<const TTPathPoint> freeNodes);
// The box and free nodes joined into one path, in time order.
TTPath McmcJoinNodes(std::span<const TTPathPoint> boxNodes, std::span<const TTPathPoint> freeNodes);

template <typename Uniform>
double NormalDeviates::Next(Uniform&& uniform) {
    if (haveSpare_) {
        haveSpare_ = false;
        return spare_;
    }
    double v1, v2, s;
    do {
        v1 = 2.0 * uniform() - 1.0;
        v2 = 2.0 * uniform() - 1.0;
        s = v1 * v1 + v2 * v2;
    } while (!(s > 0.0 && s < 1.0));
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    spare_ = v2 * f;
    haveSpare_ = true;
    return v1 * f;
}

}  // namespace kavra

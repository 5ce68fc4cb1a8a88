#pragma once
// `kavra invert`: the Monte Carlo inverse run of a sample, without a window.

#include <cstdint>
#include <optional>
#include <string>

#include "cli/CliSupport.h"
#include "document/McRunEngine.h"
#include "document/McmcRun.h"

namespace kavra::cli {

struct InvertOptions {
    std::string sampleFile;
    std::string outFile;                   // -o
    std::optional<std::int64_t> paths;     // --paths
    std::string ending;                    // --ending: tried, good or acceptable
    std::optional<std::int64_t> seed;      // --seed
    std::int64_t threads = 1;              // --threads
    std::optional<std::int64_t> maxTried;  // --max-tried
    std::string prefsFile;                 // --prefs
    std::string csvDir;                    // --csv: the results as CSV files in this folder
    bool quiet = false;                    // --quiet: no progress on a terminal
    bool shortcuts = true;                 // off with --no-shortcuts: every model on every path
    std::string method;                    // --method: mc or mcmc; empty: the sample's
    std::optional<std::int64_t> chains;    // --chains
    std::optional<std::int64_t> burnIn;    // --burnin
    std::optional<std::int64_t> steps;     // --steps
    std::optional<std::int64_t> thin;      // --thin
    std::int64_t terminateAfter = 0;       // --terminate-after: Terminate as that many paths are drawn
};

int RunInvert(const InvertOptions& options);

// The options' checks that need no sample (threads, paths, seed, max-tried); messages as printed.
void CheckInvertOptions(const InvertOptions& options);

// A loaded sample's run as `kavra invert` sets it up: the options' count and ending applied to the
// sample's settings, the run seed drawn from --seed (or `clockSeed`), the path limit. A sample that
// cannot run is an error naming `options.sampleFile`.
struct InvertPlan {
    McRunOptions run;
    std::int64_t seedValue = 0;  // as printed under "seed"
};
InvertPlan PlanInvert(KavraDocument& doc, const InvertOptions& options, std::int64_t clockSeed);

// What `kavra invert` prints after a run: counts, best path, envelopes, the models on the best path.
ojson InvertJson(const KavraDocument& doc, std::int64_t seedValue);

// Said when a run ended at its --max-tried limit.
std::string PathLimitMessage(std::int64_t maxPathsTried);
struct LoadedSample;
// The Bayesian search of a loaded sample (--method mcmc, or the sample's method).
int RunInvertMcmc(const InvertOptions& options, LoadedSample& sample, std::int64_t seedValue);
// The sample's Bayesian settings with the options' counts applied; an error when they cannot run.
McmcSettings PlanInvertMcmc(const KavraDocument& doc, const InvertOptions& options);
// What `kavra invert --method mcmc` prints after a run (the models shown on the MAP path).
ojson McmcInvertJson(KavraDocument& doc, const McmcOutcome& result, const McmcSettings& used, std::int64_t seedValue);

}  // namespace kavra::cli

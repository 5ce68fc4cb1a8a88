#pragma once
// What a Bayesian search leaves: the posterior of the recorded paths, their diagnostics and
// predictions, and the chains' traces. The document keeps the last run's result.

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/TTPath.h"
#include "document/McmcSettings.h"

namespace kavra {

// Proposal kinds, in the order their statistics are reported.
enum class McmcMove : std::int32_t { PerturbBox = 0, PerturbFree = 1, Birth = 2, Death = 3 };
inline constexpr std::size_t kMcmcMoveKinds = 4;
inline constexpr std::array<const char*, kMcmcMoveKinds> kMcmcMoveNames{"perturbBox", "perturbFree", "birth", "death"};

// A measured value the run predicts for every recorded path.
struct McmcDatum {
    std::string model;             // the model's name
    std::string quantity;          // "heAge", "ro", "ftAge" or "meanLength"
    std::int32_t population = -1;  // AFT
    double measured = 0.0;
};

struct McmcQuantity {
    std::string name;
    double value = 0.0;  // NaN where it cannot be computed (too few draws, no variation)
};

struct McmcPredictive {
    McmcDatum datum;
    double q025 = 0.0, q50 = 0.0, q975 = 0.0;
};

struct McmcPosterior {
    std::vector<double> times;                       // time-bin centres, Ma
    std::vector<double> temperatures;                // temperature-bin centres, °C
    std::vector<std::vector<std::int64_t>> density;  // [time bin][temperature bin]
    // Per time bin, over the recorded paths that reach it; NaN where none does.
    std::vector<double> q025, q50, q975, expected;
    TTPath mapPath, maxLikelihoodPath;
    double mapLogLikelihood = 0.0, maxLikelihoodLogLikelihood = 0.0;
    std::vector<std::int64_t> nodeCounts;             // index k = 0 … maxNodes
    std::array<double, kMcmcMoveKinds> acceptance{};  // NaN for a move never proposed
    std::vector<McmcQuantity> rhat, ess;
    std::vector<McmcPredictive> predictive;
    std::vector<TTPath> keptPaths;
    std::int64_t recorded = 0;
    std::vector<std::string> warnings;
};

// The per-chain record a reviewer checks convergence with (thinned like the recorded states).
struct McmcChainTrace {
    std::int32_t chain = 0;
    std::array<std::int64_t, kMcmcMoveKinds> proposed{};  // collection steps only
    std::array<std::int64_t, kMcmcMoveKinds> accepted{};
    std::vector<double> logLikelihood;    // per recorded state
    std::vector<std::int32_t> nodeCount;  // free nodes k per recorded state
};

// One finished (or terminated) run as the document keeps it.
struct McmcRunResult {
    std::int32_t status = 1;  // 1 completed, 2 terminated
    std::uint64_t seed = 0;
    McmcSettings settings;  // as the run used them (the temperature range resolved)
    McmcPosterior posterior;
    std::vector<McmcChainTrace> traces;  // in chain order
};

}  // namespace kavra

// Steps per second of the Bayesian search on the reference sample (bench/data/reference-sample.json:
// AFT with two Dpar populations, He at "Best", a passive %Ro, four boxes), 4 chains, on one and
// two workers, with and without early rejection. bench/mcmc-recovery.sh runs the long recovery
// check through the console program.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "cli/Sample.h"
#include "document/McmcRun.h"

using namespace kavra;

namespace {

constexpr std::int64_t kBurnIn = 100;
constexpr std::int64_t kSteps = 300;
constexpr std::int32_t kChains = 4;

void BM_McmcReference(benchmark::State& state) {
    const auto sample = std::filesystem::path(KAVRA_SOURCE_DIR) / "bench" / "data" / "reference-sample.json";
    for (auto _ : state) {
        state.PauseTiming();
        cli::LoadedSample loaded = cli::LoadSample(sample);
        McmcSettings s = loaded.document->Mcmc();
        s.chains = kChains;
        s.burnIn = kBurnIn;
        s.steps = kSteps;
        s.thin = 10;
        McmcRunOptions options;
        options.workers = static_cast<int>(state.range(0));
        options.seed = 7;
        options.shortcuts = state.range(1) != 0;
        McmcRunEngine engine(*loaded.document, s, options);
        state.ResumeTiming();
        const McmcOutcome outcome = engine.Run();
        if (!outcome.error.empty()) state.SkipWithError(outcome.error.c_str());
    }
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(kChains * (kBurnIn + kSteps)) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_McmcReference)
    ->ArgNames({"workers", "early"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

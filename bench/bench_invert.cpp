// Paths per second of the reference Monte Carlo run (bench/data/reference-sample.json: AFT with two
// Dpar populations, He at "Best" with redistribution, a passive %Ro, four boxes) for one and two
// workers, with and without giving up hopeless paths early. bench/reference-invert.sh times the
// same run through the console program.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "cli/Sample.h"
#include "document/McRunEngine.h"

using namespace kavra;

namespace {

constexpr int kPaths = 300;

void BM_ReferenceRun(benchmark::State& state) {
    const auto sample = std::filesystem::path(KAVRA_SOURCE_DIR) / "bench" / "data" / "reference-sample.json";
    for (auto _ : state) {
        state.PauseTiming();
        cli::LoadedSample loaded = cli::LoadSample(sample);
        KavraDocument& doc = *loaded.document;
        doc.Modeler().numPaths = kPaths;
        doc.Modeler().endingCondition = kEndPathsTried;
        McRunOptions options;
        options.workers = static_cast<int>(state.range(0));
        options.seed = 7;
        options.shortcuts = state.range(1) != 0;
        state.ResumeTiming();
        const McRunOutcome outcome = RunInversion(doc, options);
        if (outcome.status != kStatusCompleted) state.SkipWithError(outcome.error.c_str());
    }
    state.counters["paths/s"] = benchmark::Counter(
        static_cast<double>(kPaths) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReferenceRun)
    ->ArgNames({"workers", "shortcuts"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

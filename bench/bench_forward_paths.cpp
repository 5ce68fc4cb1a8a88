// Time per path of every model of the reference sample calculated on a fixed set of paths
// (bench/data/reference-paths.json, bench/make-reference-paths.py): the engine alone, and with the
// console's JSON results of each path as the Python module's forward_many gathers them.
// bench/bench_python.py times the module on the same paths.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "cli/CliSupport.h"
#include "cli/Sample.h"

using namespace kavra;

namespace {

const std::filesystem::path kBench = std::filesystem::path(KAVRA_SOURCE_DIR) / "bench";

std::vector<TTPath> ReferencePaths() {
    const cli::json a = cli::ReadJsonFile(kBench / "data" / "reference-paths.json");
    std::vector<TTPath> paths;
    for (const auto& p : a) {
        TTPath path;
        for (const auto& point : p) path.push_back({point[0].get<double>(), point[1].get<double>()});
        paths.push_back(std::move(path));
    }
    return paths;
}

void ForwardPaths(benchmark::State& state, bool withJson) {
    cli::LoadedSample loaded = cli::LoadSample(kBench / "data" / "reference-sample.json");
    const std::vector<TTPath> paths = ReferencePaths();
    std::string error;
    PathScorer scorer(loaded.document->CopyModels(error));
    for (auto _ : state) {
        for (const TTPath& path : paths) {
            const double score = scorer.Score(path);
            benchmark::DoNotOptimize(score);
            if (withJson)
                for (const auto& m : scorer.Models()) benchmark::DoNotOptimize(cli::ModelResults(*m));
        }
    }
    // Seconds per path (printed with an SI prefix: 2.1m is 2.1 ms).
    state.counters["s/path"] =
        benchmark::Counter(static_cast<double>(paths.size()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReferenceForwardPaths(benchmark::State& state) {
    ForwardPaths(state, false);
}
BENCHMARK(BM_ReferenceForwardPaths)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceForwardPathsWithResults(benchmark::State& state) {
    ForwardPaths(state, true);
}
BENCHMARK(BM_ReferenceForwardPathsWithResults)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Thinning long histories, such as another model's output, on import.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "document/TTPathImport.h"

namespace {

// The fixed seed gives every run the same noise. n must be at least 2, because the time step
// divides by n - 1.
std::vector<kavra::TTPathPoint> NoisyHistory(int n) {
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 0.5);
    std::vector<kavra::TTPathPoint> p;
    p.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Oldest first: with n = 1000 the times fall from 300 at i = 0 to 0 at i = 999.
        const double t = 300.0 * (n - 1 - i) / (n - 1);
        p.push_back({t, 20 + 0.4 * t + 15 * std::sin(t / 7) + noise(rng)});
    }
    return p;
}

void BM_ThinPath(benchmark::State& state) {
    const auto p = NoisyHistory(static_cast<int>(state.range(0)));
    std::size_t points = 0;
    for (auto _ : state) {
        auto r = kavra::ThinPath(p);
        points = r.path.size();
        benchmark::DoNotOptimize(r);
    }
    // Points left after thinning, to read beside the time.
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_ThinPath)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

// (U-Th)/He speed: one Monte Carlo path through CalculateOnPath at each precision, and the
// set-up that runs on every keystroke in the input frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "he/Zorvhethermalmodel.h"

using namespace kavra;

namespace {

// 25 points over 480 Ma, wandering between 20 and 180 °C like a generated path.
TTPath MonteCarloLikePath() {
    TTPath path;
    for (int i = 0; i < 25; ++i) {
        const double t = 20.0 * i;
        const double temperature = 20.0 + 6.5 * i + 25.0 * std::sin(1.7 * i);
        path.push_back({t, std::min(180.0, temperature)});
    }
    return path;
}

void BM_HeCalculateOnPath(benchmark::State& state) {
    zorvHeThermalModel model;
    model.Prepare();
    model.SetPrecision(static_cast<std::int32_t>(state.range(0)));
    model.SetOthersPassive(state.range(1) != 0);
    const TTPath path = MonteCarloLikePath();
    for (auto _ : state) benchmark::DoNotOptimize(model.Calculator().CalculateOnPath(path));
    state.counters["steps"] = static_cast<double>(model.Calculator().Steps().size());
    state.counters["age"] = model.Calculator().AgeCorrected();
    state.SetLabel(std::string(kHePrecisionItems[static_cast<std::size_t>(state.range(0))]) +
                   (state.range(1) ? ", onset tracked" : ""));
}
BENCHMARK(BM_HeCalculateOnPath)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"precision", "onset"})
    ->Unit(benchmark::kMillisecond);

void BM_HeSetupRedistributionBest(benchmark::State& state) {
    zorvHeThermalModel model;
    model.Prepare();
    model.SetPrecision(2);
    model.SetRadius(static_cast<double>(state.range(0)));
    if (model.Params().AlphaMode() != kAlphaRedistribution) state.SkipWithError("not redistribution");
    zorvHeCalculator& calc = model.Calculator();
    for (auto _ : state) {
        calc.Setup();
        calc.UpdateRetentionFactors();
        benchmark::DoNotOptimize(calc.FtAll());
    }
    state.counters["samples"] = calc.RedistributionSamples();
}
BENCHMARK(BM_HeSetupRedistributionBest)->ArgName("radius")->Arg(100)->Arg(60)->Arg(15)->Unit(benchmark::kMillisecond);

}  // namespace

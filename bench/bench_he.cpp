// (U-Th)/He speed: one Monte Carlo path through CalculateOnPath at each precision, the same
// model under each diffusion kinetics on the example paths, and the set-up that runs on every
// keystroke in the input frame.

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

// The example paths: the AFT sample's cooling, the He/Ro sample's burial and reheating, and the
// Monte Carlo-like path above.
TTPath ExamplePath(std::int64_t which) {
    switch (which) {
        case 0:
            return {{0, 12}, {12, 45}, {55, 68}, {85, 105}, {120, 175}};
        case 1:
            return {{0, 15}, {30, 40}, {70, 95}, {95, 20}};
        default:
            return MonteCarloLikePath();
    }
}

// Fixed calibration vs RDAAM vs ZRDAAM on one path. Every iteration is a path never seen before
// (the oldest temperature nudged a little further), so the damage annealing is always worked out
// afresh, as on each trial path of an inverse run.
void BM_HeKinetics(benchmark::State& state) {
    zorvHeThermalModel model;
    model.Prepare();
    model.SetPrecision(static_cast<std::int32_t>(state.range(2)));
    model.SetDamageModel(static_cast<std::int32_t>(state.range(1)));
    model.SetUppm(40.0);
    model.SetThppm(60.0);
    TTPath path = ExamplePath(state.range(0));
    const double oldest = path.back().temperature;
    int move = 0;
    for (auto _ : state) {
        path.back().temperature = oldest + 1e-6 * ++move;
        benchmark::DoNotOptimize(model.Calculator().CalculateOnPath(path));
    }
    state.counters["steps"] = static_cast<double>(model.Calculator().Steps().size());
    state.counters["age"] = model.Calculator().AgeCorrected();
    static const char* const kPaths[] = {"AFT example", "He/Ro example", "Monte Carlo-like"};
    state.SetLabel(std::string(kPaths[state.range(0)]) + ", " + kDamageModelItems[state.range(1)] + ", " +
                   kHePrecisionItems[state.range(2)]);
}
BENCHMARK(BM_HeKinetics)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {0, 2}})
    ->ArgNames({"path", "kinetics", "precision"})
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

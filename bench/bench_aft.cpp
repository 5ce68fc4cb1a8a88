// Speed of the AFT forward model: one Calculate per path, as a Monte Carlo run makes for every path
// it draws.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "aft/Zorvaftcalculator.h"

using namespace kavra;

namespace {

// params must stay declared before calc: members are initialised in declaration order, and calc's
// initialiser uses params.
struct Model {
    zorvAFTParams params;
    zorvAFTCalculator calc{params};
};

// The L0 values are recomputed last, after the source and the population's Kpar they are set up
// with.
void SetUpDurango(Model& m) {
    m.calc.SetAnnealingModel(1);
    m.params.SetL0Source(zorvAFTParams::kL0Constant);
    m.params.SetPopulationKpar(0, 0.0);
    m.params.RecomputeL0s();
}

void SetUpDpar(Model& m, std::vector<double> dpars, bool projected) {
    m.calc.SetAnnealingModel(0);
    m.params.SetKineticKind(0);
    m.params.SetCaxisProjection(projected);
    m.params.SetPopulationKpars(dpars);
    m.params.SetL0Source(zorvAFTParams::kL0FromKpar);
    // Each entry of dpars is one population, and each is marked as modelled by its index.
    for (std::size_t i = 0; i < dpars.size(); ++i) m.params.SetPopulationModelled(static_cast<std::int32_t>(i), true);
}

// Times run from 0 to 120 in steps of 5, with a sine wave on a rising line: k = 10 gives t = 50
// and 20 + 40 + 18 sin(7), about 71.8.
TTPath TwentyFivePointPath() {
    TTPath p;
    for (int k = 0; k < 25; ++k) {
        const double t = 5.0 * k;
        p.push_back({t, 20.0 + 0.8 * t + 18.0 * std::sin(k * 0.7)});
    }
    return p;
}

void Run(benchmark::State& state, Model& m, const TTPath& path) {
    // One untimed call first, so that work done only on a first calculation stays out of the
    // measured loop.
    m.calc.Calculate(path);
    for (auto _ : state) {
        // Consuming the result and clobbering memory keep the optimiser from dropping the
        // calculation.
        benchmark::DoNotOptimize(m.calc.Calculate(path));
        benchmark::ClobberMemory();
    }
    state.counters["steps"] = static_cast<double>(m.calc.ResampledPath().size());
}

void BM_DurangoIsothermal20C(benchmark::State& state) {
    Model m;
    SetUpDurango(m);
    Run(state, m, {{0, 20}, {100, 20}});
}
BENCHMARK(BM_DurangoIsothermal20C);

void BM_Dpar2CoolingProjected(benchmark::State& state) {
    Model m;
    SetUpDpar(m, {2.0}, true);
    // One degree per unit of time, from 120 at time 100 to 20 at time 0. The unprojected benchmark
    // uses the same path and value, so the two differ only in the projection flag.
    Run(state, m, {{0, 20}, {100, 120}});
}
BENCHMARK(BM_Dpar2CoolingProjected);

void BM_Dpar2CoolingUnprojected(benchmark::State& state) {
    Model m;
    SetUpDpar(m, {2.0}, false);
    Run(state, m, {{0, 20}, {100, 120}});
}
BENCHMARK(BM_Dpar2CoolingUnprojected);

void BM_Dpar2TotallyAnnealed(benchmark::State& state) {
    Model m;
    SetUpDpar(m, {2.0}, true);
    // Held at 150 for the whole path, against 20 in the Durango case.
    Run(state, m, {{0, 150}, {100, 150}});
}
BENCHMARK(BM_Dpar2TotallyAnnealed);

void BM_TwentyFivePointsTwoPopulations(benchmark::State& state) {
    Model m;
    // The only case here with two populations and a path of more than two points.
    SetUpDpar(m, {1.8, 2.6}, true);
    Run(state, m, TwentyFivePointPath());
}
BENCHMARK(BM_TwentyFivePointsTwoPopulations);

}  // namespace

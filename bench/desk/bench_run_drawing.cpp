// What an arriving run path costs the t-T chart while the user watches a run: drawn alone onto the
// images that hold the paths before it, against replotting the chart with every stored path. Run by hand: cmake
// -DKAVRA_BUILD_BENCH=ON, then ./kavra_deskbench (offscreen by default).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <random>

#include "app/THistoryChart.h"
#include "document/KavraDocument.h"
#include "document/McRunEngine.h"

namespace {

// A path through the chart's range with the point count of a run path with a few halvings.
kavra::TTPath RandomPath(std::mt19937& rng) {
    std::uniform_real_distribution<double> temperature(20.0, 180.0);
    kavra::TTPath path;
    constexpr int kPoints = 64;
    for (int i = 0; i < kPoints; ++i) path.push_back({100.0 * i / (kPoints - 1), temperature(rng)});
    return path;
}

struct ChartOnScreen {
    kavra::KavraDocument document;
    THistoryChart chart;
    std::mt19937 rng{7};

    explicit ChartOnScreen(std::int64_t stored) {
        document.Modeler().InsertConstraint(40, 60, 50, 90, "1E");
        document.Modeler().InsertConstraint(80, 100, 100, 140, "2E");
        chart.SetDocument(&document);
        chart.SetInverseMode(true);
        chart.resize(800, 600);
        chart.show();
        chart.BeginRunDisplay();
        for (std::int64_t i = 0; i < stored; ++i) Arrive();
        Settle();
    }
    void Arrive() {
        kavra::McPathResult r;
        r.pathClass = rng() % 4 == 0 ? kavra::PathClass::Good : kavra::PathClass::Acceptable;
        r.path = RandomPath(rng);
        chart.AddRunPath(r);
    }
    // The queued layer redraw, then the widget painted as the screen would be.
    void Settle() {
        QCoreApplication::sendPostedEvents();
        chart.repaint();
    }
};

// One arriving path, with `range(0)` paths already on the chart.
void BM_ArrivingPath(benchmark::State& state) {
    ChartOnScreen screen(state.range(0));
    for (auto _ : state) {
        screen.Arrive();
        screen.Settle();
    }
    state.counters["paths_at_end"] =
        static_cast<double>(screen.chart.RunAcceptableCount() + screen.chart.RunGoodCount());
}
BENCHMARK(BM_ArrivingPath)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Drawing all `range(0)` paths from scratch, with the whole chart: what every arriving path cost
// when each one replotted the chart.
void BM_RedrawingEveryPath(benchmark::State& state) {
    ChartOnScreen screen(state.range(0));
    for (auto _ : state) {
        screen.chart.InvalidateRunCache();
        screen.chart.replot();
        screen.chart.repaint();
    }
}
BENCHMARK(BM_RedrawingEveryPath)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// What one mouse move costs while a path point is dragged: every model of the document
// calculated on the new path. The document is the AFT example sample (two Dpar populations with
// its lengths and ages), a He model at the default precision and a passive %Ro model.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "document/KavraDocument.h"
#include "document/NewModels.h"
#include "document/Zorvprefs.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "he/Zorvhethermalmodel.h"
#include "ro/Zorvrothermalmodel.h"

using namespace kavra;

namespace {

const std::filesystem::path kExamples = std::filesystem::path(KAVRA_SOURCE_DIR) / "examples";

std::unique_ptr<zorvThermalModel> ExampleAFTModel(const zorvPrefs& prefs) {
    auto model = MakeNewAFTModel(prefs);
    auto& aft = static_cast<zorvAFTThermalModel&>(*model);
    aft.SetAnnealingModel(0);
    aft.SetKineticKind(0);
    aft.SetLengthGOFMethod(0);
    aft.SetUncertaintyMode(0);
    aft.ImportLengthFile(kExamples / "apatite-lengths.txt");
    aft.ImportAgeFile(kExamples / "apatite-ages.txt");
    aft.SetDividers({2.2});
    aft.SetPopulationModelled(0, true);
    aft.SetPopulationModelled(1, true);
    return model;
}

// The example's path with its middle point at one of two places, as a drag moves it.
TTPath DraggedPath(int move) {
    const double t = 55.0 + (move % 2 == 0 ? 0.5 : -0.5);
    return {{0, 12}, {12, 45}, {t, 68.0 + (move % 2)}, {85, 105}, {120, 175}};
}

struct ExampleDocument {
    zorvPrefs prefs;
    KavraDocument document;
    ExampleDocument(bool withHe, bool withRo) {
        document.AddModel(ExampleAFTModel(prefs));
        if (withHe) document.AddModel(MakeNewHeModel(prefs));
        if (withRo) document.AddModel(std::make_unique<zorvRoThermalModel>());
        document.SetPath(DraggedPath(0));
    }
};

void Drag(benchmark::State& state, ExampleDocument& doc) {
    int move = 0;
    for (auto _ : state) {
        doc.document.SetPath(DraggedPath(++move));
        benchmark::DoNotOptimize(doc.document.Model(0).GetGOF());
    }
    state.counters["models"] = static_cast<double>(doc.document.ModelCount());
}

void BM_DragExampleAFT(benchmark::State& state) {
    ExampleDocument doc(false, false);
    Drag(state, doc);
}
BENCHMARK(BM_DragExampleAFT)->Unit(benchmark::kMillisecond);

void BM_DragExampleAFTHeRo(benchmark::State& state) {
    ExampleDocument doc(true, true);
    Drag(state, doc);
}
BENCHMARK(BM_DragExampleAFTHeRo)->Unit(benchmark::kMillisecond);

// The same with the He model's retention onset integrated in full at every step, as before the
// weighted sum: what that saves on each move.
void BM_DragExampleAFTHeRoFullOnset(benchmark::State& state) {
    ExampleDocument doc(true, true);
    for (std::size_t i = 0; i < doc.document.ModelCount(); ++i) doc.document.Model(i).SetCalculationShortcuts(false);
    Drag(state, doc);
}
BENCHMARK(BM_DragExampleAFTHeRoFullOnset)->Unit(benchmark::kMillisecond);

void BM_DragHeOnly(benchmark::State& state) {
    zorvPrefs prefs;
    KavraDocument document;
    document.AddModel(MakeNewHeModel(prefs));
    int move = 0;
    for (auto _ : state) document.SetPath(DraggedPath(++move));
}
BENCHMARK(BM_DragHeOnly)->Unit(benchmark::kMillisecond);

// The example document with its He model under the given kinetics (and with a second, high-eU
// grain under the same kinetics, which shares the first one's annealing of the path). Unlike the
// drags above, every move makes a path never seen before: only the part older than the moved
// point (the middle one at 55 Ma, or the young one at 12 Ma) can be taken from an earlier move.
void DragWithKinetics(benchmark::State& state, std::int32_t kinetics, bool twoGrains, std::size_t point) {
    ExampleDocument doc(true, true);
    auto& he = static_cast<zorvHeThermalModel&>(doc.document.Model(1));
    he.SetDamageModel(kinetics);
    if (twoGrains) {
        auto second = MakeNewHeModel(doc.prefs);
        auto& grain = static_cast<zorvHeThermalModel&>(*second);
        grain.SetDamageModel(kinetics);
        grain.SetUppm(120.0);
        doc.document.AddModel(std::move(second));
    }
    int move = 0;
    for (auto _ : state) {
        TTPath path = DraggedPath(0);
        path[point].time += 1e-4 * ++move;
        doc.document.SetPath(path);
        benchmark::DoNotOptimize(doc.document.Model(0).GetGOF());
    }
    state.counters["models"] = static_cast<double>(doc.document.ModelCount());
    state.SetLabel(std::string(kDamageModelItems[static_cast<std::size_t>(kinetics)]) +
                   (twoGrains ? ", two He grains" : "") + (point == 1 ? ", young point" : ", middle point"));
}

void BM_DragExampleMovingHeKinetics(benchmark::State& state) {
    DragWithKinetics(state, static_cast<std::int32_t>(state.range(0)), state.range(1) != 0,
                     static_cast<std::size_t>(state.range(2)));
}
BENCHMARK(BM_DragExampleMovingHeKinetics)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {2, 1}})
    ->ArgNames({"kinetics", "twoGrains", "point"})
    ->Unit(benchmark::kMillisecond);

void BM_DragRoOnly(benchmark::State& state) {
    KavraDocument document;
    // Alone and passive it would see no history at all: calculated on the whole path.
    auto ro = std::make_unique<zorvRoThermalModel>();
    ro->SetPassive(false);
    document.AddModel(std::move(ro));
    int move = 0;
    for (auto _ : state) document.SetPath(DraggedPath(++move));
}
BENCHMARK(BM_DragRoOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

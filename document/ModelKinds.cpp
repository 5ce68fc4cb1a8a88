/*
 * Serves the model kinds through one table of function pointers, searched by the integer kind
 * code, so that generic code can make, copy, store, check and reset a model without naming its
 * class. The hooks cast to their own class and do nothing, or report no problem, when the cast
 * fails. A copy travels through memory: the record and its extras are written to bytes, read back
 * into a new model of the same kind and then prepared. Extras follow the record in the stream, so
 * writing and reading must keep that order.
 */
#include "document/ModelKinds.h"

#include "ftdata/Zorvaftthermalmodel.h"
#include "he/Zorvhedamagerecord.h"
#include "he/Zorvhethermalmodel.h"
#include "ro/Zorvrothermalmodel.h"

namespace kavra {

namespace {

// Each instantiation has the plain function-pointer type that ModelKindEntry::create needs.
template <typename Model>
std::unique_ptr<zorvThermalModel> Make() {
    return std::make_unique<Model>();
}

// The hooks check the class: a kind code alone does not make a model of that class.
std::string RoScoringProblem(const zorvThermalModel& model) {
    const auto* ro = dynamic_cast<const zorvRoThermalModel*>(&model);
    return ro && !ro->Data().HasMeasuredValue() ? "has no measured value" : "";
}

void RoClearResults(zorvThermalModel& model) {
    if (auto* ro = dynamic_cast<zorvRoThermalModel*>(&model)) ro->ClearResults();
}

std::string AFTScoringProblem(const zorvThermalModel& model) {
    const auto* aft = dynamic_cast<const zorvAFTThermalModel*>(&model);
    return aft && aft->Data().Populations().empty() ? "has no measured track lengths or grain ages" : "";
}

void AFTClearResults(zorvThermalModel& model) {
    if (auto* aft = dynamic_cast<zorvAFTThermalModel*>(&model)) aft->Calculator().ClearResults();
}

void HePrepare(zorvThermalModel& model) {
    if (auto* he = dynamic_cast<zorvHeThermalModel*>(&model)) he->Prepare();
}

std::string HeScoringProblem(const zorvThermalModel& model) {
    const auto* he = dynamic_cast<const zorvHeThermalModel*>(&model);
    if (!he) return "";
    // Checked before the age, so a model with both problems reports its parameters.
    if (!he->Calculator().Valid()) return "has invalid parameters";
    return he->Data().HasAge() ? "" : "has no measured age";
}

void HeClearResults(zorvThermalModel& model) {
    if (auto* he = dynamic_cast<zorvHeThermalModel*>(&model)) he->Calculator().ClearResults();
}

void HeWriteExtras(const zorvThermalModel& model, BinaryWriter& out) {
    const auto* he = dynamic_cast<const zorvHeThermalModel*>(&model);
    // Default settings write no bytes at all; HeReadExtras tells that case by the reader being at
    // its end.
    if (he && he->Params().Damage() != HeDamageSettings{}) WriteDamageSettings(out, he->Params().Damage());
}

void HeReadExtras(zorvThermalModel& model, BinaryReader& in) {
    auto* he = dynamic_cast<zorvHeThermalModel*>(&model);
    if (!he) return;
    // The defaults are set explicitly, so a model that held other damage settings does not keep
    // them.
    he->Params().SetDamage(in.AtEnd() ? HeDamageSettings{} : ReadDamageSettings(in));
}

// One line per kind.
const ModelKindEntry kKinds[] = {
    {ModelKind::AFT, &Make<zorvAFTThermalModel>, nullptr, &AFTScoringProblem, &AFTClearResults, nullptr, nullptr},
    {ModelKind::He, &Make<zorvHeThermalModel>, &HePrepare, &HeScoringProblem, &HeClearResults, &HeWriteExtras,
     &HeReadExtras},
    {ModelKind::Ro, &Make<zorvRoThermalModel>, nullptr, &RoScoringProblem, &RoClearResults, nullptr, nullptr},
};

}  // namespace

// Looks at the data alone: a He model with an age but invalid parameters counts as measured here,
// while HeScoringProblem reports it.
bool ModelHasMeasuredData(const zorvThermalModel& model) {
    if (const auto* aft = dynamic_cast<const zorvAFTThermalModel*>(&model)) return !aft->Data().Populations().empty();
    if (const auto* he = dynamic_cast<const zorvHeThermalModel*>(&model)) return he->Data().HasAge();
    if (const auto* ro = dynamic_cast<const zorvRoThermalModel*>(&model)) return ro->Data().HasMeasuredValue();
    return true;
}

const char* ModelKindCode(ModelKind kind) {
    switch (kind) {
        case ModelKind::AFT:
            return "AFT";
        case ModelKind::He:
            return "He";
        case ModelKind::Ro:
            return "Ro";
    }
    return "?";
}

// The entry returned lives in the static table, so it is never freed and stays valid; an unknown
// code gives null.
const ModelKindEntry* FindModelKind(std::int32_t code) {
    for (const ModelKindEntry& e : kKinds)
        if (static_cast<std::int32_t>(e.kind) == code) return &e;
    return nullptr;
}

std::unique_ptr<zorvThermalModel> CreateModelOfKind(std::int32_t code) {
    const ModelKindEntry* e = FindModelKind(code);
    return e ? e->create() : nullptr;
}

std::unique_ptr<zorvThermalModel> CopyModel(const zorvThermalModel& model) {
    const ModelKindEntry* e = FindModelKind(static_cast<std::int32_t>(model.Kind()));
    if (!e) return nullptr;
    BinaryWriter out;
    if (WriteModelRecordWithExtras(model, out) != 0) return nullptr;
    BinaryReader in(out.Bytes());
    std::unique_ptr<zorvThermalModel> copy;
    try {
        // The record starts with its kind code, which has to be consumed here because
        // ReadModelRecordWithExtras expects the reader to stand just after it.
        if (in.ReadInt32() != static_cast<std::int32_t>(e->kind)) return nullptr;
    } catch (const StreamError&) {
        return nullptr;
    }
    copy = e->create();
    if (ReadModelRecordWithExtras(*copy, in) != 0) return nullptr;
    // Runs after the extras are read, so a He model prepares with its damage settings already in
    // place.
    if (e->prepareAfterLoad) e->prepareAfterLoad(*copy);
    // Carried over by hand from the source model, not left to the record.
    copy->SetNoRefresh(model.NoRefresh());
    return copy;
}

std::int32_t WriteModelRecordWithExtras(const zorvThermalModel& model, BinaryWriter& out) {
    if (model.SaveToStream(out) != 0) return 1;
    const ModelKindEntry* e = FindModelKind(static_cast<std::int32_t>(model.Kind()));
    if (e && e->writeExtras) return GuardRecord([&] { e->writeExtras(model, out); });
    return 0;
}

std::int32_t ReadModelRecordWithExtras(zorvThermalModel& model, BinaryReader& in) {
    if (model.LoadFromStream(in) != 0) return 1;
    const ModelKindEntry* e = FindModelKind(static_cast<std::int32_t>(model.Kind()));
    return GuardRecord([&] {
        if (e && e->readExtras) e->readExtras(model, in);
        // The reader must hold exactly one model: for a kind without a readExtras hook, even one
        // byte after the record is refused.
        if (!in.AtEnd()) throw StreamError("bytes after the model record");
    });
}

}  // namespace kavra

/*
 * Creates and copies models through a table that maps each kind code to a factory and optional
 * hooks. CopyModel saves a model to memory and loads the bytes into a new one, so a copy holds
 * what the kind's records hold. Codes without a table entry give null throughout.
 */
#include "docs/ModelKinds.h"

#include "ro/Zorvrothermalmodel.h"

namespace kavra {

namespace {

template <typename Model>
std::unique_ptr<zorvThermalModel> Make() {
    return std::make_unique<Model>();
}

// The hooks check the class: a kind code alone does not make a model of that class.
std::string RoScoringProblem(const zorvThermalModel& model) {
    const auto* ro = dynamic_cast<const zorvRoThermalModel*>(&model);
    // An empty text means no objection, and a model of another class gets it too.
    return ro && !ro->Data().HasMeasuredValue() ? "has no measured value" : "";
}

void RoClearResults(zorvThermalModel& model) {
    if (auto* ro = dynamic_cast<zorvRoThermalModel*>(&model)) ro->ClearResults();
}

// One line per kind.
const ModelKindEntry kKinds[] = {
    {ModelKind::Ro, &Make<zorvRoThermalModel>, nullptr, &RoScoringProblem, &RoClearResults},
};

}  // namespace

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
    if (model.SaveToStream(out) != 0) return nullptr;
    BinaryReader in(out.Bytes());
    std::unique_ptr<zorvThermalModel> copy;
    try {
        // Besides checking the code, this moves the reader to the version field, where
        // LoadFromStream expects to start.
        if (in.ReadInt32() != static_cast<std::int32_t>(e->kind)) return nullptr;
    } catch (const StreamError&) {
        return nullptr;
    }
    copy = e->create();
    // Bytes left over mean that saving and loading disagree about the record, so the copy is
    // dropped.
    if (copy->LoadFromStream(in) != 0 || !in.AtEnd()) return nullptr;
    if (e->prepareAfterLoad) e->prepareAfterLoad(*copy);
    // The framework record does not contain this flag, so it is carried over by hand.
    copy->SetNoRefresh(model.NoRefresh());
    return copy;
}

}  // namespace kavra

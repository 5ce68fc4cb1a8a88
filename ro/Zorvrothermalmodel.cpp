/*
 * Ties parameters, measured data, calculator and fit into one thermal model. A path goes through
 * the calculator first, then the fit, and the output is refreshed last. Edits of the measured
 * value go straight to the shared data object, which the fit reads on its next calculation.
 */
#include "ro/Zorvrothermalmodel.h"

namespace kavra {

// The calculator and fit keep pointers to the objects made before them, so the members must stay
// declared in this order.
zorvRoThermalModel::zorvRoThermalModel()
    : zorvThermalModel(ModelKind::Ro, kDefaultName, kTypeName, /*passive=*/true),
      params_(std::make_unique<zorvRoParams>()),
      data_(std::make_unique<zorvRoData>()),
      calculator_(std::make_unique<zorvRoCalculator>(*params_)),
      gof_(std::make_unique<zorvRoGOF>(*calculator_, *data_, *params_)) {}

zorvRoThermalModel::~zorvRoThermalModel() {
    // The GOF and calculator refer to the parameters and data: release them first.
    gof_.reset();
    calculator_.reset();
    data_.reset();
    params_.reset();
}

// The part order is the file layout and must match LoadFromStream; the first part that fails ends
// the save with 1.
std::int32_t zorvRoThermalModel::SaveToStream(BinaryWriter& out) const {
    if (GuardRecord([&] {
            WriteFrameworkRecord(out);
            out.WriteInt32(1);
        }) != 0)
        return 1;
    if (params_->SaveToStream(out) != 0) return 1;
    if (calculator_->SaveToStream(out) != 0) return 1;
    if (data_->SaveToStream(out) != 0) return 1;
    return gof_->SaveToStream(out);
}

std::int32_t zorvRoThermalModel::LoadFromStream(BinaryReader& in) {
    if (GuardRecord([&] {
            ReadFrameworkRecord(in);
            in.ReadInt32();
        }) != 0)
        return 1;
    if (params_->LoadFromStream(in) != 0) return 1;
    if (calculator_->LoadFromStream(in) != 0) return 1;
    if (data_->LoadFromStream(in) != 0) return 1;
    return gof_->LoadFromStream(in);
}

void zorvRoThermalModel::ResetName() {
    SetName(kDefaultName);
    if (Document()) Document()->MakeModelNameUnique(*this);
}

std::int32_t zorvRoThermalModel::CalculateOnPath(const TTPath& path) {
    const std::int32_t produced = calculator_->CalculateOnPath(path);
    // The fit reads the calculator's value and state, so it has to follow the calculation.
    if (produced != 0) gof_->Calculate();
    RefreshOutput();
    return produced;
}

// Stores and displays the value without recalculating the fit; the caller has to start that.
void zorvRoThermalModel::SetMeasuredRo(double ro) {
    data_->ro = ro;
    RefreshMeasured();
}

void zorvRoThermalModel::SetMeasuredRoError(double error) {
    data_->error = error;
    RefreshMeasured();
}

void zorvRoThermalModel::ClearResults() {
    // Only the state is reset: the calculator's old number remains, so readers must check State()
    // before using Ro().
    calculator_->ClearResult();
    gof_->SetGOF(0.0);
    RefreshOutput();
}

}  // namespace kavra

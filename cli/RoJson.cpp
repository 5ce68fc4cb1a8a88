// The Ro model in sample descriptions: keys as the Ro input frame edits them, results as the
// output frame shows them.

#include "cli/CliSupport.h"
#include "ro/Zorvrothermalmodel.h"

namespace kavra::cli {

namespace {

std::unique_ptr<zorvThermalModel> CreateRo(const json& object, const SampleContext&) {
    KeyReader r(object, "Ro model");
    r.RejectUnknown({"name", "passive", "ro", "error"});
    auto model = std::make_unique<zorvRoThermalModel>();
    if (r.Has("name")) model->SetName(r.String("name"));
    if (r.Has("passive")) model->SetPassive(r.Bool("passive"));
    if (r.Has("ro")) model->SetMeasuredRo(r.Number("ro"));
    if (r.Has("error")) model->SetMeasuredRoError(r.Number("error"));
    return model;
}

void RoResults(const zorvThermalModel& model, ojson& out) {
    const auto& ro = static_cast<const zorvRoThermalModel&>(model);
    out["ro"] = static_cast<double>(ro.Calculator().Ro());
    out["state"] = ro.Calculator().State();
}

void RoInputs(const zorvThermalModel& model, ojson& out) {
    const auto& ro = static_cast<const zorvRoThermalModel&>(model);
    out["name"] = ro.GetName();
    out["passive"] = ro.IsPassive();
    out["ro"] = ro.Data().ro;
    out["error"] = ro.Data().error;
}

const bool registered = RegisterModelJson({"Ro", CreateRo, RoResults, RoInputs});

}  // namespace

}  // namespace kavra::cli

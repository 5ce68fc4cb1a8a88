/*
 * Makes new models ready for use: AFT and He models take their preferences, and Ro keeps its class
 * defaults.
 */
#include "document/NewModels.h"

#include "ftdata/Zorvaftthermalmodel.h"
#include "he/Zorvhethermalmodel.h"
#include "ro/Zorvrothermalmodel.h"

namespace kavra {

std::unique_ptr<zorvThermalModel> MakeNewAFTModel(const zorvPrefs& prefs) {
    auto model = std::make_unique<zorvAFTThermalModel>();
    ApplyToAFTModel(prefs.aftPrefs, *model);
    return model;
}

std::unique_ptr<zorvThermalModel> MakeNewHeModel(const zorvPrefs& prefs) {
    auto model = std::make_unique<zorvHeThermalModel>();
    // Preferences go in first, because Prepare settles the model from them.
    ApplyToHeModel(prefs.hePrefs, *model);
    // Mineral after the calibration, alpha mode the mineral allows, retention ready.
    model->Prepare();
    // The name follows the mineral, so it is reset only after Prepare has settled that.
    model->ResetName();
    return model;
}

std::unique_ptr<zorvThermalModel> MakeNewModel(ModelKind kind, const zorvPrefs& prefs) {
    switch (kind) {
        case ModelKind::AFT:
            return MakeNewAFTModel(prefs);
        case ModelKind::He:
            return MakeNewHeModel(prefs);
        case ModelKind::Ro:
            return std::make_unique<zorvRoThermalModel>();  // Ro has no preferences
    }
    // Reached when kind holds a value outside the enumerators above.
    return nullptr;
}

}  // namespace kavra

#pragma once
// New thermal models as "Add AFT model" and "Add He model" make them: the preference defaults
// applied, then the settling their input frames would do. The desktop and the console share it.

#include <memory>

#include "core/Zorvthermalmodel.h"
#include "document/Zorvprefs.h"

namespace kavra {

std::unique_ptr<zorvThermalModel> MakeNewAFTModel(const zorvPrefs& prefs);
// The calibration and mineral follow the preferences, so the model is named after its mineral
// ("He Zircon") once a document takes it.
std::unique_ptr<zorvThermalModel> MakeNewHeModel(const zorvPrefs& prefs);
// The kinds with preferences; nothing for the others.
std::unique_ptr<zorvThermalModel> MakeNewModel(ModelKind kind, const zorvPrefs& prefs);

}  // namespace kavra

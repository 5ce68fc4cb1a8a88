#pragma once
// The He keys of radiation-damage kinetics, shared by sample descriptions and `kavra convert`.

#include <string>

#include "cli/CliSupport.h"
#include "he/Zorvhedamage.h"

namespace kavra::cli {

// Writes "damageModel", and for settings other than the defaults "rmr0" and "damageParameters"
// (the chosen model's constants that differ from their defaults; kappa when it was given).
void HeDamageToJson(const HeDamageSettings& s, ojson& out);
// Applies the keys "damageModel", "rmr0" and "damageParameters" of a He model object to `s`, in
// that order; absent keys leave `s` as it is. `where` names the model in messages. An unknown
// switch or parameter name, or a name of the other model, is an error naming it.
void HeDamageFromJson(const json& object, HeDamageSettings& s, const std::string& where);

}  // namespace kavra::cli

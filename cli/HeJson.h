#pragma once
// The He keys of radiation-damage kinetics as `kavra convert` writes them.

#include <string>

#include "cli/CliSupport.h"
#include "he/Zorvhedamage.h"

namespace kavra::cli {

// Writes "damageModel", and for settings other than the defaults "rmr0" and "damageParameters"
// (the chosen model's constants that differ from their defaults; kappa when it was given).
void HeDamageToJson(const HeDamageSettings& s, ojson& out);
}  // namespace kavra::cli

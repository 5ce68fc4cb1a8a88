#pragma once
// The stored form of one He model's radiation-damage settings (the document's "HEDM" chunk holds
// one per He model): int32 damageModel, float64 rmr0, uint8 kappa given, float64 gasConstant,
// then int32 n and n float64 RDAAM constants, int32 m and m float64 ZRDAAM constants, each list in
// the order of the named-constant table (gasConstant apart). A shorter list leaves the missing
// constants at their defaults, so constants added at the end of a table read older files.

#include "core/BinaryStream.h"
#include "he/Zorvhedamage.h"

namespace kavra {

void WriteDamageSettings(BinaryWriter& out, const HeDamageSettings& s);
// StreamError when the bytes end early or hold what no writer writes (an unknown switch, a flag
// other than 0 or 1, more constants than the table has).
HeDamageSettings ReadDamageSettings(BinaryReader& in);

}  // namespace kavra

#include "he/Zorvhedamagerecord.h"

#include <string>

namespace kavra {

namespace {

// The constants of one model without the shared gasConstant, in table order.
std::size_t OwnCount(std::int32_t model) {
    std::size_t n = 0;
    for (const DamageParamInfo& p : DamageParameters(model))
        if (p.model == model) ++n;
    return n;
}

void WriteConstants(BinaryWriter& out, const HeDamageSettings& s, std::int32_t model) {
    out.WriteInt32(static_cast<std::int32_t>(OwnCount(model)));
    for (const DamageParamInfo& p : DamageParameters(model)) {
        if (p.model != model) continue;
        // kappa as stored: while it follows rmr0 the stored value is not the one in effect.
        out.WriteFloat64(p.name == "kappa" ? s.rdaam.kappa : *GetDamageParameter(s, model, p.name));
    }
}

void ReadConstants(BinaryReader& in, HeDamageSettings& s, std::int32_t model) {
    const std::int32_t n = in.ReadCount(8);
    if (static_cast<std::size_t>(n) > OwnCount(model))
        throw StreamError("more damage constants (" + std::to_string(n) + ") than the model has");
    std::int32_t read = 0;
    for (const DamageParamInfo& p : DamageParameters(model)) {
        if (p.model != model) continue;
        if (read++ == n) break;
        SetDamageParameter(s, model, p.name, in.ReadFloat64());
    }
}

}  // namespace

void WriteDamageSettings(BinaryWriter& out, const HeDamageSettings& s) {
    out.WriteInt32(s.damageModel);
    out.WriteFloat64(s.rmr0);
    out.WriteBool(s.kappaGiven);
    out.WriteFloat64(s.gasConstant);
    WriteConstants(out, s, kDamageRdaam);
    WriteConstants(out, s, kDamageZrdaam);
}

HeDamageSettings ReadDamageSettings(BinaryReader& in) {
    HeDamageSettings s;
    s.damageModel = in.ReadInt32();
    if (s.damageModel < kDamageFixed || s.damageModel >= static_cast<std::int32_t>(kDamageModelItems.size()))
        throw StreamError("unknown diffusion-kinetics model " + std::to_string(s.damageModel));
    s.rmr0 = in.ReadFloat64();
    const std::uint8_t kappaGiven = in.ReadUInt8();
    if (kappaGiven > 1) throw StreamError("a flag byte other than 0 or 1");
    s.gasConstant = in.ReadFloat64();
    ReadConstants(in, s, kDamageRdaam);
    ReadConstants(in, s, kDamageZrdaam);
    // Reading kappa marks it given; the file says whether it was.
    s.kappaGiven = kappaGiven != 0;
    return s;
}

}  // namespace kavra

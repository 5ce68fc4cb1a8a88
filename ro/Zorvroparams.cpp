/*
 * Builds the fixed reaction table and reads and writes the records of the settings and of the
 * measured value. Each load mirrors the field order of its save, since the records hold bare
 * values without tags.
 */
#include "ro/Zorvroparams.h"

namespace kavra {

// An index other than 0 yields an empty string, not a null pointer.
const char* zorvRoParams::CalibrationName(std::int32_t index) {
    return index == 0 ? "EASY %Ro (Sweeney and Burnham, 1990)" : "";
}

std::array<RoReaction, zorvRoParams::kReactionCount> zorvRoParams::EasyRoReactions() {
    // Sweeney and Burnham (1990): weights add up to 0.85, energies from 34 to 72 kcal/mol.
    static constexpr double kWeights[kReactionCount] = {0.03, 0.03, 0.04, 0.04, 0.05, 0.05, 0.06, 0.04, 0.04, 0.07,
                                                        0.06, 0.06, 0.06, 0.05, 0.05, 0.04, 0.03, 0.02, 0.02, 0.01};
    std::array<RoReaction, kReactionCount> r{};
    // The energy follows from the index in 2 kcal/mol steps: entry 9 pairs weight 0.07 with 52
    // kcal/mol.
    for (std::int32_t i = 0; i < kReactionCount; ++i) r[static_cast<std::size_t>(i)] = {kWeights[i], 34.0 + 2.0 * i};
    return r;
}

std::int32_t zorvRoParams::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(1);
        out.WriteInt32(calibration);
        out.WriteFloat32(referenceTemperature);
    });
}

std::int32_t zorvRoParams::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] {
        in.ReadInt32();
        // Both values are read before either member is assigned, so a read that throws leaves the
        // settings as they were.
        const std::int32_t c = in.ReadInt32();
        const float t = in.ReadFloat32();
        calibration = c;
        referenceTemperature = t;
    });
}

std::int32_t zorvRoData::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(1);
        out.WriteFloat64(ro);
        out.WriteFloat64(error);
    });
}

std::int32_t zorvRoData::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] {
        in.ReadInt32();
        // Held in locals for the same reason: value and error change together or not at all.
        const double r = in.ReadFloat64();
        const double e = in.ReadFloat64();
        ro = r;
        error = e;
    });
}

}  // namespace kavra

#pragma once
// Settings of a vitrinite reflectance model: the calibration and the EASY %Ro reaction set.

#include <array>
#include <cstdint>

#include "core/BinaryStream.h"

namespace kavra {

struct RoReaction {
    double weight;            // stoichiometric weight f
    double activationEnergy;  // kcal/mol
};

class zorvRoParams {
public:
    static constexpr std::int32_t kReactionCount = 20;
    static constexpr double kFrequencyFactor = 1e13;  // per second, shared by every reaction
    static constexpr double kTotalWeight = 0.85;      // reactive fraction of the vitrinite

    std::int32_t calibration = 0;  // 0: EASY %Ro, the only one
    // Kept in the record; the calculation does not use it.
    float referenceTemperature = 25.0f;
    // The reaction set is fixed by the calibration and never stored.
    std::array<RoReaction, kReactionCount> reactions = EasyRoReactions();

    static const char* CalibrationName(std::int32_t index);
    static std::array<RoReaction, kReactionCount> EasyRoReactions();

    // int32 version 1, int32 calibration, float32 reference temperature.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);
};

// The measured mean reflectance and its 1σ.
struct zorvRoData {
    double ro = 0.0;
    double error = 0.0;
    bool HasMeasuredValue() const { return ro > 1e-9; }
    // int32 version 1, float64 ro, float64 error.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);
};

}  // namespace kavra

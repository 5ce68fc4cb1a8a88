#pragma once
// The settings a new (U-Th)/He model starts with, including the numbers of its "Other"
// calibration. The program-wide preferences hold one of these.

#include <cstdint>

#include "core/BinaryStream.h"

namespace kavra {

class zorvHeThermalModel;

struct zorvHePrefs {
    std::int32_t calibration = 0;  // index into the calibration table
    double radius = 100.0;         // µm
    std::int32_t ageToReport = 0;
    std::int32_t alphaMode = 2;        // "Redistribution"
    std::int32_t alphaCorrection = 0;  // "Orsbeck in prep."
    std::int32_t geometry = 0;         // "Sphere"
    std::int32_t otherMineral = 0;
    double otherActivationEnergy = 32.9;  // kcal/mol
    double otherDiffusivity = 50.0;
    std::int32_t otherDiffusivityForm = 0;

    friend bool operator==(const zorvHePrefs&, const zorvHePrefs&) = default;

    // He preferences record, version 1, 68 bytes; the four "Other" numbers sit in one 32-byte
    // block with two reserved gaps.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);
};

// Seeds a new model: parameters, geometry, the "Other" calibration's numbers, then the default
// calibration. An index outside the tables leaves the built-in choice.
void ApplyToHeModel(const zorvHePrefs& prefs, zorvHeThermalModel& model);

}  // namespace kavra

#pragma once
// The settings a new AFT model starts with, as the preferences keep them, and their seeding of a
// new model.

#include <cstdint>
#include <vector>

#include "aft/Zorvaftkinetics.h"
#include "core/BinaryStream.h"

namespace kavra {

class zorvAFTThermalModel;

struct zorvAFTPrefs {
    static constexpr std::int32_t kRecordVersion = 2;

    std::int32_t annealingModel = 0;
    std::int32_t projectionModel = 0;
    std::int32_t caxisProjection = 0;  // 0 Off, 1 On
    std::int32_t cfIrradiated = 0;     // 0 Off, 1 On
    std::int32_t uncertaintyMode = 0;
    std::int32_t zetaMode = 0;
    std::int32_t kparKind = 0;         // −1 none, 0–4
    std::int32_t lengthGOFMethod = 1;  // Kuiper's statistic
    double kparValue = 1.65;
    double lengthReductionStd = 0.893;
    std::int32_t l0Source = 1;  // From Kpar
    double constantL0 = 16.3;
    std::vector<loDef> loDefs = zorvAFTKinetics().LoDefs();
    double dparConvSlope = 1.0;
    double dparConvIntercept = 0.0;
    // Default axis maximum per kind for plotting the kinetic parameter; no calculation uses it.
    std::vector<double> axisMax = {5.0, 1.0, 2.0, 3.5, 1.0};

    // The AFT part of the preferences file: 288 bytes with five kinds. Version 1 records lack the
    // length GOF method, which then keeps its value. 0 success, 1 failure; the fields read before
    // a failure keep what was read.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

    bool operator==(const zorvAFTPrefs&) const = default;
};

// Seeds a newly made model with the preferences, then lets the model settle as its input frame
// would show it. Values outside their tables (a damaged file) leave the model's own setting.
void ApplyToAFTModel(const zorvAFTPrefs& prefs, zorvAFTThermalModel& model);

}  // namespace kavra

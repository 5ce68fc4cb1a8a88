#pragma once
// The minerals a (U-Th)/He model can be applied to, with their alpha stopping distances, and the
// published helium diffusion calibrations. Both tables are built in code; only the current
// indices and the editable "Other" calibration travel in documents.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/BinaryStream.h"

namespace kavra {

struct zorvHeMineral {
    std::string name;
    double stopU238 = 0.0;   // mean alpha stopping distance of the 238U chain, µm
    double stopU235 = 0.0;   // 235U chain, µm
    double stopTh232 = 0.0;  // 232Th chain, µm
};

class zorvHeMinerals {
public:
    static constexpr std::int32_t kApatite = 0;
    static constexpr std::int32_t kTitanite = 1;
    static constexpr std::int32_t kZircon = 2;
    static constexpr std::int32_t kOther = 3;

    zorvHeMinerals();

    // False, and nothing changes, for an index outside the table.
    bool SetCurrent(std::int32_t index);
    std::int32_t CurrentIndex() const { return current_; }
    const zorvHeMineral& Current() const { return minerals_[static_cast<std::size_t>(current_)]; }
    std::int32_t Count() const { return static_cast<std::int32_t>(minerals_.size()); }
    const zorvHeMineral& Mineral(std::int32_t index) const { return minerals_.at(static_cast<std::size_t>(index)); }
    bool IsValidIndex(std::int32_t index) const { return index >= 0 && index < Count(); }

    // Ejection and redistribution need stopping distances; "Other" has none.
    static bool IsAlphaCapable(const zorvHeMineral& mineral) {
        return mineral.stopU238 > 0.0 && mineral.stopTh232 > 0.0;
    }
    bool CurrentIsAlphaCapable() const { return IsAlphaCapable(Current()); }

    // int32 version 1, int32 current. A current index outside the table is a read error.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

private:
    std::vector<zorvHeMineral> minerals_;
    std::int32_t current_ = 0;
};

// How a calibration's diffusivity at infinite temperature is given.
enum class DiffusivityForm : std::int32_t { D0 = 0, D0OverA2 = 1, LogD0 = 2, LogD0OverA2 = 3 };
inline constexpr std::int32_t kDiffusivityFormCount = 4;
inline constexpr std::array<const char*, kDiffusivityFormCount> kDiffusivityFormItems{"Do", "Do/a²", "log(Do)",
                                                                                      "log(Do/a²)"};
// "cm²/sec" for the D0 forms, "1/sec" for the D0/a² forms.
const char* DiffusivityUnits(std::int32_t form);

// D0 in cm²/s from a diffusivity in the given form, for a grain of radius radiusMicrons.
double D0FromDiffusivity(double diffusivity, std::int32_t form, double radiusMicrons);

struct zorvHeCalibration {
    std::string name;
    std::string material;
    double activationEnergy = 0.0;  // kcal/mol
    double diffusivity = 0.0;       // in the form below
    std::int32_t diffusivityForm = 0;
    std::int32_t mineral = 0;  // index into the mineral table

    // The one entry the user may edit is recognised by its name.
    bool IsEditable() const { return name == "Other"; }
};

class zorvHeCalibrations {
public:
    zorvHeCalibrations();

    bool SetCurrent(std::int32_t index);
    std::int32_t CurrentIndex() const { return current_; }
    const zorvHeCalibration& Current() const { return calibrations_[static_cast<std::size_t>(current_)]; }
    std::int32_t Count() const { return static_cast<std::int32_t>(calibrations_.size()); }
    const zorvHeCalibration& Calibration(std::int32_t index) const {
        return calibrations_.at(static_cast<std::size_t>(index));
    }
    bool IsValidIndex(std::int32_t index) const { return index >= 0 && index < Count(); }

    // Each edits the current entry. Form and mineral refuse values outside their lists.
    void SetActivationEnergy(double value) { CurrentEntry().activationEnergy = value; }
    void SetDiffusivity(double value) { CurrentEntry().diffusivity = value; }
    bool SetDiffusivityForm(std::int32_t form);
    bool SetMineral(std::int32_t index);

    // D0 in cm²/s of the current calibration for a grain of the given radius.
    double CurrentD0(double radiusMicrons) const {
        return D0FromDiffusivity(Current().diffusivity, Current().diffusivityForm, radiusMicrons);
    }

    // Version 2: int32 2, int32 current, the last entry as a calibration record. Version 1 (read
    // only) carries a count and that many entries.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

private:
    zorvHeCalibration& CurrentEntry() { return calibrations_[static_cast<std::size_t>(current_)]; }
    std::vector<zorvHeCalibration> calibrations_;
    std::int32_t current_ = 0;
};

// What every calibration list shows: "Farley, 2000 (Durango Apatite)", or "Other" alone.
std::string CalibrationLabel(const zorvHeCalibration& calibration, const zorvHeMinerals& minerals);

}  // namespace kavra

/*
 * Holds the mineral and calibration tables behind a helium model, turns a calibration's
 * diffusivity into D0, and reads and writes the short records that restore a user's choices. The
 * constructors fill the tables, so a record carries only what can differ: the current index and,
 * for calibrations, the last entry. Loading therefore lays stored numbers over entries that
 * already have their names. A stored or requested index is checked before it becomes current,
 * because Current() does not check it again.
 */
#include "he/Zorvheminerals.h"

#include <cmath>

#include "core/Kavrautils.h"

namespace kavra {

namespace {

// One calibration record: version, E, diffusivity, form, mineral; version 1 adds the entry's
// name and material, which are not taken over.
void WriteCalibration(BinaryWriter& out, const zorvHeCalibration& c) {
    out.WriteInt32(2);
    out.WriteFloat64(c.activationEnergy);
    out.WriteFloat64(c.diffusivity);
    out.WriteInt32(c.diffusivityForm);
    out.WriteInt32(c.mineral);
}

// The entry to update comes in by value, so its name and material survive the load, and a throw
// leaves the caller's entry untouched.
zorvHeCalibration ReadCalibration(BinaryReader& in, zorvHeCalibration into) {
    const std::int32_t version = in.ReadInt32();
    into.activationEnergy = in.ReadFloat64();
    into.diffusivity = in.ReadFloat64();
    into.diffusivityForm = in.ReadInt32();
    into.mineral = in.ReadInt32();
    // These strings end a version 1 record; they must be read so that the stream stands at
    // whatever follows.
    if (version == 1) {
        ReadString(in);
        ReadString(in);
    }
    // A form or mineral outside the lists would index past the tables later on.
    if (into.diffusivityForm < 0 || into.diffusivityForm >= kDiffusivityFormCount)
        throw StreamError("calibration record: unknown diffusivity form");
    if (into.mineral < 0 || into.mineral > zorvHeMinerals::kOther)
        throw StreamError("calibration record: unknown mineral");
    return into;
}

// The smallest calibration record: version, two float64, two int32.
constexpr std::size_t kCalibrationRecordBytes = 4 + 8 + 8 + 4 + 4;

}  // namespace

// The order must match kApatite to kOther, since constants and stored indices address entries by
// position. The zeros of "Other" make IsAlphaCapable false.
zorvHeMinerals::zorvHeMinerals()
    : minerals_{{"Apatite", 19.68, 22.83, 22.46},
                {"Titanite", 17.78, 21.01, 20.68},
                {"Zircon", 16.65, 19.64, 19.32},
                {"Other", 0.0, 0.0, 0.0}} {}

bool zorvHeMinerals::SetCurrent(std::int32_t index) {
    if (!IsValidIndex(index)) return false;
    current_ = index;
    return true;
}

std::int32_t zorvHeMinerals::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(1);
        out.WriteInt32(current_);
    });
}

// A refused index leaves the previously selected mineral in place.
std::int32_t zorvHeMinerals::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] {
        in.ReadInt32();
        const std::int32_t current = in.ReadInt32();
        if (!IsValidIndex(current)) throw StreamError("minerals record: current mineral outside the table");
        current_ = current;
    });
}

const char* DiffusivityUnits(std::int32_t form) {
    return (form == 1 || form == 3) ? "1/sec" : "cm²/sec";
}

double D0FromDiffusivity(double diffusivity, std::int32_t form, double radiusMicrons) {
    const double a = radiusMicrons * 0.0001;  // cm
    switch (form) {
        case 1:
            return a * diffusivity * a;
        case 2:
            return std::pow(10.0, diffusivity);
        case 3:
            return std::pow(10.0, diffusivity) * a * a;
        default:
            return diffusivity;
    }
}

// "Other" must stay last and keep its name: saving takes the last entry, and IsEditable goes by
// the name.
zorvHeCalibrations::zorvHeCalibrations()
    : calibrations_{{"Farley, 2000", "Durango", 32.9, 50.0, 0, zorvHeMinerals::kApatite},
                    {"Wolf et al., 1996", "", 36.3, 7.82, 3, zorvHeMinerals::kApatite},
                    {"Reiners and Farley, 1999", "", 44.6, 59.0, 0, zorvHeMinerals::kTitanite},
                    {"Reiners et al., 2004", "", 40.4, 0.46, 0, zorvHeMinerals::kZircon},
                    {"Other", "", 32.9, 50.0, 0, zorvHeMinerals::kApatite}} {}

bool zorvHeCalibrations::SetCurrent(std::int32_t index) {
    if (!IsValidIndex(index)) return false;
    current_ = index;
    return true;
}

bool zorvHeCalibrations::SetDiffusivityForm(std::int32_t form) {
    if (form < 0 || form >= kDiffusivityFormCount) return false;
    CurrentEntry().diffusivityForm = form;
    return true;
}

bool zorvHeCalibrations::SetMineral(std::int32_t index) {
    if (index < 0 || index > zorvHeMinerals::kOther) return false;
    CurrentEntry().mineral = index;
    return true;
}

std::int32_t zorvHeCalibrations::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(2);
        out.WriteInt32(current_);
        WriteCalibration(out, calibrations_.back());
    });
}

// The current index is read early but checked last, because a version 1 record can shorten the
// table it must fit. With five built-in entries, a count of 3 leaves three and accepts 0 to 2; a
// count of 7 updates all five, drops two and refuses a current of 5.
std::int32_t zorvHeCalibrations::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] {
        const std::int32_t version = in.ReadInt32();
        const std::int32_t current = in.ReadInt32();
        if (version != 1) {
            calibrations_.back() = ReadCalibration(in, calibrations_.back());
        } else {
            const std::int32_t count = in.ReadCount(kCalibrationRecordBytes);
            if (count < 1) throw StreamError("calibrations record: no entries");
            // The table keeps its first `count` entries; entries beyond the built-in table are
            // read to keep the stream in step and then dropped.
            if (count < Count()) {
                calibrations_.resize(static_cast<std::size_t>(count));
                if (current_ >= count) current_ = 0;  // never left pointing past a cut table
            }
            for (std::int32_t i = 0; i < count; ++i) {
                if (i < Count())
                    calibrations_[static_cast<std::size_t>(i)] =
                        ReadCalibration(in, calibrations_[static_cast<std::size_t>(i)]);
                else
                    ReadCalibration(in, zorvHeCalibration{});
            }
        }
        if (!IsValidIndex(current)) throw StreamError("calibrations record: current calibration outside the table");
        current_ = current;
    });
}

std::string CalibrationLabel(const zorvHeCalibration& calibration, const zorvHeMinerals& minerals) {
    if (calibration.IsEditable()) return calibration.name;
    std::string label = calibration.name + " (";
    if (!calibration.material.empty()) label += calibration.material + " ";
    // The index is tested first because Mineral() throws for one outside the table.
    const std::string mineral =
        minerals.IsValidIndex(calibration.mineral) ? minerals.Mineral(calibration.mineral).name : "?";
    return label + mineral + ")";
}

}  // namespace kavra

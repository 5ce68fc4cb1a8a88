/*
 * Stores the starting values of new helium models as a fixed-size record and copies them into a
 * model. Saving and loading walk the same field order, reserved gaps included. Applying the values
 * only stores them: ApplyToHeModel does not call the model's Prepare, which derives the current
 * mineral from the chosen calibration or damage kinetics.
 */
#include "he/Zorvheprefs.h"

#include "he/Zorvhethermalmodel.h"

namespace kavra {

std::int32_t zorvHePrefs::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(1);
        out.WriteInt32(calibration);
        out.WriteFloat64(radius);
        out.WriteInt32(ageToReport);
        out.WriteInt32(alphaMode);
        out.WriteInt32(alphaCorrection);
        out.WriteInt32(geometry);
        out.WriteInt32(otherMineral);
        out.WriteFloat64(otherActivationEnergy);
        out.WriteFloat64(otherDiffusivity);
        // The record has 52 bytes up to here; this gap of 8, the form's 4 and the closing 4 make
        // up the 68.
        out.WriteZeros(8);
        out.WriteInt32(otherDiffusivityForm);
        out.WriteZeros(4);
    });
}

std::int32_t zorvHePrefs::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] {
        in.ReadInt32();
        calibration = in.ReadInt32();
        radius = in.ReadFloat64();
        ageToReport = in.ReadInt32();
        alphaMode = in.ReadInt32();
        alphaCorrection = in.ReadInt32();
        geometry = in.ReadInt32();
        otherMineral = in.ReadInt32();
        otherActivationEnergy = in.ReadFloat64();
        otherDiffusivity = in.ReadFloat64();
        in.Skip(8);
        otherDiffusivityForm = in.ReadInt32();
        in.Skip(4);
    });
}

void ApplyToHeModel(const zorvHePrefs& prefs, zorvHeThermalModel& model) {
    zorvHeParams& params = model.Params();
    params.SetRadius(prefs.radius);
    params.SetAgeToReport(prefs.ageToReport);
    params.SetAlphaMode(prefs.alphaMode);
    params.SetAlphaCorrection(prefs.alphaCorrection);
    model.Calculator().SetGeometry(prefs.geometry);
    zorvHeCalibrations& calibrations = params.Calibrations();
    // The last entry is selected first because the four setters below change whichever entry is
    // current. Only then can the default calibration be chosen, with entry 0 as the fallback.
    calibrations.SetCurrent(calibrations.Count() - 1);
    calibrations.SetActivationEnergy(prefs.otherActivationEnergy);
    calibrations.SetDiffusivity(prefs.otherDiffusivity);
    calibrations.SetDiffusivityForm(prefs.otherDiffusivityForm);
    calibrations.SetMineral(prefs.otherMineral);
    if (!calibrations.SetCurrent(prefs.calibration)) calibrations.SetCurrent(0);
}

}  // namespace kavra

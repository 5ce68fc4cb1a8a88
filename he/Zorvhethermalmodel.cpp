/*
 * Ties the parameters, calculator, measured data and fit of one helium model together and keeps
 * them in step when a setting changes. A typical setter checks its value, stores it in params_,
 * then calls RefreshRetention to rebuild the calculator's factors and RefreshMeasured for the
 * measured side. Changes that can affect the mineral settle it and the alpha mode before that
 * rebuild. Setters that return bool give false for a refused value and leave the settings as they
 * were.
 */
#include "he/Zorvhethermalmodel.h"

#include <algorithm>

namespace kavra {

// The name is set in the body because DefaultName reads the mineral and damage choice out of
// params_.
zorvHeThermalModel::zorvHeThermalModel()
    : zorvThermalModel(ModelKind::He, "", "HeModel"),
      data_(params_),
      calculator_(params_),
      gof_(calculator_, data_, params_) {
    SetName(DefaultName());
}

std::string zorvHeThermalModel::DefaultName() const {
    std::string name = "He " + params_.Minerals().Current().name;
    switch (params_.Damage().damageModel) {
        case kDamageRdaam:
            return name + " RDAAM";
        case kDamageZrdaam:
            return name + " ZRDAAM";
        default:
            return name;
    }
}

// With the base "He Apatite", "He Apatite 2" passes and "He Apatite old" does not. A bare trailing
// space fails the length test; without that test, all_of over no characters would return true.
bool zorvHeThermalModel::HasDefaultName() const {
    const std::string name = GetName();
    const std::string base = DefaultName();
    if (name == base) return true;
    // "He Apatite 2": the document's way of keeping names apart.
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != ' ')
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(base.size()) + 1, name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

void zorvHeThermalModel::ResetName() {
    SetName(DefaultName());
    if (Document()) Document()->MakeModelNameUnique(*this);
}

void zorvHeThermalModel::SetOthersPassive(bool flag) {
    zorvThermalModel::SetOthersPassive(flag);
    calculator_.SetTrackOnset(flag);
}

std::int32_t zorvHeThermalModel::CalculateOnPath(const TTPath& path) {
    const std::int32_t r = calculator_.CalculateOnPath(path);
    // A zero result skips the fit, but the output is refreshed either way.
    if (r != 0) gof_.Calculate();
    RefreshOutput();
    return r;
}

std::int32_t zorvHeThermalModel::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        WriteFrameworkRecord(out);
        out.WriteInt32(1);
        if (params_.SaveToStream(out) != 0) throw StreamError("He parameters");
        if (calculator_.SaveToStream(out) != 0) throw StreamError("He calculator");
        if (data_.SaveToStream(out) != 0) throw StreamError("He data");
        if (gof_.SaveToStream(out) != 0) throw StreamError("He fit");
    });
}

// The parts must be read in the order SaveToStream wrote them. This method does not call Prepare,
// which is what re-derives the mineral and rebuilds the retention factors.
std::int32_t zorvHeThermalModel::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] {
        ReadFrameworkRecord(in);
        in.ReadInt32();
        if (params_.LoadFromStream(in) != 0) throw StreamError("He parameters");
        if (calculator_.LoadFromStream(in) != 0) throw StreamError("He calculator");
        if (data_.LoadFromStream(in) != 0) throw StreamError("He data");
        if (gof_.LoadFromStream(in) != 0) throw StreamError("He fit");
    });
}

// ApplyCalibration goes first because it can change the mineral and the alpha mode, and both must
// be settled before the calculator is set up.
void zorvHeThermalModel::Prepare() {
    ApplyCalibration();
    RefreshRetention();
}

void zorvHeThermalModel::RefreshRetention() {
    // When the calculator reports itself invalid, nothing below runs, so neither the factors nor
    // the corrected age are updated.
    if (!calculator_.CheckValid()) return;
    calculator_.Setup();
    calculator_.UpdateRetentionFactors();
    ShowCorrectedAge();
}

void zorvHeThermalModel::ShowCorrectedAge() {
    calculator_.CorrectMeasuredAge(static_cast<float>(data_.Age()));
}

void zorvHeThermalModel::ApplyCalibration() {
    // Damage kinetics belong to one mineral; otherwise the calibration says which.
    switch (params_.Damage().damageModel) {
        case kDamageRdaam:
            params_.Minerals().SetCurrent(zorvHeMinerals::kApatite);
            break;
        case kDamageZrdaam:
            params_.Minerals().SetCurrent(zorvHeMinerals::kZircon);
            break;
        default:
            params_.Minerals().SetCurrent(params_.Calibrations().Current().mineral);
            break;
    }
    // The mineral just selected may lack stopping distances, so the alpha mode is checked after
    // every choice.
    RefreshAlpha();
}

// Unlike SetDamage, this leaves the model's name as it is.
bool zorvHeThermalModel::SetDamageSettings(const HeDamageSettings& settings) {
    if (settings.damageModel < kDamageFixed ||
        settings.damageModel >= static_cast<std::int32_t>(kDamageModelItems.size()))
        return false;
    params_.SetDamage(settings);
    ApplyCalibration();
    RefreshRetention();
    RefreshMeasured();
    return true;
}

// This works one way: moving to "Other" turns Redistribution into None, and going back to apatite
// leaves None until SetAlphaMode is called.
void zorvHeThermalModel::RefreshAlpha() {
    if (!params_.Minerals().CurrentIsAlphaCapable() && params_.AlphaMode() != kAlphaNone)
        params_.SetAlphaMode(kAlphaNone);
}

bool zorvHeThermalModel::SetCalibration(std::int32_t index) {
    if (!params_.Calibrations().SetCurrent(index)) return false;
    ApplyCalibration();
    RefreshRetention();
    RefreshMeasured();
    // The reset comes last because the default name contains the mineral that ApplyCalibration
    // selected.
    ResetName();
    return true;
}

bool zorvHeThermalModel::SetMineral(std::int32_t index) {
    if (!CalibrationIsEditable() || !params_.Minerals().IsValidIndex(index)) return false;
    // Under damage kinetics the mineral is the kinetics' own.
    if (params_.Damage().damageModel != kDamageFixed) return false;
    // Both tables take the index. If only the mineral table did, the next ApplyCalibration would
    // bring back the calibration's old mineral.
    params_.Minerals().SetCurrent(index);
    params_.Calibrations().SetMineral(index);
    RefreshAlpha();
    RefreshRetention();
    RefreshMeasured();
    ResetName();
    return true;
}

bool zorvHeThermalModel::SetActivationEnergy(double kcalPerMol) {
    if (!CalibrationIsEditable()) return false;
    params_.Calibrations().SetActivationEnergy(kcalPerMol);
    RefreshRetention();
    RefreshMeasured();
    return true;
}

bool zorvHeThermalModel::SetDiffusivity(double value) {
    if (!CalibrationIsEditable()) return false;
    params_.Calibrations().SetDiffusivity(value);
    RefreshRetention();
    RefreshMeasured();
    return true;
}

bool zorvHeThermalModel::SetDiffusivityForm(std::int32_t form) {
    // The form is stored only if the calibration is editable. The number itself is not converted:
    // 50 in form 0 means 50 cm²/s, but in form 1 at 100 µm it means 50 × 0.01² = 0.005 cm²/s.
    if (!CalibrationIsEditable() || !params_.Calibrations().SetDiffusivityForm(form)) return false;
    RefreshRetention();
    RefreshMeasured();
    return true;
}

bool zorvHeThermalModel::SetPrecision(std::int32_t level) {
    if (level < 0 || level >= static_cast<std::int32_t>(kHePrecisionItems.size())) return false;
    calculator_.SetPrecision(level);
    RefreshRetention();
    RefreshMeasured();
    return true;
}

void zorvHeThermalModel::SetRadius(double microns) {
    params_.SetRadius(microns);
    RefreshRetention();
    RefreshMeasured();
}

void zorvHeThermalModel::SetUppm(double ppm) {
    params_.SetUppm(ppm);
    RefreshRetention();
    RefreshMeasured();
}

void zorvHeThermalModel::SetThppm(double ppm) {
    params_.SetThppm(ppm);
    RefreshRetention();
    RefreshMeasured();
}

bool zorvHeThermalModel::SetAlphaMode(std::int32_t mode) {
    if (mode < 0 || mode >= static_cast<std::int32_t>(kAlphaModeItems.size())) return false;
    // None is accepted for any mineral; the other modes need stopping distances.
    if (mode != kAlphaNone && !params_.Minerals().CurrentIsAlphaCapable()) return false;
    params_.SetAlphaMode(mode);
    RefreshRetention();
    RefreshMeasured();
    return true;
}

bool zorvHeThermalModel::SetAlphaCorrection(std::int32_t method) {
    if (method < 0 || method >= static_cast<std::int32_t>(kAlphaCorrectionItems.size())) return false;
    params_.SetAlphaCorrection(method);
    RefreshRetention();
    RefreshMeasured();
    return true;
}

bool zorvHeThermalModel::SetAgeToReport(std::int32_t which) {
    if (which < 0 || which >= static_cast<std::int32_t>(kAgeToReportItems.size())) return false;
    params_.SetAgeToReport(which);
    // The choice of age to report does not rebuild the retention factors, so only the measured
    // side is refreshed.
    RefreshMeasured();
    return true;
}

void zorvHeThermalModel::SetZoned(bool zoned) {
    params_.SetZoned(zoned);
    if (zoned) {
        std::vector<zoningNodeType> u, th;
        params_.GetZoning(u, th);
        // An empty profile becomes a flat one from centre to rim, so 10 ppm gives the nodes (0,
        // 10) and (1, 10). A profile that already has nodes is kept, and switching zoning off does
        // not erase it.
        if (u.empty()) u = {{0.0, params_.Uppm()}, {1.0, params_.Uppm()}};
        if (th.empty()) th = {{0.0, params_.Thppm()}, {1.0, params_.Thppm()}};
        params_.SetZoning(u, th);
    }
    RefreshRetention();
    RefreshMeasured();
}

bool zorvHeThermalModel::SetZoning(const std::vector<zoningNodeType>& u, const std::vector<zoningNodeType>& th) {
    // Both profiles are checked before either is stored, so one bad profile leaves the pair
    // unchanged. Empty profiles pass.
    if (!IsWellFormedProfile(u) || !IsWellFormedProfile(th)) return false;
    params_.SetZoning(u, th);
    RefreshRetention();
    RefreshMeasured();
    return true;
}

void zorvHeThermalModel::ApplyZoningImport(const ZoningImport& import) {
    if (import.status != ZoningImportStatus::Imported) return;
    params_.SetZoning(import.u, import.th);
    // The chart's axes scale to the new profiles and keep those maxima.
    auto top = [](const std::vector<zoningNodeType>& nodes, double keep) {
        double m = 0.0;
        for (const auto& n : nodes) m = std::max(m, n.ppm);
        // Peaks of 12 and 35 ppm give 35. An empty or all-zero profile gives the old maximum, so
        // it cannot set the axis maximum to zero.
        return m > 0.0 ? m : keep;
    };
    params_.SetUAxisMax(top(import.u, params_.UAxisMax()));
    params_.SetThAxisMax(top(import.th, params_.ThAxisMax()));
    RefreshRetention();
    RefreshMeasured();
}

bool zorvHeThermalModel::SetDamage(const HeDamageSettings& damage) {
    if (damage.damageModel < 0 || damage.damageModel >= static_cast<std::int32_t>(kDamageModelItems.size()))
        return false;
    // This must be asked before the settings change. A model named "He Apatite" that switches to
    // RDAAM has the default "He Apatite RDAAM" afterwards, and its old name would then look like
    // one the user chose.
    const bool followName = HasDefaultName();
    params_.SetDamage(damage);
    ApplyCalibration();
    RefreshRetention();
    RefreshMeasured();
    if (followName) ResetName();
    return true;
}

bool zorvHeThermalModel::SetDamageModel(std::int32_t model) {
    // Working on a copy of the full settings keeps the other damage parameters and leaves the
    // range check to SetDamage.
    HeDamageSettings damage = params_.Damage();
    damage.damageModel = model;
    return SetDamage(damage);
}

void zorvHeThermalModel::SetRmr0(double rmr0) {
    HeDamageSettings damage = params_.Damage();
    damage.rmr0 = rmr0;
    SetDamage(damage);
}

bool zorvHeThermalModel::SetDamageParameter(std::int32_t model, std::string_view name, double value) {
    HeDamageSettings damage = params_.Damage();
    // The qualifier is needed because this method hides the free function of the same name. That
    // function works on the copy, so a refusal never reaches params_.
    if (!kavra::SetDamageParameter(damage, model, name, value)) return false;
    return SetDamage(damage);
}

void zorvHeThermalModel::SetMeasuredAge(double ma) {
    data_.SetAge(ma);
    RefreshMeasured();
    // The corrected age is derived from the measured one and has to be redone here, since
    // RefreshRetention, which otherwise does it, is not called.
    ShowCorrectedAge();
}

void zorvHeThermalModel::SetMeasuredError(double ma) {
    data_.SetError(ma);
    RefreshMeasured();
    ShowCorrectedAge();
}

}  // namespace kavra

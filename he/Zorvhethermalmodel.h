#pragma once
// A (U-Th)/He model of a document: parameters, calculator, measured age and fit, and the edits
// that the input frame and the console make to them, with the same side effects.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Zorvthermalmodel.h"
#include "he/Zoningimport.h"
#include "he/Zorvhecalculator.h"
#include "he/Zorvhedata.h"
#include "he/Zorvheparams.h"

namespace kavra {

class zorvHeThermalModel : public zorvThermalModel {
public:
    zorvHeThermalModel();

    // Slots of the framework.
    std::int32_t SaveToStream(BinaryWriter& out) const override;
    std::int32_t LoadFromStream(BinaryReader& in) override;
    void ResetName() override;
    void SetOthersPassive(bool flag) override;
    double GetGOF() const override { return gof_.GetGOF(); }
    double SensitiveAge() const override { return calculator_.OnsetAge(); }
    bool CostlyToCalculate() const override { return true; }
    void SetCalculationShortcuts(bool on) override { calculator_.SetOnsetFromWeights(on); }
    std::int32_t CalculateOnPath(const TTPath& path) override;

    // "He " and the current mineral, with " RDAAM" or " ZRDAAM" under damage kinetics.
    std::string DefaultName() const;
    // Whether the name is the default one (or that made unique by the document): the user has
    // not renamed the model.
    bool HasDefaultName() const;

    zorvHeParams& Params() { return params_; }
    const zorvHeParams& Params() const { return params_; }
    zorvHeData& Data() { return data_; }
    const zorvHeData& Data() const { return data_; }
    zorvHeCalculator& Calculator() { return calculator_; }
    const zorvHeCalculator& Calculator() const { return calculator_; }
    zorvHeGOF& GOF() { return gof_; }
    const zorvHeGOF& GOF() const { return gof_; }

    // Brings the derived state in line with the settings, as building the input frame does: the
    // mineral follows the calibration, alpha calculation off for a mineral without stopping
    // distances, then set-up, retention factors and the corrected measured age. New models and
    // models read from a document go through it before they are calculated.
    void Prepare();
    // Validity test; when valid, set-up, retention factors and the corrected measured age.
    void RefreshRetention();

    // Edits. Those returning bool refuse (and change nothing) what the input frame does not
    // offer: indices outside the lists, kinetics of a calibration other than "Other", alpha
    // calculation on a mineral without stopping distances, malformed profiles.
    bool SetCalibration(std::int32_t index);
    bool SetMineral(std::int32_t index);
    bool SetActivationEnergy(double kcalPerMol);
    bool SetDiffusivity(double value);
    bool SetDiffusivityForm(std::int32_t form);
    // Unlike a bare precision change, the retention factors follow the new grid too.
    bool SetPrecision(std::int32_t level);
    void SetRadius(double microns);
    void SetUppm(double ppm);
    void SetThppm(double ppm);
    bool SetAlphaMode(std::int32_t mode);
    bool SetAlphaCorrection(std::int32_t method);
    bool SetAgeToReport(std::int32_t which);
    // Zoning on: a profile without nodes becomes a flat line at the uniform value, as the frame
    // stores the lines it shows.
    void SetZoned(bool zoned);
    bool SetZoning(const std::vector<zoningNodeType>& u, const std::vector<zoningNodeType>& th);
    // Takes the profiles of a successful import; the zoning chart's axes follow their maxima.
    void ApplyZoningImport(const ZoningImport& import);
    // Diffusion kinetics: the whole set (as the "Advanced..." dialog and undo give it), the switch
    // (0 fixed calibration, 1 RDAAM, 2 ZRDAAM; RDAAM makes the mineral apatite, ZRDAAM zircon),
    // rmr0, or one named constant of `model`. Refused: a switch outside the list, a name the model
    // does not have. Values that cannot be calculated are kept and make the model invalid
    // (CheckDamageSettings says why). The name follows unless the user renamed the model.
    bool SetDamage(const HeDamageSettings& damage);
    bool SetDamageModel(std::int32_t model);
    void SetRmr0(double rmr0);
    bool SetDamageParameter(std::int32_t model, std::string_view name, double value);
    // The same as read from a document or a copy: the name stays as it is.
    bool SetDamageSettings(const HeDamageSettings& settings);
    void SetMeasuredAge(double ma);
    void SetMeasuredError(double ma);

    // Whether the current calibration is the user-editable "Other".
    bool CalibrationIsEditable() const { return params_.Calibrations().Current().IsEditable(); }

private:
    void ApplyCalibration();
    void RefreshAlpha();
    void ShowCorrectedAge();

    zorvHeParams params_;
    zorvHeData data_;
    zorvHeCalculator calculator_;
    zorvHeGOF gof_;
};

}  // namespace kavra

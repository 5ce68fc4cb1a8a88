#pragma once
// The apatite fission-track thermal model: owns the parameters, calculator, measured data and
// fit, frames their records into one model record, and carries the edits that the input frame
// and the console both make, with the same side effects.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aft/Zorvaftcalculator.h"
#include "aft/Zorvaftparams.h"
#include "core/Zorvthermalmodel.h"
#include "ftdata/DataTable.h"
#include "ftdata/FTDataImport.h"
#include "ftdata/FTGridReading.h"
#include "ftdata/Zorvaftdata.h"
#include "ftdata/Zorvaftgof.h"

namespace kavra {

// Why an edit was not made: the input frame restores its control, the console reports it.
enum class EditResult { Done, Refused, OutOfRange };

class zorvAFTThermalModel : public zorvThermalModel {
public:
    static constexpr std::int32_t kModelRecordVersion = 1;
    static constexpr const char* kDefaultName = "AFT";
    static constexpr const char* kTypeName = "AFTModel";

    zorvAFTThermalModel();
    ~zorvAFTThermalModel() override;

    std::int32_t SaveToStream(BinaryWriter& out) const override;
    std::int32_t LoadFromStream(BinaryReader& in) override;
    void ResetName() override;
    double GetGOF() const override { return gof_->GetGOF(); }
    // The oldest surviving tracks of the modelled populations.
    double SensitiveAge() const override;
    std::int32_t CalculateOnPath(const TTPath& path) override;

    zorvAFTCalculator& Calculator() { return *calculator_; }
    const zorvAFTCalculator& Calculator() const { return *calculator_; }
    zorvAFTData& Data() { return *data_; }
    const zorvAFTData& Data() const { return *data_; }
    zorvAFTParams& Params() { return *params_; }
    const zorvAFTParams& Params() const { return *params_; }
    zorvAFTGOF& GOF() { return *gof_; }
    const zorvAFTGOF& GOF() const { return *gof_; }

    // The editing copies of the measured data, as the input frame's grids hold them.
    DataTable& LengthTable() { return lengthTable_; }
    const DataTable& LengthTable() const { return lengthTable_; }
    DataTable& AgeTable() { return ageTable_; }
    const DataTable& AgeTable() const { return ageTable_; }

    // --- Settings, as the input frame applies them ---
    EditResult SetAnnealingModel(std::int32_t index);
    // Re-projects every track.
    EditResult SetProjectionModel(std::int32_t index);
    // −1 (none) is refused under an annealing model with population support.
    EditResult SetKineticKind(std::int32_t kind);
    // Refused under an annealing model that is not calibrated on projected lengths.
    EditResult SetCaxisProjection(bool flag);
    // Refused under an annealing model that does not tell Cf-irradiated lengths apart.
    EditResult SetCfIrradiated(bool flag);
    void SetLengthReductionStd(double value);
    // "From Kpar" is refused without a kinetic parameter.
    EditResult SetL0Source(std::int32_t source);
    void SetConstantL0(double value);
    EditResult SetLengthGOFMethod(std::int32_t method);
    // Lays the age table out anew and recomputes every grain.
    EditResult SetUncertaintyMode(std::int32_t mode);
    // Refused while grains are stored (the frame's list is disabled then).
    EditResult SetZetaMode(std::int32_t mode);
    // Stores the calibration and recomputes every grain. numeric is false when an edit's text is
    // not a number: the grains then stay as they were until the calibration is valid again.
    GridReadResult SetCalibration(double zeta, double sigmaZeta, double rhoD, double nd, bool numeric = true);

    // --- Data ---
    GridReadResult ReadLengthGrid();
    GridReadResult ReadAgeGrid(bool calibrationNumeric = true);
    // Import a file into its table. On success the table, calibration, zeta mode and kinetic
    // parameter it brings are applied together and the table is read; on failure nothing changes.
    LengthFileImport ImportLengthFile(const std::filesystem::path& file);
    AgeFileImport ImportAgeFile(const std::filesystem::path& file);
    // The tables from the records (a model read from a document), then both grid readings.
    void ShowData(TablePrecision precision);
    // What the imports need to know of this model.
    FTImportTarget ImportTarget() const;

    // --- Populations ---
    // Dividers ascending, at most one fewer than the population slots.
    EditResult SetDividers(std::vector<double> dividers);
    EditResult SetPopulationKpar(std::int32_t i, double kpar);
    EditResult SetPopulationL0(std::int32_t i, double l0);
    // Unmodelling the only modelled population is refused, as is modelling a population the data
    // do not have (without data, only the population after a modelled one).
    EditResult SetPopulationModelled(std::int32_t i, bool flag);
    // Whether the frame offers population i for modelling.
    bool PopulationSelectable(std::int32_t i) const;

    // After the settings changed outside these methods (the preferences): the frame's refresh.
    void RefreshFromSettings();

private:
    void LayOutTables();
    // The frame's refresh of its controls: settings the annealing model cannot have are switched
    // off, population values re-derived, populations the data no longer have unmodelled.
    void RefreshControls(const std::vector<AFTPopulation>& before);
    void RefreshPopulationControls(const std::vector<AFTPopulation>& before);
    std::optional<std::string> KparTitle() const;

    std::unique_ptr<zorvAFTCalculator> calculator_;
    std::unique_ptr<zorvAFTData> data_;
    std::unique_ptr<zorvAFTParams> params_;
    std::unique_ptr<zorvAFTGOF> gof_;
    DataTable lengthTable_;
    DataTable ageTable_;
};

}  // namespace kavra

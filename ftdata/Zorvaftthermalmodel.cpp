/*
 * Ties the parameters, calculator, measured data and fit of one AFT model together and keeps them
 * consistent with the two editing tables. An edit usually checks its argument, copies the
 * populations as they were, changes the part concerned and then runs a refresh that compares the
 * copy with the new state. Tables are the source for the records: reading a grid refills the data,
 * while loading and ShowData write the tables from the records. Edits report OutOfRange for a
 * value outside its table and Refused for one the present state does not allow.
 */
#include "ftdata/Zorvaftthermalmodel.h"

#include <algorithm>
#include <cmath>

namespace kavra {

// The parameters come first because the calculator and the data hold references to them, and the
// fit refers to all three. The table columns depend on the data's zeta and uncertainty modes, so
// they are laid out last. Population 0 starts as modelled.
zorvAFTThermalModel::zorvAFTThermalModel() : zorvThermalModel(ModelKind::AFT, kDefaultName, kTypeName, false) {
    params_ = std::make_unique<zorvAFTParams>();
    params_->SetPopulationCount(zorvAFTParams::kDefaultPopulationCount);
    params_->SetPopulationModelled(0, true);
    calculator_ = std::make_unique<zorvAFTCalculator>(*params_);
    data_ = std::make_unique<zorvAFTData>(*params_);
    gof_ = std::make_unique<zorvAFTGOF>(*calculator_, *data_, *params_);
    lengthTable_ = DataTable(LengthTableColumns(KparTitle()));
    ageTable_ = DataTable(AgeTableColumns(data_->GetZetaMode(), data_->GetUncertaintyMode(), KparTitle()));
}

zorvAFTThermalModel::~zorvAFTThermalModel() {
    // In the order the parts were made for one another: the fit goes last.
    calculator_.reset();
    data_.reset();
    params_.reset();
    gof_.reset();
}

// Each part reports failure by a non-zero return; throwing here stops the record at once and gives
// one result for the whole model. LoadFromStream reads the parts in the same order.
std::int32_t zorvAFTThermalModel::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        WriteFrameworkRecord(out);
        out.WriteInt32(kModelRecordVersion);
        if (params_->SaveToStream(out)) throw StreamError("AFT parameters");
        if (calculator_->SaveToStream(out)) throw StreamError("AFT calculator");
        if (data_->SaveToStream(out)) throw StreamError("AFT data");
        if (gof_->SaveToStream(out)) throw StreamError("AFT fit");
    });
}

// The tables are rewritten even after a failure, so they show whatever the data hold by then.
std::int32_t zorvAFTThermalModel::LoadFromStream(BinaryReader& in) {
    const std::int32_t result = GuardRecord([&] {
        ReadFrameworkRecord(in);
        in.ReadInt32();  // model version, not tested
        if (params_->LoadFromStream(in)) throw StreamError("AFT parameters");
        // Also re-selects the annealing model the parameters named.
        if (calculator_->LoadFromStream(in)) throw StreamError("AFT calculator");
        if (data_->LoadFromStream(in)) throw StreamError("AFT data");
        if (gof_->LoadFromStream(in)) throw StreamError("AFT fit");
    });
    // The editing copies follow the records as stored; nothing is recomputed here.
    WriteLengthTable(lengthTable_, *data_, LengthTableColumns(KparTitle()), TablePrecision::Full);
    WriteAgeTable(ageTable_, *data_, AgeTableColumns(data_->GetZetaMode(), data_->GetUncertaintyMode(), KparTitle()),
                  TablePrecision::Full);
    return result;
}

void zorvAFTThermalModel::ResetName() {
    SetName(kDefaultName);
    // A model that belongs to no document has no other names to avoid and keeps the plain default.
    if (Document()) Document()->MakeModelNameUnique(*this);
}

// The largest oldest-track age among the modelled populations, or 0 when none is modelled.
double zorvAFTThermalModel::SensitiveAge() const {
    double age = 0.0;
    for (const std::int32_t i : params_->ModelledIndices()) age = std::max(age, calculator_->Summary(i).oldestTrackAge);
    return age;
}

// A return of 0 from the calculator leaves the earlier fit values standing; note that the sense is
// the reverse of the stream methods, where 0 is success. The output is refreshed either way.
std::int32_t zorvAFTThermalModel::CalculateOnPath(const TTPath& path) {
    const std::int32_t r = calculator_->Calculate(path);
    if (r != 0) gof_->Calculate();
    RefreshOutput();
    return r;
}

// A negative kind means no kinetic parameter, and the empty result tells the column layouts so.
std::optional<std::string> zorvAFTThermalModel::KparTitle() const {
    if (params_->KparKind() < 0) return std::nullopt;
    return zorvAFTKinetics::KindName(params_->KparKind());
}

// Rows are only added, never cut, so a table longer than the grid keeps its data. Columns are set
// again each time because they follow the kinetic kind and the zeta and uncertainty modes.
void zorvAFTThermalModel::LayOutTables() {
    if (lengthTable_.RowCount() < DataTable::kGridRows) lengthTable_.SetRowCount(DataTable::kGridRows);
    if (ageTable_.RowCount() < DataTable::kGridRows) ageTable_.SetRowCount(DataTable::kGridRows);
    lengthTable_.SetColumns(LengthTableColumns(KparTitle()));
    ageTable_.SetColumns(AgeTableColumns(data_->GetZetaMode(), data_->GetUncertaintyMode(), KparTitle()));
}

bool zorvAFTThermalModel::PopulationSelectable(std::int32_t i) const {
    if (i == 0) return true;
    if (i < 0 || i >= params_->PopulationCount()) return false;
    const std::int32_t dataPopulations = data_->PopulationCount();
    // With data, a population must exist there. Without data they open one after another: if 0 and
    // 1 are modelled, 2 can be chosen but 3 cannot.
    return dataPopulations > i || (dataPopulations == 0 && params_->IsModelled(i - 1));
}

// The argument is the state before the edit, which shows whether any value is new. The closing
// loop starts at 1, so population 0 is left alone, and it runs upwards: without data, dropping
// population 1 makes 2 unselectable on the next pass.
void zorvAFTThermalModel::RefreshPopulationControls(const std::vector<AFTPopulation>& before) {
    // The frame writes every defined population's value back into its edit, which derives the
    // population's annealing constants again under the current model and kinetic parameter.
    bool newValues = false;
    for (std::int32_t i = 0; i < params_->PopulationCount(); ++i) {
        const AFTPopulation p = params_->Population(i);
        if (!p.defined) continue;
        params_->SetPopulationKpar(i, p.kpar);
        // The earlier list may be shorter than the present one, so the index is checked before it
        // is used.
        const bool wasDefined =
            static_cast<std::size_t>(i) < before.size() && before[static_cast<std::size_t>(i)].defined;
        if (!wasDefined || before[static_cast<std::size_t>(i)].kpar != p.kpar) newValues = true;
    }
    // A population value that changed takes the initial lengths with it.
    if (newValues) params_->RecomputeL0s();
    // Populations the data no longer have are not modelled.
    for (std::int32_t i = 1; i < params_->PopulationCount(); ++i)
        if (params_->IsModelled(i) && !PopulationSelectable(i)) params_->SetPopulationModelled(i, false);
}

// Brings the settings back within what the current annealing model and kinetic kind allow.
// Switching the projection off changes which lengths are modelled, so the initial lengths and the
// population statistics must be taken again. The corrections come before the population refresh
// because that derives constants from the settings.
void zorvAFTThermalModel::RefreshControls(const std::vector<AFTPopulation>& before) {
    const zorvAFTAnnealingModel& model = params_->AnnealingModels().CurrentModel();
    if (!model.caxisCapable && params_->CaxisProjection()) {
        params_->SetCaxisProjection(false);
        params_->RecomputeL0s();
        data_->AssignPopulations();
    }
    if (!model.cfCapable && calculator_->CfIrradiated()) calculator_->SetCfIrradiated(false);
    // Without a kinetic parameter there is no value to derive an initial length from.
    if (params_->KparKind() < 0 && params_->L0Source() == zorvAFTParams::kL0FromKpar)
        params_->SetL0Source(zorvAFTParams::kL0Constant);
    LayOutTables();
    RefreshPopulationControls(before);
}

void zorvAFTThermalModel::RefreshFromSettings() {
    // The present populations stand in for the earlier state, so values set before this call do
    // not count as changed; a caller that altered them must recompute the initial lengths itself,
    // as ApplyToAFTModel does.
    RefreshControls(params_->Populations());
}

EditResult zorvAFTThermalModel::SetAnnealingModel(std::int32_t index) {
    if (index < 0 || index >= params_->AnnealingModels().Count()) return EditResult::OutOfRange;
    // Must be a copy taken before the change; otherwise the refresh could not see which values
    // moved.
    const auto before = params_->Populations();
    calculator_->SetAnnealingModel(index);
    RefreshControls(before);
    return EditResult::Done;
}

EditResult zorvAFTThermalModel::SetProjectionModel(std::int32_t index) {
    if (!params_->Projection().SetCurrent(index)) return EditResult::OutOfRange;
    // Projected lengths depend on the projection model, and reading the grid projects every track
    // again.
    ReadLengthGrid();
    return EditResult::Done;
}

EditResult zorvAFTThermalModel::SetKineticKind(std::int32_t kind) {
    // No kinetic parameter is a valid choice in itself, but is refused below while the annealing
    // model supports populations.
    if (kind < zorvAFTKinetics::kNoKind || kind >= params_->Kinetics().KindCount()) return EditResult::OutOfRange;
    if (kind == zorvAFTKinetics::kNoKind && params_->AnnealingModels().CurrentModel().populationSupport)
        return EditResult::Refused;
    const auto before = params_->Populations();
    params_->SetKineticKind(kind);
    RefreshControls(before);
    return EditResult::Done;
}

EditResult zorvAFTThermalModel::SetCaxisProjection(bool flag) {
    // Only switching on can be refused; switching off is open to every annealing model.
    if (flag && !params_->AnnealingModels().CurrentModel().caxisCapable) return EditResult::Refused;
    const auto before = params_->Populations();
    params_->SetCaxisProjection(flag);
    params_->RecomputeL0s();
    // The statistics, histogram and order of tracks rest on the modelled length, which has just
    // changed.
    data_->AssignPopulations();
    RefreshMeasured();
    RefreshPopulationControls(before);
    return EditResult::Done;
}

EditResult zorvAFTThermalModel::SetCfIrradiated(bool flag) {
    if (flag && !params_->AnnealingModels().CurrentModel().cfCapable) return EditResult::Refused;
    calculator_->SetCfIrradiated(flag);
    return EditResult::Done;
}

void zorvAFTThermalModel::SetLengthReductionStd(double value) {
    calculator_->SetLengthReductionStd(value);
}

EditResult zorvAFTThermalModel::SetL0Source(std::int32_t source) {
    if (source != zorvAFTParams::kL0Constant && source != zorvAFTParams::kL0FromKpar) return EditResult::OutOfRange;
    // Prevents the state that RefreshControls would otherwise have to turn back to a constant
    // length.
    if (source == zorvAFTParams::kL0FromKpar && params_->KparKind() < 0) return EditResult::Refused;
    const auto before = params_->Populations();
    params_->SetL0Source(source);
    RefreshControls(before);
    return EditResult::Done;
}

void zorvAFTThermalModel::SetConstantL0(double value) {
    params_->SetConstantL0(value);
}

EditResult zorvAFTThermalModel::SetLengthGOFMethod(std::int32_t method) {
    if (!IsLengthGOFMethod(method)) return EditResult::OutOfRange;
    gof_->SetLengthGOFMethod(method);
    return EditResult::Done;
}

EditResult zorvAFTThermalModel::SetUncertaintyMode(std::int32_t mode) {
    if (!IsUncertaintyMode(mode)) return EditResult::OutOfRange;
    data_->SetUncertaintyMode(mode);
    // The age columns differ with the uncertainty mode, so they are laid out before the grid is
    // read back.
    LayOutTables();
    ReadAgeGrid();
    return EditResult::Done;
}

EditResult zorvAFTThermalModel::SetZetaMode(std::int32_t mode) {
    if (!IsZetaMode(mode)) return EditResult::OutOfRange;
    // Asking for the present mode succeeds even with grains loaded; only a real change is refused
    // then, since the rows were entered for the other calibration.
    if (mode == data_->GetZetaMode()) return EditResult::Done;
    if (!data_->Ages().empty()) return EditResult::Refused;
    data_->SetZetaMode(mode);
    LayOutTables();
    ReadAgeGrid();
    return EditResult::Done;
}

// All four values are stored before the single read of the age grid, so the grains never see a
// half-changed calibration.
GridReadResult zorvAFTThermalModel::SetCalibration(double zeta, double sigmaZeta, double rhoD, double nd,
                                                   bool numeric) {
    data_->SetZeta(zeta);
    data_->SetSigmaZeta(sigmaZeta);
    data_->SetRhoD(rhoD);
    data_->SetNd(nd);
    return ReadAgeGrid(numeric);
}

GridReadResult zorvAFTThermalModel::ReadLengthGrid() {
    const auto before = params_->Populations();
    LayOutTables();
    // The namespace is spelled out because the member of the same name would hide the free
    // function.
    GridReadResult r = kavra::ReadLengthGrid(lengthTable_, *data_, *params_);
    RefreshMeasured();
    RefreshControls(before);
    return r;
}

GridReadResult zorvAFTThermalModel::ReadAgeGrid(bool calibrationNumeric) {
    const auto before = params_->Populations();
    LayOutTables();
    GridReadResult r = kavra::ReadAgeGrid(ageTable_, *data_, calibrationNumeric);
    RefreshMeasured();
    RefreshControls(before);
    return r;
}

FTImportTarget zorvAFTThermalModel::ImportTarget() const {
    FTImportTarget t;
    t.kineticKind = params_->KparKind();
    t.l0Source = params_->L0Source();
    t.constantL0 = params_->StoredConstantL0();
    t.uncertaintyMode = data_->GetUncertaintyMode();
    t.hasTracks = !data_->Lengths().empty();
    t.hasGrains = !data_->Ages().empty();
    t.parseKind = [](std::string_view title) { return zorvAFTKinetics::ParseKind(title); };
    t.kindName = [](std::int32_t kind) { return zorvAFTKinetics::KindName(kind); };
    // The callback keeps a plain pointer into the parameters, so the target must not outlive this
    // model.
    const zorvAFTKinetics* kinetics = &params_->Kinetics();
    t.initialLength = [kinetics](std::int32_t kind, double kpar) { return kinetics->InitialLength(kind, false, kpar); };
    return t;
}

LengthFileImport zorvAFTThermalModel::ImportLengthFile(const std::filesystem::path& file) {
    LengthFileImport r = kavra::ImportLengthFile(file, ImportTarget(), lengthTable_);
    if (r.result != 0) return r;
    // The kind is set before the table is taken over, so that the grid is read with the columns
    // and kinetic meaning of the file.
    if (r.kineticKind) {
        const auto before = params_->Populations();
        params_->SetKineticKind(*r.kineticKind);
        RefreshControls(before);
    }
    lengthTable_ = r.table;
    ReadLengthGrid();
    return r;
}

AgeFileImport zorvAFTThermalModel::ImportAgeFile(const std::filesystem::path& file) {
    AgeFileImport r = kavra::ImportAgeFile(file, ImportTarget());
    if (r.result != 0) return r;
    // Set on the data directly, since SetZetaMode refuses while grains are present and here the
    // whole table is about to be replaced.
    data_->SetZetaMode(r.zetaMode);
    data_->SetZeta(r.zeta);
    data_->SetSigmaZeta(r.sigmaZeta);
    // A file without these values leaves the current ones in place.
    if (r.rhoD) data_->SetRhoD(*r.rhoD);
    if (r.nd) data_->SetNd(*r.nd);
    if (r.kineticKind) {
        if (*r.kineticKind == zorvAFTKinetics::kNoKind && params_->AnnealingModels().CurrentModel().populationSupport) {
            // The frame never leaves such a model without a kinetic parameter: the grains come in
            // without kinetic values and the model keeps its parameter.
            r.kineticKind.reset();
            std::erase_if(r.messages,
                          [](const ImportMessage& m) { return m.kind == ImportMessage::Kind::Information; });
        } else {
            const auto before = params_->Populations();
            params_->SetKineticKind(*r.kineticKind);
            RefreshControls(before);
        }
    }
    ageTable_ = r.table;
    ReadAgeGrid();
    return r;
}

void zorvAFTThermalModel::ShowData(TablePrecision precision) {
    // Documents do not store which projection made their projected lengths, so reading the grid
    // back would project again with whatever is selected now: the stored ones are kept.
    const std::vector<tlType> stored = data_->Lengths();
    WriteLengthTable(lengthTable_, *data_, LengthTableColumns(KparTitle()), precision);
    WriteAgeTable(ageTable_, *data_, AgeTableColumns(data_->GetZetaMode(), data_->GetUncertaintyMode(), KparTitle()),
                  precision);
    ReadLengthGrid();
    ReadAgeGrid();
    std::vector<tlType>& tracks = data_->Lengths();
    // If the grid gave back a different number of tracks, rows and stored tracks no longer pair up
    // and nothing is restored.
    if (tracks.size() != stored.size()) return;
    bool kept = false;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        tlType& t = tracks[i];
        const tlType& s = stored[i];
        // A track whose length or angle came back different, for instance after rounding in the
        // table, keeps its new projection, as the stored one belongs to other numbers.
        if (t.length != s.length || t.angle != s.angle) continue;
        if (t.lengthC == s.lengthC && t.loC == s.loC) continue;
        t.lengthC = s.lengthC;
        t.loC = s.loC;
        // Every row was written from a record, so row i holds track i.
        lengthTable_.SetCell(static_cast<int>(i), ftcol::kLc, FormatGeneral(s.lengthC, 4));
        kept = true;
    }
    if (!kept) return;
    // The populations' length statistics were taken from the reprojected lengths: take them again.
    data_->AssignPopulations();
    RefreshMeasured();
}

EditResult zorvAFTThermalModel::SetDividers(std::vector<double> dividers) {
    // Dividers separate one population more than their number, so three population slots allow at
    // most two dividers.
    if (dividers.size() + 1 > static_cast<std::size_t>(std::max(params_->PopulationCount(), 1)))
        return EditResult::OutOfRange;
    for (std::size_t k = 0; k < dividers.size(); ++k) {
        if (!std::isfinite(dividers[k])) return EditResult::OutOfRange;
        // Equal neighbours are refused too, since they would enclose an empty population.
        if (k > 0 && !(dividers[k] > dividers[k - 1])) return EditResult::OutOfRange;
    }
    const auto before = params_->Populations();
    data_->SetDividers(std::move(dividers));
    data_->SetChanged(true);
    RefreshMeasured();
    RefreshPopulationControls(before);
    return EditResult::Done;
}

EditResult zorvAFTThermalModel::SetPopulationKpar(std::int32_t i, double kpar) {
    if (i < 0 || i >= params_->PopulationCount()) return EditResult::OutOfRange;
    params_->SetPopulationKpar(i, kpar);
    // Initial lengths may be derived from the kinetic value and would otherwise stay those of the
    // old one.
    params_->RecomputeL0s();
    return EditResult::Done;
}

EditResult zorvAFTThermalModel::SetPopulationL0(std::int32_t i, double l0) {
    if (i < 0 || i >= params_->PopulationCount()) return EditResult::OutOfRange;
    params_->SetPopulationL0(i, l0);
    return EditResult::Done;
}

EditResult zorvAFTThermalModel::SetPopulationModelled(std::int32_t i, bool flag) {
    if (i < 0 || i >= params_->PopulationCount()) return EditResult::OutOfRange;
    // Settled before the refusals below, so repeating the present state never fails.
    if (params_->IsModelled(i) == flag) return EditResult::Done;
    if (flag) {
        if (!PopulationSelectable(i)) return EditResult::Refused;
    } else {
        const auto modelled = static_cast<std::int32_t>(params_->ModelledIndices().size());
        // At least one population must stay modelled. With 0, 1 and 2 modelled and no data, the
        // next test lets only 2 go.
        if (modelled <= 1) return EditResult::Refused;
        // Without data the populations are modelled from the first on, and given up from the last.
        if (data_->PopulationCount() == 0 && i < modelled - 1) return EditResult::Refused;
    }
    const auto before = params_->Populations();
    params_->SetPopulationModelled(i, flag);
    RefreshControls(before);
    return EditResult::Done;
}

}  // namespace kavra

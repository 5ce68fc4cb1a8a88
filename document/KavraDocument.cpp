/*
 * Keeps the models, the user's path and the results of one run in step, and tells the observer
 * after calculations and run changes. One routine calculates and scores for both the document and
 * a run; active models go first because the passive ones need the oldest age the active ones see.
 * BeginRun opens a run and EndRun or EndMcmcRun closes it, tying the results to the models through
 * byte keys, so that a later change of model data shows. The result flags go by model index and
 * may be fewer than the models until the next calculation.
 */
#include "document/KavraDocument.h"

#include <algorithm>

#include "core/Nrutils.h"
#include "document/ModelKinds.h"

namespace kavra {

KavraDocument::KavraDocument() = default;

KavraDocument::~KavraDocument() {
    // models_ is the first member declared and so the last destroyed; detaching here keeps a model
    // from reaching a document whose other members are gone.
    for (auto& m : models_) m->SetDocument(nullptr);
}

std::string KavraDocument::UniqueName(const std::string& base, const std::vector<std::string>& taken,
                                      const std::string& sep) {
    auto used = [&](const std::string& s) { return std::find(taken.begin(), taken.end(), s) != taken.end(); };
    if (!used(base)) return base;
    // With "A" and "A2" taken and an empty separator, this yields "A3". The list is finite, so a
    // free number is found.
    for (int k = 2;; ++k) {
        std::string candidate = base + sep + std::to_string(k);
        if (!used(candidate)) return candidate;
    }
}

zorvThermalModel& KavraDocument::AddModel(std::unique_ptr<zorvThermalModel> model, bool keepName, bool calculate) {
    std::vector<std::string> typeNames, names;
    for (const auto& m : models_) {
        typeNames.push_back(m->GetTypeName());
        names.push_back(m->GetName());
    }
    model->SetTypeName(UniqueName(model->GetTypeName(), typeNames, ""));
    zorvThermalModel& ref = *model;
    models_.push_back(std::move(model));
    // The model must be attached before it is named, since ResetName reaches the document through
    // it.
    ref.SetDocument(this);
    if (keepName)
        MakeModelNameUnique(ref);
    else
        ref.ResetName();  // applies the default name and comes back to MakeModelNameUnique
    // This also sizes hasResult_. When it is skipped, the new index has no flag and ModelHasResult
    // answers false.
    if (calculate) CalculateModels(path_);
    SetModified(true);
    return ref;
}

// Neither hasResult_ nor the modified flag is touched, so the model counts as having no result
// until the next calculation.
zorvThermalModel& KavraDocument::AppendLoadedModel(std::unique_ptr<zorvThermalModel> model) {
    zorvThermalModel& ref = *model;
    models_.push_back(std::move(model));
    ref.SetDocument(this);
    return ref;
}

void KavraDocument::MakeModelNameUnique(zorvThermalModel& model) {
    std::vector<std::string> names;
    // The model itself is left out; otherwise its own name would count as taken and gain a number
    // on every call.
    for (const auto& m : models_)
        if (m.get() != &model) names.push_back(m->GetName());
    model.SetName(UniqueName(model.GetName(), names, " "));
}

std::unique_ptr<zorvThermalModel> KavraDocument::RemoveModel(std::size_t i) {
    if (i >= models_.size()) return nullptr;
    auto model = std::move(models_[i]);
    models_.erase(models_.begin() + static_cast<std::ptrdiff_t>(i));
    // The flags after i must move down with their models. The check is needed because models
    // appended without a calculation have no flag yet.
    if (i < hasResult_.size()) hasResult_.erase(hasResult_.begin() + static_cast<std::ptrdiff_t>(i));
    model->SetDocument(nullptr);
    SetModified(true);
    return model;
}

RenameResult KavraDocument::RenameModel(std::size_t i, const std::string& name) {
    if (name.empty()) return RenameResult::Blank;
    // The two fixed tabs' captions are taken too.
    if (name == kHistoryTabCaption || name == kSampleTabCaption) return RenameResult::InUse;
    // Model i is skipped, so giving a model the name it already has succeeds. An index out of
    // range throws at the at() below, unless the name is refused first.
    for (std::size_t k = 0; k < models_.size(); ++k)
        if (k != i && models_[k]->GetName() == name) return RenameResult::InUse;
    models_.at(i)->SetName(name);
    SetModified(true);
    return RenameResult::Renamed;
}

void KavraDocument::SetPath(TTPath path) {
    path_ = std::move(path);
    CalculateModels(path_);
}

namespace {

// Calculates the models; with `best`, gives up as ScoreModelsForRun says.
PathScore CalculateModelsOnPath(std::span<const std::unique_ptr<zorvThermalModel>> models, const TTPath& path,
                                std::vector<std::uint8_t>& hasResult, const double* best) {
    // All flags start at 0, so a model that is skipped or given up on reads as having no result.
    hasResult.assign(models.size(), 0);
    const bool anyPassive = std::any_of(models.begin(), models.end(), [](const auto& m) { return m->IsPassive(); });
    // The smallest fit of the cheap models; the path's score is no higher. Recorded as a float,
    // a score below the acceptable one and not above the best is discarded and cannot become
    // the best, and so is every smaller score.
    double cheap = 1.0;
    // Without a best, the models are calculated in tab order, as the document always did.
    const int passes = best ? 2 : 1;
    // With a best, pass 0 takes the cheap active models and pass 1 the costly ones. Without one,
    // the single pass takes every active model whatever its cost.
    for (int pass = 0; pass < passes; ++pass) {
        const bool costly = pass == 1;
        for (std::size_t i = 0; i < models.size(); ++i) {
            zorvThermalModel& m = *models[i];
            if (m.IsPassive() || (best && m.CostlyToCalculate() != costly)) continue;
            m.SetOthersPassive(anyPassive);
            hasResult[i] = m.CalculateOnPath(path) != 0;
            if (best && !costly) cheap = std::min(cheap, hasResult[i] ? m.GetGOF() : 0.0);
        }
        if (best && !costly) {
            const float s = static_cast<float>(cheap);
            // Fits of 0.4 and 0.01 make cheap 0.01. With a best of 0.02 the path is given up,
            // provided 0.01 is below kAcceptableScore; with a best of 0.005 the costly models
            // still run, as the path may become the best.
            if (s < kAcceptableScore && s <= *best) return {cheap, true, cheap};
        }
    }
    // Marks the passive models that are left out of the score, to tell them from those that failed
    // and count as 0.
    std::vector<std::uint8_t> uncalculated(models.size(), 0);
    if (anyPassive) {
        double age = 0.0;
        // Active models that see back to 80 and 120 give 120. The age stays 0 when every model is
        // passive.
        for (const auto& m : models)
            if (!m->IsPassive()) age = std::max(age, m->SensitiveAge());
        const bool cut = TruncatedAt(path, age).has_value();
        for (std::size_t i = 0; i < models.size(); ++i) {
            zorvThermalModel& m = *models[i];
            if (!m.IsPassive()) continue;
            if (cut) {
                hasResult[i] = m.CalculateTruncated(path, age) != 0;
                continue;
            }
            // No history for it to see: keep no stale result of an earlier path.
            uncalculated[i] = 1;
            if (const ModelKindEntry* e = FindModelKind(static_cast<std::int32_t>(m.Kind())); e && e->clearResults)
                e->clearResults(m);
        }
    }
    // The worst fit decides: 0.6 and 0.3 give 0.3, and one failed model more gives 0. An empty
    // list scores 1.0.
    double score = 1.0;
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (uncalculated[i]) continue;
        score = std::min(score, hasResult[i] ? models[i]->GetGOF() : 0.0);
    }
    return {score, false, best ? cheap : score};
}

}  // namespace

double CalculateAndScoreModels(std::span<const std::unique_ptr<zorvThermalModel>> models, const TTPath& path,
                               std::vector<std::uint8_t>& hasResult) {
    return CalculateModelsOnPath(models, path, hasResult, nullptr).score;
}

PathScore ScoreModelsForRun(std::span<const std::unique_ptr<zorvThermalModel>> models, const TTPath& path,
                            std::vector<std::uint8_t>& hasResult, double best) {
    // Passing an address, even of a best of 0, is what turns on the two passes and the early
    // return.
    return CalculateModelsOnPath(models, path, hasResult, &best);
}

void KavraDocument::CalculateModels(const TTPath& path) {
    try {
        CalculateAndScoreModels(models_, path, hasResult_);
    } catch (const NumericalFatalError& e) {
        // The error goes on when there is no observer or it returns false, and the cleanup below
        // is then skipped. Once the error has been shown, the observer still gets
        // ModelsRecalculated, so a window can drop the old results.
        if (!observer_ || !observer_->NumericalErrorShown(std::string("Run-time error: ") + e.what())) throw;
        // No model keeps a result of a calculation that did not end.
        hasResult_.assign(models_.size(), 0);
        for (const auto& m : models_)
            if (const ModelKindEntry* k = FindModelKind(static_cast<std::int32_t>(m->Kind())); k && k->clearResults)
                k->clearResults(*m);
    }
    if (observer_) observer_->ModelsRecalculated();
}

double KavraDocument::EvaluatePath(const TTPath& path) {
    // Unlike in CalculateModels, a NumericalFatalError passes straight to the caller. The stored
    // user's path is not changed.
    const double score = CalculateAndScoreModels(models_, path, hasResult_);
    if (observer_) observer_->ModelsRecalculated();
    return score;
}

ModelList KavraDocument::CopyModels(std::string& error) const {
    ModelList copies;
    for (const auto& m : models_) {
        auto copy = CopyModel(*m);
        if (!copy) {
            error = "The model \"" + m->GetName() + "\" cannot be copied for a run.";
            // One failure drops the copies already made, so a worker never scores with part of the
            // models. A document without models also returns an empty list, but leaves the error
            // text alone.
            return {};
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

std::vector<std::string> KavraDocument::RunWarnings() const {
    std::vector<std::string> warnings;
    for (const auto& m : models_) {
        const ModelKindEntry* e = FindModelKind(static_cast<std::int32_t>(m->Kind()));
        if (!e || !e->scoringProblem) continue;
        const std::string problem = e->scoringProblem(*m);
        if (!problem.empty())
            warnings.push_back("The model \"" + m->GetName() + "\" " + problem + ": its fit is 0 for every path.");
    }
    return warnings;
}

void KavraDocument::BeginRun() {
    // Set first: while it holds, RunResultsOutOfDate answers false, whatever becomes of the old
    // results and keys.
    running_ = true;
    SetModified(true);
    modeler_.ResetForRun();
    modeler_.UpdateDirections();
    envelopes_ = {};
    mcmcResult_.reset();
    for (auto& m : models_) m->SetNoRefresh(!display_.watchPaths);
    if (observer_) observer_->RunStateChanged();
}

void KavraDocument::EndRun(std::int32_t status) {
    modeler_.SetStatus(status);
    running_ = false;
    // An out-of-date mark from earlier results would outweigh the new tie, so it is cleared here.
    runResultsUntied_ = false;
    TieRunResultsToModels();
    // Refreshing must be back on before the calculation below, so that its results can reach the
    // frames.
    for (auto& m : models_) m->SetNoRefresh(false);
    envelopes_ = modeler_.ComputeEnvelopes();
    // Show the best fit; without one the models go back to the user's path.
    const TTPath& best = modeler_.BestPath();
    // A best path of fewer than two points counts as none.
    CalculateModels(best.size() >= 2 ? best : path_);
    if (observer_) observer_->RunStateChanged();
}

std::vector<std::vector<std::uint8_t>> KavraDocument::ModelFitKeys() const {
    std::vector<std::vector<std::uint8_t>> keys;
    keys.reserve(models_.size());
    for (const auto& m : models_) {
        BinaryWriter out;
        std::vector<std::uint8_t> key;
        // A record that cannot be written leaves an empty key, which keeps the keys aligned with
        // the models.
        if (m->SaveToStream(out) == 0) key = out.TakeBytes();
        // The record opens with the kind, the framework version, the type name and the name; the
        // two names say nothing about the fit.
        auto stringEnd = [&](std::size_t at) -> std::size_t {
            if (at + 4 > key.size()) return key.size();
            std::uint32_t n = 0;
            // The length is little-endian, so the highest byte is taken first: bytes 5, 1, 0, 0
            // give 261. Both returns are capped at the key's size, so a short record cannot push
            // the erase past its end.
            for (int b = 3; b >= 0; --b) n = (n << 8) | key[at + static_cast<std::size_t>(b)];
            return std::min<std::size_t>(key.size(), at + 4 + n);
        };
        // The first 8 bytes, kind and framework version, stay in the key. With the names "AB" and
        // "C" the strings end at 14 and 19, so bytes 8 to 18 are erased.
        const std::size_t namesStart = std::min<std::size_t>(8, key.size());
        const std::size_t namesEnd = stringEnd(stringEnd(namesStart));
        key.erase(key.begin() + static_cast<std::ptrdiff_t>(namesStart),
                  key.begin() + static_cast<std::ptrdiff_t>(namesEnd));
        keys.push_back(std::move(key));
    }
    return keys;
}

void KavraDocument::EndMcmcRun(McmcRunResult result) {
    running_ = false;
    modeler_.ClearResults();
    envelopes_ = {};
    runResultsUntied_ = false;
    TieRunResultsToModels();
    for (auto& m : models_) m->SetNoRefresh(false);
    // Copied, because the result is moved into shared storage on the next line.
    const TTPath best = result.posterior.mapPath;
    mcmcResult_ = std::make_shared<const McmcRunResult>(std::move(result));
    SetModified(true);
    CalculateModels(best.size() >= 2 ? best : path_);
    if (observer_) observer_->RunStateChanged();
}

bool KavraDocument::RunResultsOutOfDate() const {
    if (running_ || (!modeler_.HasResults() && !mcmcResult_)) return false;
    if (runResultsUntied_) return true;
    // Each call writes every model's record anew. The lists differ when a model's data, the number
    // of models or their order has changed; results never tied are not reported.
    return runResultsTied_ && ModelFitKeys() != runModelKeys_;
}

void KavraDocument::TieRunResultsToModels() {
    runModelKeys_ = ModelFitKeys();
    runResultsTied_ = true;
}

KavraDocument::RunResultsState KavraDocument::SaveRunResults() const {
    RunResultsState s;
    BinaryWriter out;
    // If the modeler cannot be written, its bytes stay empty, and RestoreRunResults refuses such a
    // state.
    if (modeler_.SaveToStream(out) == 0) s.modeler = out.TakeBytes();
    s.envelopes = envelopes_;
    s.modelKeys = runModelKeys_;
    s.tied = runResultsTied_;
    s.untied = runResultsUntied_;
    s.mcmc = mcmcResult_;
    return s;
}

bool KavraDocument::RestoreRunResults(const RunResultsState& state) {
    if (state.modeler.empty()) return false;
    BinaryReader in(std::span<const std::uint8_t>(state.modeler));
    if (modeler_.LoadFromStream(in) != 0) return false;
    // The document's own fields are replaced only once the modeler's record has loaded. The
    // modified flag is left to the caller.
    envelopes_ = state.envelopes;
    runModelKeys_ = state.modelKeys;
    runResultsTied_ = state.tied;
    runResultsUntied_ = state.untied;
    mcmcResult_ = state.mcmc;
    if (observer_) observer_->RunStateChanged();
    return true;
}

zorvThermalModel& KavraDocument::InsertModel(std::size_t i, std::unique_ptr<zorvThermalModel> model) {
    zorvThermalModel& ref = *model;
    // A position past the end appends. If another model has taken the name meanwhile, the
    // returning one gets a number.
    i = std::min(i, models_.size());
    models_.insert(models_.begin() + static_cast<std::ptrdiff_t>(i), std::move(model));
    if (i < hasResult_.size()) hasResult_.insert(hasResult_.begin() + static_cast<std::ptrdiff_t>(i), 0);
    ref.SetDocument(this);
    MakeModelNameUnique(ref);
    SetModified(true);
    return ref;
}

void KavraDocument::ClearRunResults() {
    // The models are not recalculated, so they go on showing the path they were last calculated
    // on.
    modeler_.ClearResults();
    runModelKeys_.clear();
    runResultsTied_ = runResultsUntied_ = false;
    envelopes_ = {};
    mcmcResult_.reset();
    SetModified(true);
    if (observer_) observer_->RunStateChanged();
}

void KavraDocument::SetWatchPaths(bool on) {
    display_.watchPaths = on;
    // Outside a run every edit must reach the frames.
    for (auto& m : models_) m->SetNoRefresh(running_ && !on);
    SetModified(true);
}

void KavraDocument::SetModified(bool modified) {
    const bool changed = modified_ != modified;
    // Stored before the observer is told, so IsModified already gives the new value inside its
    // callbacks.
    modified_ = modified;
    if (changed && observer_) observer_->ModifiedChanged(modified);
    if (observer_) observer_->ModifiedMarked(modified);
}

}  // namespace kavra

/*
 * Owns the models and the current path, keeps model names distinct and runs the calculations.
 * Adding a model or setting a path leads to CalculateModels, which handles active models before
 * passive ones and then tells the observer. ScoreModels runs the same calculation on a trial path
 * without storing that path.
 */
#include "docs/KavraDocument.h"

#include <algorithm>

namespace kavra {

KavraDocument::KavraDocument() = default;

KavraDocument::~KavraDocument() {
    // Models hold a plain pointer back to the document, so it is cleared before they are
    // destroyed.
    for (auto& m : models_) m->SetDocument(nullptr);
}

std::string KavraDocument::UniqueName(const std::string& base, const std::vector<std::string>& taken,
                                      const std::string& sep) {
    auto used = [&](const std::string& s) { return std::find(taken.begin(), taken.end(), s) != taken.end(); };
    if (!used(base)) return base;
    // With "He" and "He 2" taken and a blank as separator, "He" becomes "He 3". The loop ends
    // because the list of taken names is finite.
    for (int k = 2;; ++k) {
        std::string candidate = base + sep + std::to_string(k);
        if (!used(candidate)) return candidate;
    }
}

zorvThermalModel& KavraDocument::AddModel(std::unique_ptr<zorvThermalModel> model, bool keepName) {
    // Collected before the new model joins the list, so its type name is not compared with itself.
    std::vector<std::string> typeNames, names;
    for (const auto& m : models_) {
        typeNames.push_back(m->GetTypeName());
        names.push_back(m->GetName());
    }
    model->SetTypeName(UniqueName(model->GetTypeName(), typeNames, ""));
    // Moving the unique_ptr does not move the model, so this reference stays valid after the
    // push_back.
    zorvThermalModel& ref = *model;
    models_.push_back(std::move(model));
    // Must precede the naming: ResetName gets back to the document through this pointer.
    ref.SetDocument(this);
    if (keepName)
        MakeModelNameUnique(ref);
    else
        ref.ResetName();  // applies the default name and comes back to MakeModelNameUnique
    CalculateModels(path_);
    SetModified(true);
    return ref;
}

void KavraDocument::MakeModelNameUnique(zorvThermalModel& model) {
    std::vector<std::string> names;
    for (const auto& m : models_)
        if (m.get() != &model) names.push_back(m->GetName());
    model.SetName(UniqueName(model.GetName(), names, " "));
}

std::unique_ptr<zorvThermalModel> KavraDocument::RemoveModel(std::size_t i) {
    // An index out of range gives null. Otherwise the caller becomes the owner, and the indices of
    // later models drop by one.
    if (i >= models_.size()) return nullptr;
    auto model = std::move(models_[i]);
    models_.erase(models_.begin() + static_cast<std::ptrdiff_t>(i));
    model->SetDocument(nullptr);
    SetModified(true);
    return model;
}

RenameResult KavraDocument::RenameModel(std::size_t i, const std::string& name) {
    if (name.empty()) return RenameResult::Blank;
    // The two fixed tabs' captions are taken too.
    if (name == kHistoryTabCaption || name == kSampleTabCaption) return RenameResult::InUse;
    // Model i itself is skipped, so giving it the name it already has succeeds.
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

void KavraDocument::CalculateModels(const TTPath& path) {
    const bool anyPassive = std::any_of(models_.begin(), models_.end(), [](const auto& m) { return m->IsPassive(); });
    for (auto& m : models_) {
        if (m->IsPassive()) continue;
        m->SetOthersPassive(anyPassive);
        m->CalculateOnPath(path);
    }
    if (anyPassive) {
        // Passive models get the path cut at the largest sensitive age among the active ones,
        // which is why those are calculated first: ages of 80 and 120 cut it at 120. If all models
        // are passive the age stays 0, for which TruncatedAt returns nothing.
        double age = 0.0;
        for (const auto& m : models_)
            if (!m->IsPassive()) age = std::max(age, m->SensitiveAge());
        for (auto& m : models_)
            if (m->IsPassive()) m->CalculateTruncated(path, age);
    }
    if (observer_) observer_->ModelsRecalculated();
}

double KavraDocument::ScoreModels(const TTPath& path) {
    CalculateModels(path);
    // The worst fit decides, capped at 1, which is also the score without models. The models are
    // left with the results of this path, not those of path_.
    double score = 1.0;
    for (const auto& m : models_) score = std::min(score, m->GetGOF());
    return score;
}

void KavraDocument::SetModified(bool modified) {
    const bool changed = modified_ != modified;
    modified_ = modified;
    if (changed && observer_) observer_->ModifiedChanged(modified);
}

}  // namespace kavra

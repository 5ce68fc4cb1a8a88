#pragma once
// One sample: its thermal models in tab order, the user's t-T path, the sample information and
// the display settings. The desktop's document window wraps it; the console runs it headless.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/ModelViews.h"
#include "core/TTPath.h"
#include "core/Zorvthermalmodel.h"
#include "document/ExtensionArea.h"
#include "document/McmcResults.h"
#include "document/McmcSettings.h"
#include "inverse/Zorvinversemodeler.h"

namespace kavra {

struct SampleInfo {
    std::string sampleNumber;
    std::string description;
    std::string elevation;            // as typed
    std::string stratAgeLower;        // Ma, as typed
    std::string stratAgeUpper;        // Ma, as typed
    std::int32_t elevationType = 0;   // 0 "Elevation", 1 "Depth"
    std::int32_t elevationUnits = 1;  // 0 "feet", 1 "meters"
    std::string notes;                // lines ended by CR LF in the file
    friend bool operator==(const SampleInfo&, const SampleInfo&) = default;
};

struct AxisSettings {
    double maximum = 0.0;
    double increment = 0.0;  // 0 = automatic
    bool grids = true;
    friend bool operator==(const AxisSettings&, const AxisSettings&) = default;
};

// Window layout and display switches that the document file keeps for the desktop.
struct DisplaySettings {
    std::int32_t activePage = 0;
    bool showSegmentLabels = true;
    bool showBestFit = true;
    bool watchPaths = true;
    AxisSettings temperatureAxis{200.0, 20.0, true};
    AxisSettings timeAxis{100.0, 0.0, true};
    std::int32_t windowHeight = 0, windowWidth = 0;
    std::int32_t rightPanelWidth = 0, centralSplitterWidth = 0;
    std::int32_t outPos3Height = 0, leftColSplitterHeight = 0;
    std::int32_t col2PanelWidth = 0, rightVertSplitterWidth = 0;
    std::int32_t outPos2Height = 0, col1SplitterHeight = 0;
    std::int32_t outPos5Height = 0, col2SplitterHeight = 0;
    std::int32_t displayMode = 0;  // 0 "Paths", 1 "Path envelopes", 2 "Constraint points"
    friend bool operator==(const DisplaySettings&, const DisplaySettings&) = default;
};

// Told when the document's models or results change, so a window can follow.
class DocumentObserver {
public:
    virtual ~DocumentObserver() = default;
    virtual void ModelsRecalculated() {}
    virtual void ModifiedChanged(bool /*modified*/) {}
    // Every setting of the flag, changed or not: each edit marks the document modified, and saving
    // or loading marks it unmodified.
    virtual void ModifiedMarked(bool /*modified*/) {}
    // A run began or ended, or its results were cleared.
    virtual void RunStateChanged() {}
    // A numerical routine failed fatally inside CalculateModels ("Run-time error: …"). An
    // observer that returns true has shown it: the models then show no result and the document
    // lives on. Without one the error goes on to the caller (the console ends with exit code 1).
    virtual bool NumericalErrorShown(const std::string& /*message*/) { return false; }
};

using ModelList = std::vector<std::unique_ptr<zorvThermalModel>>;

// Calculates `models` on `path` as the document window does (active models on the whole path,
// passive ones on its part younger than the oldest age the active ones see) and returns the
// path's score: 1.0 lowered to the smallest fit. A model that produced no result fits nothing
// (0), except a passive model left uncalculated because no active model sees any age: nothing
// constrains it, so it counts as 1.0 and its previous result is cleared. `hasResult` receives
// one flag per model.
double CalculateAndScoreModels(std::span<const std::unique_ptr<zorvThermalModel>> models, const TTPath& path,
                               std::vector<std::uint8_t>& hasResult);

// A path's score in a run, or only an upper bound of it (`bound`) when the path was given up early.
struct PathScore {
    double score = 0.0;
    bool bound = false;
    double cheap = 1.0;  // the smallest fit of the cheap active models: the score is no higher
};

// CalculateAndScoreModels for a run, the cheap active models first. When they show that the path
// can be neither acceptable, good nor above `best` (a best score recorded before it), the costly
// and passive models are not calculated: the path is discarded whatever they give, and the score
// returned is the cheap models' smallest fit, an upper bound. The models' results are then partly
// those of an earlier path: use this only on copies nobody shows.
PathScore ScoreModelsForRun(std::span<const std::unique_ptr<zorvThermalModel>> models, const TTPath& path,
                            std::vector<std::uint8_t>& hasResult, double best);

// The models of a document copied for one worker of a run, scored as the document scores.
class PathScorer {
public:
    explicit PathScorer(ModelList models) : models_(std::move(models)) {}
    double Score(const TTPath& path) { return CalculateAndScoreModels(models_, path, hasResult_); }
    PathScore Score(const TTPath& path, double best) { return ScoreModelsForRun(models_, path, hasResult_, best); }
    const ModelList& Models() const { return models_; }

private:
    ModelList models_;
    std::vector<std::uint8_t> hasResult_;
};

enum class RenameResult { Renamed, Blank, InUse };

inline constexpr const char* kHistoryTabCaption = "Time-Temperature History";
inline constexpr const char* kSampleTabCaption = "Sample Information";

class KavraDocument : public ModelDocument {
public:
    KavraDocument();
    ~KavraDocument() override;
    KavraDocument(const KavraDocument&) = delete;
    KavraDocument& operator=(const KavraDocument&) = delete;

    // Models, in tab order.
    std::size_t ModelCount() const { return models_.size(); }
    zorvThermalModel& Model(std::size_t i) { return *models_.at(i); }
    const zorvThermalModel& Model(std::size_t i) const { return *models_.at(i); }
    // Gives the model a unique type name and caption, attaches it and recalculates every model
    // (unless `calculate` is false: a document converted, never calculated).
    // `keepName` keeps the model's own name (read from a file) instead of the kind's default.
    zorvThermalModel& AddModel(std::unique_ptr<zorvThermalModel> model, bool keepName = false, bool calculate = true);
    // A model read from a file joins as it was stored: no renaming, no recalculation.
    zorvThermalModel& AppendLoadedModel(std::unique_ptr<zorvThermalModel> model);
    std::unique_ptr<zorvThermalModel> RemoveModel(std::size_t i);
    RenameResult RenameModel(std::size_t i, const std::string& name);

    const TTPath& Path() const { return path_; }
    // The user's path changed: store it and recalculate every model on it.
    void SetPath(TTPath path);
    // Stores the path without calculating (a document being read).
    void StorePath(TTPath path) { path_ = std::move(path); }
    // Runs every active model on `path`, then the passive ones on its part younger than the
    // oldest age the active models can see.
    void CalculateModels(const TTPath& path);
    // Calculates every model on `path` and scores it for an inverse run (CalculateAndScoreModels).
    double EvaluatePath(const TTPath& path);
    double ScoreModels(const TTPath& path) { return EvaluatePath(path); }
    // Whether model i produced a result in the last calculation.
    bool ModelHasResult(std::size_t i) const { return i < hasResult_.size() && hasResult_[i] != 0; }
    // Copies of the models for a worker of a run; empty with `error` set when one cannot be copied.
    ModelList CopyModels(std::string& error) const;

    // ---- Inverse modelling.
    zorvInverseModeler& Modeler() { return modeler_; }
    const zorvInverseModeler& Modeler() const { return modeler_; }
    // The Bayesian search: whether it is the chosen method, and its settings.
    bool UsesMcmc() const { return usesMcmc_; }
    void SetUsesMcmc(bool on) { usesMcmc_ = on; }
    McmcSettings& Mcmc() { return mcmc_; }
    const McmcSettings& Mcmc() const { return mcmc_; }
    // The last Bayesian run's result, or null. A Monte Carlo run and a Bayesian one replace each
    // other's results: the document holds one run's results at a time.
    const McmcRunResult* McmcResult() const { return mcmcResult_.get(); }
    // Stores a result without calculating or marking the document changed (a document being read).
    void StoreMcmcResult(std::shared_ptr<const McmcRunResult> result) { mcmcResult_ = std::move(result); }
    // A Bayesian run ended: its result is kept and tied to the models, the models show its
    // maximum-posterior path (the user's path when there is none).
    void EndMcmcRun(McmcRunResult result);
    // Models that will fit no path of a run, one warning each (no measured data, invalid
    // parameters).
    std::vector<std::string> RunWarnings() const;
    // A run starts: results reset, output refreshes suppressed unless the user watches paths.
    void BeginRun();
    // The run ended with `status` (1 completed, 2 terminated): envelopes, then the models show
    // the best path (the user's path when there is none).
    void EndRun(std::int32_t status);
    void ClearRunResults();
    bool IsRunning() const { return running_; }
    // The stored run results were made from other model data than the models hold now (a
    // model's settings or data changed, a model came or went since the run), or a file said so.
    // Names do not count: a renamed model fits as before.
    bool RunResultsOutOfDate() const;
    // The stored results belong to the models as they are now (a document just read).
    void TieRunResultsToModels();
    // The stored results are out of date whatever the models hold (read from a file that said so).
    void MarkRunResultsOutOfDate() { runResultsUntied_ = true; }
    // The stored results as a whole, to be put back by an undo (the modeler's record holds its
    // boxes and settings too: they are put back only where they are as they were then).
    struct RunResultsState {
        std::vector<std::uint8_t> modeler;
        PathEnvelopes envelopes;
        std::vector<std::vector<std::uint8_t>> modelKeys;
        bool tied = false, untied = false;
        std::shared_ptr<const McmcRunResult> mcmc;
    };
    RunResultsState SaveRunResults() const;
    bool RestoreRunResults(const RunResultsState& state);
    // A model returns to the place it had (an undone deletion): no renaming, no recalculation.
    zorvThermalModel& InsertModel(std::size_t i, std::unique_ptr<zorvThermalModel> model);
    void SetWatchPaths(bool on);
    const PathEnvelopes& Envelopes() const { return envelopes_; }
    void SetEnvelopes(PathEnvelopes envelopes) { envelopes_ = std::move(envelopes); }

    // The extension area as read from the document's file (chunks this program does not know
    // included); saving re-encodes the known ones (BuildDocumentExtensions).
    const ExtensionArea& Extensions() const { return extensions_; }
    void SetExtensions(ExtensionArea area) { extensions_ = std::move(area); }

    SampleInfo& Sample() { return sample_; }
    const SampleInfo& Sample() const { return sample_; }
    DisplaySettings& Display() { return display_; }
    const DisplaySettings& Display() const { return display_; }

    const std::string& FileName() const { return fileName_; }
    void SetFileName(std::string name) { fileName_ = std::move(name); }
    bool IsModified() const { return modified_; }
    void SetModified(bool modified);

    void SetObserver(DocumentObserver* observer) { observer_ = observer; }

    // ModelDocument
    void MakeModelNameUnique(zorvThermalModel& model) override;
    void RecalculateModels() override { CalculateModels(path_); }
    void SetModified() override { SetModified(true); }

    // A name made unique among `taken` by appending `sep` and 2, 3, ...
    static std::string UniqueName(const std::string& base, const std::vector<std::string>& taken,
                                  const std::string& sep);

private:
    ModelList models_;
    std::vector<std::uint8_t> hasResult_;
    TTPath path_{{0.0, 20.0}};
    zorvInverseModeler modeler_;
    bool usesMcmc_ = false;
    McmcSettings mcmc_;
    std::shared_ptr<const McmcRunResult> mcmcResult_;
    PathEnvelopes envelopes_;
    // What the models held when the stored results were made: their records without names.
    std::vector<std::vector<std::uint8_t>> runModelKeys_;
    bool runResultsTied_ = false, runResultsUntied_ = false;
    std::vector<std::vector<std::uint8_t>> ModelFitKeys() const;
    bool running_ = false;
    SampleInfo sample_;
    DisplaySettings display_;
    ExtensionArea extensions_;
    std::string fileName_;
    bool modified_ = false;
    DocumentObserver* observer_ = nullptr;
};

}  // namespace kavra

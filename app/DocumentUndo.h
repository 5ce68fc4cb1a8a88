#pragma once
// The undo history of one document: each edit of the path, the constraint boxes and their segment
// parameters, a model's settings and data, the sample information and the chart's axes is one
// step on the document's QUndoStack. A step keeps the parts of the document before and after the
// edit in the form the document file stores them (models as their records), and undoing puts the
// parts that differ back. Steps are recorded once an edit is complete: a drag at the mouse
// release, typing in one field as one step.

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/TTPath.h"
#include "document/KavraDocument.h"
#include "inverse/Zorvconstraint.h"

class QTabWidget;
class QUndoStack;
class QWidget;
class THistoryChart;

namespace kavra {
class zorvThermalModel;
}

// The undoable parts of a document at one moment.
struct TDocumentState {
    struct ModelRecord {
        std::uint64_t id = 0;  // the model's identity while the window lives
        std::vector<std::uint8_t> record;
        std::string name;
        friend bool operator==(const ModelRecord&, const ModelRecord&) = default;
    };
    kavra::TTPath path;
    std::vector<kavra::zorvConstraint> constraints;
    std::vector<ModelRecord> models;
    kavra::SampleInfo sample;
    kavra::AxisSettings timeAxis, temperatureAxis;
    // The search method and the Bayesian search's settings.
    bool usesMcmc = false;
    kavra::McmcSettings mcmc;
};

// The same boxes and segment parameters (the corner highlight and the derived direction are not
// part of a box).
bool SameConstraints(const std::vector<kavra::zorvConstraint>& a, const std::vector<kavra::zorvConstraint>& b);
bool SameState(const TDocumentState& a, const TDocumentState& b);

// What the history needs of its document window, which implements it: the history sees the
// window through this, not through its class.
class TUndoWindow {
public:
    // Model k is on tab k + 2.
    static constexpr int kFirstModelTab = 2;

    virtual ~TUndoWindow() = default;
    virtual QWidget* Window() = 0;
    virtual kavra::KavraDocument& Document() = 0;
    virtual bool IsRunning() const = 0;
    virtual THistoryChart* Chart() const = 0;
    virtual QTabWidget* PageControl() const = 0;
    // The parts of the window a restored state changes.
    virtual void ShowSampleInfo() = 0;
    virtual void UpdateSampleStrip() = 0;
    virtual void ShowAxes() = 0;
    virtual void ConstraintsEdited() = 0;
    virtual void UpdatePathFromChart() = 0;
    // Run results taken back or put back by a step.
    virtual void ClearRunResults() = 0;
    virtual void RestoreRunResults(const kavra::KavraDocument::RunResultsState& results) = 0;
    // A deleted model leaves and comes back with its tab and frames.
    virtual bool CanAddModel() const = 0;
    virtual std::unique_ptr<kavra::zorvThermalModel> TakeModel(int index) = 0;
    virtual kavra::zorvThermalModel* RestoreModel(std::unique_ptr<kavra::zorvThermalModel> model, int index) = 0;
};

class TDocumentUndo : public QObject {
    Q_OBJECT
public:
    explicit TDocumentUndo(TUndoWindow& form);
    ~TDocumentUndo() override;

    QUndoStack* Stack() const { return stack_; }
    // The document's modified flag was set (every edit sets it). A step is recorded once the
    // event at hand is done, or at the mouse release when the chart is being dragged.
    void ModifiedMarked(bool modified);
    // Names the step the next recording makes ("Import Path").
    void NameNextStep(const QString& name);
    // Records an edit not yet recorded.
    void Checkpoint();
    // A document read from a file or newly made: no history, and it is as stored.
    void Reset();
    // Models were added or removed. Not steps of their own: the history stays for what it
    // covers, and the document differs from its file until it is saved again.
    void ModelsChanged();
    // The user deleted model `index`: one step that keeps the model (its data and settings) and
    // puts it back in its place when undone.
    void ModelDeleted(std::unique_ptr<kavra::zorvThermalModel> model, int index, const QString& text);
    // The run's results were cleared (`before` is what they were): one step that brings them back.
    void ResultsCleared(kavra::KavraDocument::RunResultsState before, const QString& text);
    // An edit under way (of the constraints) discarded these results: the step that records it
    // brings them back when undone.
    void AttachDiscardedResults(std::shared_ptr<const kavra::KavraDocument::RunResultsState> results);
    // Undo or Redo is putting a recorded state back.
    bool Applying() const { return applying_; }
    // Undo and Redo of the Edit menu: an edit not yet recorded is recorded first.
    void Undo();
    void Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    QString UndoText() const;
    QString RedoText() const;

    // Used by the steps.
    void Apply(const TDocumentState& state);
    void RestoreResults(const kavra::KavraDocument::RunResultsState& results);
    void ClearResultsAgain();
    bool CanReinsertModel() const;
    kavra::zorvThermalModel* ReinsertModel(std::unique_ptr<kavra::zorvThermalModel> model, int index, std::uint64_t id);
    std::unique_ptr<kavra::zorvThermalModel> RemoveModelAgain(std::uint64_t id);
    bool MergeOpen() const { return mergeOpen_; }

signals:
    // What Undo and Redo would do changed.
    void Changed();
    // A step was recorded that discarded a run's results (see AttachDiscardedResults).
    void ResultsDiscarded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDocumentState Capture();
    std::uint64_t IdOf(const kavra::zorvThermalModel& model);
    kavra::zorvThermalModel* ModelWithId(std::uint64_t id) const;
    QString Describe(const TDocumentState& before, const TDocumentState& after) const;
    // The key under which typing into the focused field merges into one step; empty for none.
    QString MergeKey(const TDocumentState& before, const TDocumentState& after) const;
    void Schedule();
    // The document now differs from its file whatever the history says.
    void MarkUntracked();
    void SetModifiedQuietly(bool modified);

    TUndoWindow& form_;
    QUndoStack* stack_ = nullptr;
    TDocumentState last_;
    QString hint_;
    std::vector<std::pair<const kavra::zorvThermalModel*, std::uint64_t>> ids_;
    std::uint64_t nextId_ = 1;
    bool pending_ = false;
    bool editSeen_ = false;
    bool applying_ = false;
    bool quiet_ = false;
    bool chartPressed_ = false;
    bool mergeOpen_ = false;
    std::shared_ptr<const kavra::KavraDocument::RunResultsState> discardedResults_;
};

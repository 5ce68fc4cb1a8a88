/*
 * Records undo steps by comparing snapshots. last_ holds the document as of the latest recording;
 * Checkpoint captures it anew, compares the two and pushes a step that holds both. ModifiedMarked
 * and the chart's mouse release only ask for a recording, which a zero timer makes after the event
 * at hand, while Undo and Redo record at once before they move. Going back, the steps call Apply,
 * RestoreResults, ReinsertModel or RemoveModelAgain, which raise applying_ so that the changes
 * they cause are not recorded again. Models are known by numbers from ids_, not by address,
 * because a snapshot outlives the objects it describes.
 */
#include "app/DocumentUndo.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>
#include <cmath>

#include "app/THistoryChart.h"
#include "document/ModelKinds.h"
#include "widgets/ModelFrames.h"
#include "widgets/TFixedColumnStringGrid.h"

using kavra::zorvConstraint;
using kavra::zorvThermalModel;

namespace {

// Enough for a long session; each step holds two snapshots of a few kilobytes.
constexpr int kUndoLimit = 200;

using RunResultsState = kavra::KavraDocument::RunResultsState;

class TSnapshotStep : public QUndoCommand {
public:
    TSnapshotStep(TDocumentUndo& owner, TDocumentState before, TDocumentState after, const QString& text,
                  QString mergeKey, std::shared_ptr<const RunResultsState> discarded = nullptr)
        : QUndoCommand(text),
          owner_(owner),
          before_(std::move(before)),
          after_(std::move(after)),
          mergeKey_(std::move(mergeKey)),
          discarded_(std::move(discarded)) {}

    // The results go back last, because Apply reports changed boxes through ConstraintsEdited
    // before it returns.
    void undo() override {
        owner_.Apply(before_);
        // The results the edit discarded belong to the boxes just put back.
        if (discarded_) owner_.RestoreResults(*discarded_);
    }
    void redo() override {
        // Pushed after the edit was made: the document already is as the step leaves it.
        if (first_) {
            // QUndoStack::push calls redo at once; only later calls are real redos.
            first_ = false;
            return;
        }
        owner_.Apply(after_);
    }
    // Qt offers a step for merging only when both ids are equal and not -1. The other step classes
    // keep the default -1, so the cast in mergeWith meets this class alone; the key then decides.
    int id() const override { return mergeKey_.isEmpty() ? -1 : 1; }
    // Called on the older step with the newer one. It keeps its own before_ and takes over the
    // newer after_: a value typed as 5 to 51 and then 51 to 512 becomes one step from 5 to 512.
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const TSnapshotStep*>(other);
        if (next->mergeKey_ != mergeKey_ || !owner_.MergeOpen() || next->discarded_) return false;
        after_ = next->after_;
        // Typed back to what it was: no step at all.
        setObsolete(SameState(before_, after_));
        return true;
    }

private:
    // The steps live in the owner's stack, which is a child of the owner, so the reference holds
    // as long as they do.
    TDocumentUndo& owner_;
    TDocumentState before_, after_;
    QString mergeKey_;
    // Null unless the edit threw away a run's results. They are kept here because a snapshot does
    // not contain results.
    std::shared_ptr<const RunResultsState> discarded_;
    bool first_ = true;
};

// A deleted model, kept by the step while it is out of the document.
class TDeleteModelStep : public QUndoCommand {
public:
    // The model's ownership alternates: the step holds it while the deletion stands, the document
    // while it is undone. A null model_ therefore means that the document has it.
    TDeleteModelStep(TDocumentUndo& owner, std::unique_ptr<zorvThermalModel> model, int index, std::uint64_t id,
                     const QString& text)
        : QUndoCommand(text), owner_(owner), model_(std::move(model)), index_(index), id_(id) {}

    void undo() override {
        // Put back only when it has a place (five models at most); otherwise the step keeps it.
        if (!model_ || !owner_.CanReinsertModel()) return;
        // The move leaves model_ null, which is what lets the next redo fetch the model again.
        owner_.ReinsertModel(std::move(model_), index_, id_);
    }
    void redo() override {
        if (first_) {
            first_ = false;
            return;
        }
        // Looked up by id, since the restored model need not sit at its old position. If it is
        // gone, model_ stays null and a following undo does nothing.
        if (!model_) model_ = owner_.RemoveModelAgain(id_);
    }

private:
    TDocumentUndo& owner_;
    std::unique_ptr<zorvThermalModel> model_;
    int index_ = 0;
    std::uint64_t id_ = 0;
    bool first_ = true;
};

// Run results cleared by the user.
class TClearResultsStep : public QUndoCommand {
public:
    // Results are not part of TDocumentState, so this step carries the old ones itself and needs
    // no second snapshot.
    TClearResultsStep(TDocumentUndo& owner, RunResultsState before, const QString& text)
        : QUndoCommand(text), owner_(owner), before_(std::move(before)) {}
    void undo() override { owner_.RestoreResults(before_); }
    void redo() override {
        if (first_) {
            first_ = false;
            return;
        }
        owner_.ClearResultsAgain();
    }

private:
    TDocumentUndo& owner_;
    RunResultsState before_;
    bool first_ = true;
};

// Direction is zeroed in copies of both segments, so the whole-struct comparison ignores it.
// hitCorner is left out simply by not being compared.
bool SameBox(const zorvConstraint& a, const zorvConstraint& b) {
    kavra::SegmentParams sa = a.segment, sb = b.segment;
    sa.direction = sb.direction = 0;
    return a.timeMax == b.timeMax && a.tempMin == b.tempMin && a.timeMin == b.timeMin && a.tempMax == b.tempMax &&
           sa == sb;
}

// Compares id, record and name in order. Two records that could not be written are both empty and
// count as equal.
bool SameModels(const TDocumentState& a, const TDocumentState& b) {
    return a.models == b.models;
}

// Order matters to the caller: the same models in another order give a different list.
std::vector<std::uint64_t> IdsOf(const TDocumentState& s) {
    std::vector<std::uint64_t> ids;
    for (const auto& m : s.models) ids.push_back(m.id);
    return ids;
}

}  // namespace

// The size test comes first because this form of std::equal reads as many boxes from b as a has.
bool SameConstraints(const std::vector<zorvConstraint>& a, const std::vector<zorvConstraint>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameBox);
}

// Checkpoint takes equality here to mean that nothing undoable happened. A field added to
// TDocumentState must be compared here as well as read in Capture and written in Apply, or its
// edits make no step.
bool SameState(const TDocumentState& a, const TDocumentState& b) {
    return a.path == b.path && SameConstraints(a.constraints, b.constraints) && SameModels(a, b) &&
           a.sample == b.sample && a.timeAxis == b.timeAxis && a.temperatureAxis == b.temperatureAxis &&
           a.usesMcmc == b.usesMcmc && kavra::SameMcmcSettings(a.mcmc, b.mcmc);
}

// The window must already have its document and chart, since both are used before the constructor
// ends.
TDocumentUndo::TDocumentUndo(TUndoWindow& form) : QObject(form.Window()), form_(form) {
    stack_ = new QUndoStack(this);
    // QUndoStack accepts a limit only while it is empty.
    stack_->setUndoLimit(kUndoLimit);
    // Undoing back to the saved step clears the document's modified flag, and leaving that step
    // sets it.
    connect(stack_, &QUndoStack::cleanChanged, this, [this](bool clean) { SetModifiedQuietly(!clean); });
    connect(stack_, &QUndoStack::indexChanged, this, &TDocumentUndo::Changed);
    connect(stack_, &QUndoStack::undoTextChanged, this, &TDocumentUndo::Changed);
    connect(stack_, &QUndoStack::redoTextChanged, this, &TDocumentUndo::Changed);
    // Typing into another field starts a new step.
    connect(qApp, &QApplication::focusChanged, this, [this] { mergeOpen_ = false; });
    form_.Chart()->installEventFilter(this);
    // The first baseline: without it the first Checkpoint would compare against an empty state.
    last_ = Capture();
}

TDocumentUndo::~TDocumentUndo() {
    // The chart may outlive the history by a moment while the window is torn down.
    if (THistoryChart* chart = form_.Chart()) chart->removeEventFilter(this);
}

// Only watches the chart's events and passes them on. A double click counts as a press because Qt
// sends it in place of the second press.
bool TDocumentUndo::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) chartPressed_ = true;
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                // A drag ends here: its whole movement is one step, recorded once the chart has
                // taken the release.
                chartPressed_ = false;
                // The filter runs before the chart handles the release, so recording here directly
                // would miss the end of the drag.
                Schedule();
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

// Ignores calls that come from the history's own work: quiet_ covers changes of the clean mark,
// applying_ covers a state being put back.
void TDocumentUndo::ModifiedMarked(bool modified) {
    if (quiet_ || applying_) return;
    if (modified) {
        editSeen_ = true;
        Schedule();
        return;
    }
    // Saved, or set up as stored: that state is the clean one.
    if (stack_->count() == 0) {
        // With no steps yet, whatever changed so far is set-up and becomes the baseline instead of
        // a step.
        last_ = Capture();
        pending_ = editSeen_ = false;
        hint_.clear();
    } else {
        // An edit still waiting is recorded first; otherwise it would land after the clean mark
        // and the saved document would count as modified.
        Checkpoint();
    }
    mergeOpen_ = false;
    const bool wasQuiet = quiet_;
    // setClean emits cleanChanged, which would set the document's flag again from here.
    quiet_ = true;
    stack_->setClean();
    quiet_ = wasQuiet;
}

// Several marks within one event share one timer. The flag is tested again when it fires, because
// an Undo or another Checkpoint may already have done the recording.
void TDocumentUndo::Schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (pending_) Checkpoint();
    });
}

// Used up by the next recording that gets as far as comparing, even when it finds no change. A
// named step does not merge with typing.
void TDocumentUndo::NameNextStep(const QString& name) {
    hint_ = name;
}

// quiet_ breaks the circle in which setting the flag reports back through ModifiedMarked.
void TDocumentUndo::SetModifiedQuietly(bool modified) {
    if (quiet_) return;
    quiet_ = true;
    form_.Document().SetModified(modified);
    quiet_ = false;
}

// After resetClean no position in the history counts as saved, so undoing everything still leaves
// the document modified until the next setClean. A clean index below zero means this is already
// so.
void TDocumentUndo::MarkUntracked() {
    if (stack_->cleanIndex() < 0) return;
    stack_->resetClean();
}

void TDocumentUndo::Checkpoint() {
    pending_ = false;
    if (applying_) return;
    // The run owns the modeler; what it changes (results) is no step, but the document is no
    // longer as stored.
    if (form_.IsRunning() || form_.Document().IsRunning()) {
        // Results are not compared by SameState, so the clean mark is dropped here, where the edit
        // is known to have happened.
        if (editSeen_) MarkUntracked();
        editSeen_ = false;
        return;
    }
    // Mid-drag: the release records the step. A release the chart never saw (a dialog opened by
    // a double click took it) ends the drag as well.
    if (chartPressed_ && (QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
    chartPressed_ = false;
    // Taken only after the mid-drag return above, so an edit seen during the drag is still known
    // when the release records it.
    const bool edited = editSeen_;
    editSeen_ = false;
    TDocumentState now = Capture();
    const QString hint = std::exchange(hint_, QString());
    // Compared before anything else, because a snapshot step cannot bring a model back or remove
    // one. The older steps stay usable: Apply skips models that are missing.
    if (IdsOf(now) != IdsOf(last_)) {
        // A model came or went: the history goes on from here.
        last_ = std::move(now);
        MarkUntracked();
        return;
    }
    if (SameState(now, last_)) {
        // Marked modified without an undoable change (a run's results, display switches): the
        // document still differs from its file after undoing to the saved state.
        if (edited && form_.Document().IsModified()) MarkUntracked();
        return;
    }
    const QString text = hint.isEmpty() ? Describe(last_, now) : hint;
    auto discarded = std::exchange(discardedResults_, nullptr);
    // A step that has its own name or brings results back stands alone, so it gets no key.
    const QString key = hint.isEmpty() && !discarded ? MergeKey(last_, now) : QString();
    TDocumentState before = std::move(last_);
    // Copied before now is moved into the step, and before push, whose signals may lead to code
    // that relies on last_.
    last_ = now;
    stack_->push(new TSnapshotStep(*this, std::move(before), std::move(now), text, key, discarded));
    // Set after push, because mergeWith asks during push whether the previous recording was still
    // open to typing.
    mergeOpen_ = !key.isEmpty();
    if (discarded) emit ResultsDiscarded();
}

void TDocumentUndo::ModelDeleted(std::unique_ptr<zorvThermalModel> model, int index, const QString& text) {
    if (!model) return;
    const std::uint64_t id = IdOf(*model);
    // The new baseline lacks the model, so the next Checkpoint does not take its absence for an
    // untracked change and drop the clean mark.
    last_ = Capture();
    pending_ = editSeen_ = mergeOpen_ = false;
    hint_.clear();
    stack_->push(new TDeleteModelStep(*this, std::move(model), index, id, text));
}

void TDocumentUndo::ResultsCleared(RunResultsState before, const QString& text) {
    // Edits not yet recorded are absorbed into the baseline here, and the flags and the name that
    // belonged to them go too.
    last_ = Capture();
    pending_ = editSeen_ = mergeOpen_ = false;
    hint_.clear();
    stack_->push(new TClearResultsStep(*this, std::move(before), text));
}

// Ignored while a state is put back, since the step being undone already holds its results. A
// later call replaces results still waiting.
void TDocumentUndo::AttachDiscardedResults(std::shared_ptr<const RunResultsState> results) {
    if (!applying_ && results) discardedResults_ = std::move(results);
}

void TDocumentUndo::RestoreResults(const RunResultsState& results) {
    // The former value is kept rather than assuming false, so a call made inside another restore
    // does not end that one's protection.
    const bool wasApplying = applying_;
    applying_ = true;
    form_.RestoreRunResults(results);
    applying_ = wasApplying;
    // Clearing pending_ turns a timer already queued into a no-op. last_ needs no new capture
    // because results are not in it.
    pending_ = editSeen_ = false;
}

void TDocumentUndo::ClearResultsAgain() {
    const bool wasApplying = applying_;
    applying_ = true;
    form_.ClearRunResults();
    applying_ = wasApplying;
    pending_ = editSeen_ = false;
}

bool TDocumentUndo::CanReinsertModel() const {
    return form_.CanAddModel();
}

zorvThermalModel* TDocumentUndo::ReinsertModel(std::unique_ptr<zorvThermalModel> model, int index, std::uint64_t id) {
    const bool wasApplying = applying_;
    applying_ = true;
    // Kept for comparing addresses only; after the move the pointer is not followed.
    zorvThermalModel* raw = model.get();
    zorvThermalModel* restored = nullptr;
    try {
        restored = form_.RestoreModel(std::move(model), index);
    } catch (...) {
        // Were applying_ left set, later edits would go unrecorded.
        applying_ = wasApplying;
        throw;
    }
    if (restored) {
        // Drops entries for the old address or the same id, so that neither can lead to two
        // models.
        std::erase_if(ids_, [&](const auto& entry) { return entry.first == raw || entry.second == id; });
        ids_.emplace_back(restored, id);
    }
    // Must follow the ids_ entry: Capture would otherwise give the returned model a fresh number,
    // and older steps would no longer find it.
    last_ = Capture();
    pending_ = editSeen_ = false;
    applying_ = wasApplying;
    return restored;
}

// Finds the model's present position by address, as other models may have come or gone since it
// was deleted. ModelWithId has confirmed that it is in the document, so the search ends on it.
std::unique_ptr<zorvThermalModel> TDocumentUndo::RemoveModelAgain(std::uint64_t id) {
    zorvThermalModel* model = ModelWithId(id);
    if (!model) return nullptr;
    kavra::KavraDocument& doc = form_.Document();
    int index = 0;
    while (index < static_cast<int>(doc.ModelCount()) && &doc.Model(static_cast<std::size_t>(index)) != model) ++index;
    const bool wasApplying = applying_;
    applying_ = true;
    std::unique_ptr<zorvThermalModel> taken;
    try {
        taken = form_.TakeModel(index);
    } catch (...) {
        applying_ = wasApplying;
        throw;
    }
    last_ = Capture();
    pending_ = editSeen_ = false;
    applying_ = wasApplying;
    return taken;
}

void TDocumentUndo::Reset() {
    stack_->clear();
    // nextId_ is not set back, so numbers from the former document are not handed out again.
    ids_.clear();
    pending_ = editSeen_ = mergeOpen_ = false;
    hint_.clear();
    last_ = Capture();
    const bool wasQuiet = quiet_;
    quiet_ = true;
    stack_->setClean();
    quiet_ = wasQuiet;
}

void TDocumentUndo::ModelsChanged() {
    // Forget models that are gone before another can take the same address.
    kavra::KavraDocument& doc = form_.Document();
    std::erase_if(ids_, [&](const auto& entry) {
        for (std::size_t i = 0; i < doc.ModelCount(); ++i)
            if (&doc.Model(i) == entry.first) return false;
        return true;
    });
    // Run at once instead of through the timer, so the baseline has the new set of models before
    // further edits arrive.
    Checkpoint();
}

void TDocumentUndo::Undo() {
    Checkpoint();
    // Tested after the recording, which may just have pushed the very step to undo.
    if (form_.IsRunning() || !stack_->canUndo()) return;
    // Typing after an undo must start a new step, not join the one now on top.
    mergeOpen_ = false;
    stack_->undo();
}

void TDocumentUndo::Redo() {
    Checkpoint();
    if (form_.IsRunning() || !stack_->canRedo()) return;
    mergeOpen_ = false;
    stack_->redo();
}

bool TDocumentUndo::CanUndo() const {
    return stack_->canUndo();
}

bool TDocumentUndo::CanRedo() const {
    return stack_->canRedo();
}

QString TDocumentUndo::UndoText() const {
    return stack_->undoText();
}

QString TDocumentUndo::RedoText() const {
    return stack_->redoText();
}

// Gives a model its number on first sight: with nextId_ at 1, the first gets 1 and the next 2.
// Later calls for the same address return the same number.
std::uint64_t TDocumentUndo::IdOf(const zorvThermalModel& model) {
    for (const auto& [m, id] : ids_)
        if (m == &model) return id;
    ids_.emplace_back(&model, nextId_);
    return nextId_++;
}

// ids_ may still list a model that has left, so an entry counts only if its address is found in
// the document. Returns null otherwise.
zorvThermalModel* TDocumentUndo::ModelWithId(std::uint64_t id) const {
    kavra::KavraDocument& doc = form_.Document();
    for (const auto& [m, known] : ids_) {
        if (known != id) continue;
        for (std::size_t i = 0; i < doc.ModelCount(); ++i)
            if (&doc.Model(i) == m) return &doc.Model(i);
    }
    return nullptr;
}

// Not const, because IdOf may register a model seen for the first time.
TDocumentState TDocumentUndo::Capture() {
    const kavra::KavraDocument& doc = form_.Document();
    TDocumentState s;
    s.path = doc.Path();
    s.constraints.assign(doc.Modeler().Constraints().begin(), doc.Modeler().Constraints().end());
    for (std::size_t i = 0; i < doc.ModelCount(); ++i) {
        const zorvThermalModel& m = doc.Model(i);
        kavra::BinaryWriter out;
        TDocumentState::ModelRecord r;
        r.id = IdOf(m);
        // A record that cannot be written is compared as empty: its edits are not undoable.
        if (kavra::WriteModelRecordWithExtras(m, out) == 0) r.record = out.TakeBytes();
        // Kept beside the record so that Describe can name a model without decoding it.
        r.name = m.GetName();
        s.models.push_back(std::move(r));
    }
    s.sample = doc.Sample();
    s.timeAxis = doc.Display().timeAxis;
    s.temperatureAxis = doc.Display().temperatureAxis;
    s.usesMcmc = doc.UsesMcmc();
    s.mcmc = doc.Mcmc();
    return s;
}

// Writes and refreshes only what differs from the live document: a step that changed the sample
// alone leaves axes, models and path untouched. Models and boxes go before the path, so the path's
// update already meets them restored.
void TDocumentUndo::Apply(const TDocumentState& state) {
    if (applying_) return;
    applying_ = true;
    try {
        kavra::KavraDocument& doc = form_.Document();
        const TDocumentState live = Capture();
        if (state.sample != live.sample) {
            doc.Sample() = state.sample;
            form_.ShowSampleInfo();
            form_.UpdateSampleStrip();
        }
        if (state.timeAxis != live.timeAxis || state.temperatureAxis != live.temperatureAxis) {
            doc.Display().timeAxis = state.timeAxis;
            doc.Display().temperatureAxis = state.temperatureAxis;
            form_.ShowAxes();
        }
        // The inverse-modelling window shows the settings put back at its next look.
        if (state.usesMcmc != live.usesMcmc || !kavra::SameMcmcSettings(state.mcmc, live.mcmc)) {
            doc.SetUsesMcmc(state.usesMcmc);
            doc.Mcmc() = state.mcmc;
        }
        bool recalculate = false;
        for (const auto& r : state.models) {
            zorvThermalModel* model = ModelWithId(r.id);
            // An empty record means it could not be written at capture, so there is nothing to
            // read back.
            if (!model || r.record.empty()) continue;
            const auto was =
                std::find_if(live.models.begin(), live.models.end(), [&](const auto& m) { return m.id == r.id; });
            if (was != live.models.end() && was->record == r.record) continue;
            kavra::BinaryReader in(std::span<const std::uint8_t>(r.record));
            // Read only to move past it: the model object already exists and its data follow.
            in.ReadInt32();  // the kind code
            if (kavra::ReadModelRecordWithExtras(*model, in) != 0) continue;
            if (const kavra::ModelKindEntry* e = kavra::FindModelKind(static_cast<std::int32_t>(model->Kind()));
                e && e->prepareAfterLoad)
                e->prepareAfterLoad(*model);
            for (std::size_t i = 0; i < doc.ModelCount(); ++i)
                if (&doc.Model(i) == model)
                    form_.PageControl()->setTabText(static_cast<int>(i) + TUndoWindow::kFirstModelTab,
                                                    QString::fromStdString(model->GetName()));
            if (auto* input = dynamic_cast<TModelInputFrame*>(model->InputFrame())) {
                input->RefreshFromModel();
                // A grid's own cell history belongs to the data it held before: it would undo
                // cells into the restored data.
                for (auto* grid : input->findChildren<TFixedColumnStringGrid*>()) grid->ClearUndo();
            }
            model->RefreshMeasured();
            recalculate = true;
        }
        if (!SameConstraints(state.constraints, live.constraints)) {
            std::vector<zorvConstraint> boxes = state.constraints;
            // A corner highlighted when the snapshot was taken should not light up again.
            for (zorvConstraint& c : boxes) c.hitCorner = 0;
            doc.Modeler().SetConstraints(std::move(boxes));
            // Results of a run belong to the boxes they were found in.
            form_.ConstraintsEdited();
            form_.Chart()->replot(QCustomPlot::rpQueuedReplot);
        }
        if (state.path != live.path) {
            form_.Chart()->SetPath(state.path);
            form_.UpdatePathFromChart();
        } else if (recalculate) {
            doc.RecalculateModels();
        }
    } catch (...) {
        applying_ = false;
        // A failure may leave the state half applied; what the document now holds becomes the
        // baseline, so the next recording does not report the rest as an edit.
        last_ = Capture();
        throw;
    }
    // Captured anew rather than copied from state, because skipped models can make the document
    // differ from it.
    last_ = Capture();
    pending_ = editSeen_ = false;
    applying_ = false;
}

// Collects one phrase for each part that changed. A single phrase names the step; several
// together, or none, read as Edit.
QString TDocumentUndo::Describe(const TDocumentState& before, const TDocumentState& after) const {
    QStringList parts;
    if (before.path != after.path) {
        // The tests run in order: going from 5 points to 1 is Clear Path, but from 2 to 1 is
        // Delete Point, since the difference of one is tested first.
        const std::size_t n0 = before.path.size(), n1 = after.path.size();
        if (n1 == n0 + 1)
            parts << QStringLiteral("Add Point");
        else if (n1 + 1 == n0)
            parts << QStringLiteral("Delete Point");
        else if (n1 == 1 && n0 > 1)
            parts << QStringLiteral("Clear Path");
        else if (n1 == n0)
            parts << QStringLiteral("Move Point");
        else
            parts << QStringLiteral("Path Change");
    }
    if (!SameConstraints(before.constraints, after.constraints)) {
        const std::size_t n0 = before.constraints.size(), n1 = after.constraints.size();
        if (n1 == n0 + 1) {
            parts << QStringLiteral("Draw Constraint");
        } else if (n1 + 1 == n0) {
            parts << QStringLiteral("Delete Constraint");
        } else if (n1 == n0) {
            // With equal counts, a moved edge of any box wins over changed segment parameters, so
            // a change of both reads as Reshape Constraint.
            bool boxes = false;
            for (std::size_t i = 0; i < n0; ++i) {
                const zorvConstraint &a = before.constraints[i], &b = after.constraints[i];
                boxes |= a.timeMax != b.timeMax || a.timeMin != b.timeMin || a.tempMin != b.tempMin ||
                         a.tempMax != b.tempMax;
            }
            parts << (boxes ? QStringLiteral("Reshape Constraint") : QStringLiteral("Segment Parameters"));
        } else {
            parts << QStringLiteral("Constraint Change");
        }
    }
    for (std::size_t i = 0; i < after.models.size() && i < before.models.size(); ++i) {
        const auto &a = before.models[i], &b = after.models[i];
        if (a.record == b.record) continue;
        // A name change wins over other changes in the same record.
        parts << (a.name != b.name ? QStringLiteral("Rename Model")
                                   : QStringLiteral("%1 Settings").arg(QString::fromStdString(b.name)));
    }
    if (before.sample != after.sample) parts << QStringLiteral("Sample Information");
    if (before.usesMcmc != after.usesMcmc) parts << QStringLiteral("Search Method");
    if (!kavra::SameMcmcSettings(before.mcmc, after.mcmc)) parts << QStringLiteral("Bayesian Settings");
    if (before.timeAxis != after.timeAxis || before.temperatureAxis != after.temperatureAxis)
        parts << QStringLiteral("Axis Change");
    return parts.size() == 1 ? parts.front() : QStringLiteral("Edit");
}

// The key joins what is edited with the field typed into, so two fields of one model make two
// steps. An empty key keeps the step by itself.
QString TDocumentUndo::MergeKey(const TDocumentState& before, const TDocumentState& after) const {
    // Only typing merges: one field, one model (or the sample information), nothing else.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !(qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
                    qobject_cast<QAbstractSpinBox*>(focus)))
        return {};
    if (before.path != after.path || !SameConstraints(before.constraints, after.constraints) ||
        before.timeAxis != after.timeAxis || before.temperatureAxis != after.temperatureAxis)
        return {};
    // The widget's address serves only to tell fields apart. A focus change closes merging, so an
    // address reused by a later widget does not join an old step.
    const QString field = QString::number(reinterpret_cast<quintptr>(focus));
    int changedModels = 0;
    std::uint64_t id = 0;
    for (std::size_t i = 0; i < after.models.size() && i < before.models.size(); ++i) {
        if (before.models[i].record == after.models[i].record) continue;
        ++changedModels;
        id = after.models[i].id;
    }
    const bool sample = before.sample != after.sample;
    // Two models changed at once match none of these cases and give no key.
    if (changedModels == 1 && !sample) return QStringLiteral("model %1 %2").arg(id).arg(field);
    if (changedModels == 0 && sample) return QStringLiteral("sample %1").arg(field);
    // Switching the search method is a choice, not typing, so it rules out this key.
    if (changedModels == 0 && !sample && before.usesMcmc == after.usesMcmc &&
        !kavra::SameMcmcSettings(before.mcmc, after.mcmc))
        return QStringLiteral("mcmc %1").arg(field);
    return {};
}

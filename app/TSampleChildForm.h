#pragma once
// The window of one document (one sample): the t-T chart with up to five model output frames
// around it, the sample information, and one tab per model with its input frame. It owns the
// Qt-free KavraDocument and recalculates every model whenever the path changes.

#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "app/DocumentUndo.h"
#include "core/BinaryStream.h"
#include "document/KavraDocument.h"
#include "inverse/ui/InverseHost.h"

namespace kavra {
struct McPathResult;
}

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class THistoryChart;
class TModelOutputFrame;

class TSampleChildForm : public QWidget, public kavra::DocumentObserver, public TInverseDocument, public TUndoWindow {
    Q_OBJECT
public:
    static constexpr int kOutputPositions = 5;
    static constexpr const char* kFileFilter = "Kavra files (*.kvr)";

    explicit TSampleChildForm(QWidget* parent = nullptr);
    ~TSampleChildForm() override;

    kavra::KavraDocument& Document() override { return *document_; }
    const kavra::KavraDocument& Document() const override { return *document_; }
    QWidget* Window() override { return this; }

    // A new document that names no file yet ("model1"); saving it always asks for a name.
    void SetUntitled(const QString& caption);
    // The document's file; the caption becomes the file name without folder and extension.
    void SetFileName(const QString& path);
    QString FileName() const;
    QString Caption() const override { return caption_; }
    bool IsUntitled() const { return untitled_; }

    // Tab, input frame, output position and recalculation for a model the main window created or
    // a file held. Returns nothing (and tells the user) when all output positions are taken.
    kavra::zorvThermalModel* AddModel(std::unique_ptr<kavra::zorvThermalModel> model, bool keepName = false);
    // Takes over a document read from a file (the window is new): models, path, sample and layout.
    void AdoptLoadedDocument(std::unique_ptr<kavra::KavraDocument> loaded);
    bool CanAddModel() const override;
    // Tells the user when the document has no room for another model.
    bool CheckRoomForModel();
    int ModelCount() const { return static_cast<int>(document_->ModelCount()); }
    // Tab-popup commands on the model of tab `tabIndex`. Deleting is one undoable step.
    void DeleteModel(int tabIndex);
    void RenameModel(int tabIndex);

    // The chart's path into the document, then every model recalculated on it.
    void UpdatePathFromChart() override;
    void UpdateSampleStrip() override;
    // The document's axis settings onto the chart.
    void ShowAxes() override;
    // After a path import into the document: axes and path onto the chart, models recalculated,
    // the document marked modified.
    void ShowImportedPath();
    // After loading: sample controls, path, axes, page and layout from the document.
    void ShowDocument();
    // Window layout, axes and page into the document's display settings (before saving).
    void StoreDisplay();

    bool IsRunning() const override { return running_; }
    void SetRunning(bool running);

    // ---- Constraint mode (while the inverse-modelling window is open) and its runs.
    void SetInverseMode(bool on) override;
    bool InverseMode() const { return inverseMode_; }
    // The best path of the last run onto the chart, and the models calculated on it.
    void ShowBestFit();
    // The last run found an acceptable (or good) path, so its best path is a fit worth showing.
    bool HasBestFit() const;
    // A run on this document starts; the modeler belongs to the run until EndRun.
    void BeginRun(bool watch) override;
    // A scored path of the run: drawn, and when watching shown with the models' results.
    void DrawNewPath(const kavra::McPathResult& result) override;
    // The run's counts as its status shows them, for the chart's legend.
    void ShowRunCounts(std::int64_t acceptable, std::int64_t good) override;
    void EndRun(std::int32_t status) override;
    void BeginMcmcRun() override;
    void EndMcmcRun(kavra::McmcRunResult result) override;
    void ShowMcmcDensity(const kavra::McmcProgress& progress) override;
    void SetPosteriorLogCounts(bool on) override;
    void ClearRunResults() override;
    // "Clear" of the inverse-modelling window: asks before the results go, then clears them as
    // one undoable step. False when the user kept them.
    bool ClearRunResultsAsked() override;
    // The results put back by an undo: chart, best fit and the inverse window follow.
    void RestoreRunResults(const kavra::KavraDocument::RunResultsState& results) override;
    // "12 paths tried, 3 acceptable, 1 good", or "a Bayesian run of 4 chains, 400 recorded paths".
    QString RunResultsSummary() const;
    // Constraints or segment parameters were edited: the results of a run on the old ones go
    // (the edit's undo brings them back, and the user is asked whether to keep the edit).
    void ConstraintsEdited() override;
    void SetWatchPaths(bool on) override;
    void SetDisplayMode(std::int32_t mode) override;
    void SetShowSegmentLabels(bool show) override;
    void SetShowBestFit(bool show) override;
    // A random path through the constraints, shown but not scored.
    void TestPath() override;
    bool IsModified() const { return document_->IsModified(); }
    // The document's undo history.
    TDocumentUndo* UndoHistory() const { return undo_; }
    // Offers to fit the chart's axes when part of the path or a box lies beyond them (a document
    // just opened); true when they were fitted.
    bool OfferToFitAxes();

    enum class SaveMode { Save, SaveAs, Batch };
    // True when the document was written; its modified flag is then cleared. Nothing is written
    // while the document runs. A document read only in part is saved under a name the user picks;
    // its damaged original is replaced only when the user confirms it. A file saved whose folder
    // could not be synced is saved, and the user is told.
    bool SaveDocument(SaveMode mode);
    // The system calls saving makes (a test makes the folder sync fail).
    void SetFileWriteOps(kavra::FileWriteOps ops) { fileOps_ = std::move(ops); }
    // The document came from a damaged file of which only a part could be read.
    // Read in part, it differs from its file: it opens modified.
    void SetReadInPart(bool partial);
    bool ReadInPart() const { return readInPart_; }
    // Activates the window (restored when minimized) and brings it to the front.
    void BringForward();

    // Controls.
    QTabWidget* PageControl() const override { return pageControl_; }
    THistoryChart* Chart() const override { return chart_; }
    QLabel* CurrTTLabel() const { return currTTLabel_; }
    QWidget* SampleInfoPanel() const { return sampleInfoPanel_; }
    QLabel* InfoLabel1() const { return infoLabel1_; }
    QLabel* InfoLabel2() const { return infoLabel2_; }
    // Output position 1..5 and the frame it holds, if any.
    QWidget* OutPosPanel(int position) const { return outPos_.at(static_cast<std::size_t>(position - 1)); }
    TModelOutputFrame* OutPosFrame(int position) const { return outFrames_.at(static_cast<std::size_t>(position - 1)); }
    QWidget* RightPanel() const { return rightPanel_; }
    QWidget* Col2Panel() const { return col2Panel_; }
    QMenu* TabPopup() const { return tabPopup_; }
    int ClickedTab() const { return clickedTab_; }

    // DocumentObserver
    void ModelsRecalculated() override;
    bool NumericalErrorShown(const std::string& message) override;
    void ModifiedChanged(bool modified) override;
    void ModifiedMarked(bool modified) override;

signals:
    void ModelsChanged();
    void RunningChanged();
    // A run's results were cleared (an edit of the constraints, Clear) or put back (Undo).
    void RunResultsCleared();
    void ModifiedStateChanged(bool modified);
    // The document was written to `path` by the user's Save or Save As.
    void Saved(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildMainTab();
    void BuildSampleTab();
    void BuildTabPopup();
    void PageControlChange(int index);
    void TabBarContextMenu(const QPoint& pos);
    void SampleChanged();
    void ShowSampleInfo() override;
    void UpdateCaption();
    // The output position a new model's frame goes to (0-based), sized as it opens.
    int TakeOutputPosition();
    void RemoveOutputFrame(int position);
    void MoveOutputFrame(int from, int to);
    void UpdatePositionVisibility();
    void ShowTab(int index);
    // Model `index` leaves the window and the document with its frames (no history step).
    std::unique_ptr<kavra::zorvThermalModel> TakeModel(int index) override;
    // A model taken before comes back as model `index`, with its tab and an output position.
    kavra::zorvThermalModel* RestoreModel(std::unique_ptr<kavra::zorvThermalModel> model, int index) override;
    // Frames and a tab for a model; the tab is inserted at `tabIndex` (-1: appended).
    QWidget* BuildModelFrames(kavra::zorvThermalModel& model, int& position);
    // Writes the document file; false when nothing (or not all) was written.
    bool WriteDocumentFile(const QString& path, bool tellWarning);
    kavra::FileWriteOps fileOps_ = kavra::FileWriteOps::System();
    static bool SameFile(const QString& a, const QString& b);

    std::unique_ptr<kavra::KavraDocument> document_;
    QString caption_;
    bool untitled_ = true;
    bool running_ = false;
    bool readInPart_ = false;
    bool numericalErrorPending_ = false;
    bool inverseMode_ = false;
    std::optional<kavra::TTPath> watchedPath_;  // the newest watched path, not yet calculated
    int clickedTab_ = -1;

    QTabWidget* pageControl_ = nullptr;
    QWidget* mainTab_ = nullptr;
    QWidget* sampleTab_ = nullptr;
    QSplitter* centralSplitter_ = nullptr;
    // The stored pane sizes wait until the window is laid out at its own size: a splitter sized
    // before that keeps the proportions of a width it never has.
    void ApplyStoredSplits();
    bool splitsPending_ = false;
    QSplitter* leftColSplitter_ = nullptr;
    QWidget* rightPanel_ = nullptr;
    QSplitter* rightVertSplitter_ = nullptr;
    QWidget* col1Panel_ = nullptr;
    QSplitter* col1Splitter_ = nullptr;
    QWidget* col2Panel_ = nullptr;
    QSplitter* col2Splitter_ = nullptr;
    std::array<QWidget*, kOutputPositions> outPos_{};
    std::array<TModelOutputFrame*, kOutputPositions> outFrames_{};

    THistoryChart* chart_ = nullptr;
    QLabel* currTTLabel_ = nullptr;
    QWidget* sampleInfoPanel_ = nullptr;
    QLabel* infoLabel1_ = nullptr;
    QLabel* infoLabel2_ = nullptr;

    QLineEdit* sampleNumEdit_ = nullptr;
    QLineEdit* descriptionEdit_ = nullptr;
    QComboBox* elevationTypeComboBox_ = nullptr;
    QLineEdit* elevationEdit_ = nullptr;
    QComboBox* elevationUnitsComboBox_ = nullptr;
    QLineEdit* stratUpperEdit_ = nullptr;
    QLineEdit* stratLowerEdit_ = nullptr;
    QPlainTextEdit* notesMemo_ = nullptr;

    QMenu* tabPopup_ = nullptr;
    TDocumentUndo* undo_ = nullptr;
    // The results as the run left them, for the undo of an edit that discards them.
    void KeepResultsForUndo();
    void AskToKeepConstraintEdit();
    std::shared_ptr<const kavra::KavraDocument::RunResultsState> resultsKept_;
    QString resultsKeptSummary_;
};

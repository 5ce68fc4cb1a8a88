#pragma once
// "Inverse Modeling": sets up, starts, pauses, resumes and terminates a Monte Carlo run on the
// active document, and chooses how its results are shown. The run goes on a worker thread; its
// progress, paths and end come back as queued signals, so the window stays responsive.

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <cstdint>
#include <vector>

#include "document/McRunEngine.h"
#include "document/McmcSettings.h"
#include "inverse/ui/Zorvmcmcthread.h"
#include "inverse/ui/Zorvmcthread.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TInverseHost;
class TInverseDocument;
class TMcmcDiagnosticsForm;

class TInverseModelForm : public QDialog {
    Q_OBJECT
public:
    // `parent` is the window it stays above, normally the host's.
    TInverseModelForm(TInverseHost& host, QWidget* parent);
    ~TInverseModelForm() override;

    // Controls from the active document and its modeler.
    void Refresh();
    void ResetProgress();
    void UpdateStatusText();
    // Starts a run on the active document, or pauses or resumes the one in progress.
    void Start();
    void UpdateControls();

    bool IsRunning() const { return thread_ || mcmcThread_; }
    bool IsPaused() const;
    std::int32_t NumPathsEntered() const { return numPathsEntered_; }
    // Workers of a run; by default one per processor. The results do not depend on it.
    void SetWorkers(int workers) { workers_ = workers; }

    QComboBox* MethodComboBox() const { return methodComboBox_; }
    // "Search method:" items.
    static constexpr int kMonteCarloMethod = 0;
    static constexpr int kMcmcMethod = 1;
    // The Bayesian search's settings, shown in place of the Monte Carlo ones when it is chosen.
    QWidget* MonteCarloSettings() const { return monteCarloPanel_; }
    QWidget* McmcSettingsPanel() const { return mcmcPanel_; }
    QLineEdit* McmcChainsEdit() const { return mcmcEdits_[0]; }
    QLineEdit* McmcBurnInEdit() const { return mcmcEdits_[1]; }
    QLineEdit* McmcStepsEdit() const { return mcmcEdits_[2]; }
    QLineEdit* McmcThinEdit() const { return mcmcEdits_[3]; }
    QLineEdit* McmcMinNodesEdit() const { return mcmcEdits_[4]; }
    QLineEdit* McmcMaxNodesEdit() const { return mcmcEdits_[5]; }
    QLineEdit* McmcTempLowEdit() const { return mcmcEdits_[6]; }
    QLineEdit* McmcTempHighEdit() const { return mcmcEdits_[7]; }
    QLineEdit* McmcModelErrorEdit() const { return mcmcEdits_[8]; }
    QCheckBox* LogCountsCheckBox() const { return logCountsCheckBox_; }
    QPushButton* DiagnosticsButton() const { return diagnosticsButton_; }
    // The diagnostics window, once opened.
    TMcmcDiagnosticsForm* Diagnostics() const { return diagnostics_; }
    void ShowDiagnostics();
    QComboBox* SubsegmentComboBox() const { return subsegmentComboBox_; }
    QComboBox* EndingConditionComboBox() const { return endingConditionComboBox_; }
    QLineEdit* NumPathsEdit() const { return numPathsEdit_; }
    QComboBox* DisplayModeComboBox() const { return displayModeComboBox_; }
    QCheckBox* WatchItGoCheckBox() const { return watchItGoCheckBox_; }
    QCheckBox* ShowSegLabelCheckBox() const { return showSegLabelCheckBox_; }
    QCheckBox* ShowBestFitCheckBox() const { return showBestFitCheckBox_; }
    QPushButton* StartButton() const { return startButton_; }
    QPushButton* TerminateButton() const { return terminateButton_; }
    QPushButton* TestPathButton() const { return testPathButton_; }
    QPushButton* ClearButton() const { return clearButton_; }
    QPushButton* CloseButton() const { return closeButton_; }
    QLabel* StatusLabel() const { return statusLabel_; }
    QLabel* MCStatusLabel() const { return mcStatusLabel_; }
    QProgressBar* MCProgressBar() const { return mcProgressBar_; }
    // "Time left:" before the remaining time while a run goes, and "Best fit: 0.734" during a run
    // and after it.
    QLabel* TimeLeftLabel() const { return timeLeftLabel_; }
    QLabel* BestFitLabel() const { return bestFitLabel_; }

signals:
    // A run ended: 1 completed, 2 terminated.
    void RunFinished(int status);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void hideEvent(QHideEvent* event) override;

private:
    TInverseDocument* ActiveDocument() const;
    void SetAllInverseMode(bool on);
    void StartRun(TInverseDocument& doc);
    void OnProgress(const kavra::McProgress& progress);
    void OnRunEnded(const kavra::McRunOutcome& outcome);
    void StartMcmcRun(TInverseDocument& doc);
    void OnMcmcProgress(const kavra::McmcProgress& progress);
    void OnMcmcRunEnded(const kavra::McmcOutcome& outcome);
    // Either run has ended: the windows come back and the controls follow.
    void AfterRun(std::int32_t status);
    void BuildMcmcFields();
    void McmcFieldEdited(std::size_t field);
    void MethodComboBoxChange();
    // The method and the Bayesian settings of `doc` into the fields (nothing while one is being
    // typed with a refused text).
    void ShowMcmcSettings(const kavra::KavraDocument& doc);
    void ShowMethodPanel();
    void UpdateDiagnostics();
    void TerminateButtonClick();
    void TestPathButtonClick();
    void ClearButtonClick();
    void WatchItGoCheckBoxClick();
    void DisplayModeComboBoxChange();
    void NumPathsEditChange();
    void ShowBestFitScore();
    // A new run replaces the results of the last one; the user says whether that is wanted.
    bool ConfirmReplacingResults(const TInverseDocument& doc);
    void ExplainCannotClose();

    TInverseHost& main_;
    QPointer<zorvMCThread> thread_;
    QPointer<zorvMCMCThread> mcmcThread_;
    std::uint64_t mcmcSeed_ = 0;
    kavra::McmcSettings mcmcRunSettings_;
    QElapsedTimer mcmcClock_;
    qint64 mcmcPausedMs_ = 0, mcmcPauseStart_ = -1;
    // The run's document window, while it lives.
    TInverseDocument* RunDocument() const { return runWindow_ ? runDocument_ : nullptr; }
    TInverseDocument* runDocument_ = nullptr;
    QPointer<QWidget> runWindow_;
    std::int32_t numPathsEntered_ = 10000;
    int workers_ = 0;

    QComboBox* methodComboBox_ = nullptr;
    QWidget* monteCarloPanel_ = nullptr;
    QWidget* mcmcPanel_ = nullptr;
    struct McmcField;
    std::vector<McmcField> mcmcFields_;
    std::vector<QLineEdit*> mcmcEdits_;
    // What the fields show, to follow the document's settings when an undo changes them.
    const kavra::KavraDocument* mcmcShownFor_ = nullptr;
    kavra::McmcSettings mcmcShown_;
    bool mcmcMethodShown_ = false;
    QCheckBox* logCountsCheckBox_ = nullptr;
    QPushButton* diagnosticsButton_ = nullptr;
    TMcmcDiagnosticsForm* diagnostics_ = nullptr;  // a child of this window
    bool diagnosticsShown_ = false, diagnosticsOutOfDate_ = false;
    QString diagnosticsCaption_;
    QComboBox* subsegmentComboBox_ = nullptr;
    QComboBox* endingConditionComboBox_ = nullptr;
    QLineEdit* numPathsEdit_ = nullptr;
    QComboBox* displayModeComboBox_ = nullptr;
    QCheckBox* watchItGoCheckBox_ = nullptr;
    QCheckBox* showSegLabelCheckBox_ = nullptr;
    QCheckBox* showBestFitCheckBox_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* terminateButton_ = nullptr;
    QPushButton* testPathButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* mcStatusLabel_ = nullptr;
    QProgressBar* mcProgressBar_ = nullptr;
    QLabel* timeLeftLabel_ = nullptr;
    QLabel* bestFitLabel_ = nullptr;
    double runBestScore_ = -1.0;  // the best score relayed so far in the run in progress
    QTimer* controlTimer_ = nullptr;
};

#pragma once
// "Inverse Modeling": sets up, starts, pauses, resumes and terminates a Monte Carlo run on the
// active document, and chooses how its results are shown. The run goes on a worker thread; its
// progress, paths and end come back as queued signals, so the window stays responsive.

#include <QDialog>
#include <QPointer>
#include <cstdint>

#include "document/McRunEngine.h"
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

    bool IsRunning() const { return thread_ != nullptr; }
    bool IsPaused() const;
    std::int32_t NumPathsEntered() const { return numPathsEntered_; }
    // Workers of a run; by default one per processor. The results do not depend on it.
    void SetWorkers(int workers) { workers_ = workers; }

    QComboBox* MethodComboBox() const { return methodComboBox_; }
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
    // The run's document window, while it lives.
    TInverseDocument* RunDocument() const { return runWindow_ ? runDocument_ : nullptr; }
    TInverseDocument* runDocument_ = nullptr;
    QPointer<QWidget> runWindow_;
    std::int32_t numPathsEntered_ = 10000;
    int workers_ = 0;

    QComboBox* methodComboBox_ = nullptr;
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

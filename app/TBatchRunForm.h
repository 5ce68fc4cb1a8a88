#pragma once
// Runs a batch file from the desktop: one job after another, each an inverse run on a worker
// thread, saved when it completes. The window shows the run's progress and a line per job, and
// lets the user pause, resume or terminate; the batch stops at the first error or terminated run.

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <optional>

#include "document/BatchRunner.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class zorvMCThread;

class TBatchRunForm : public QDialog {
    Q_OBJECT
public:
    // `seed` is the program-wide generator state each run's seed is drawn from.
    TBatchRunForm(std::int32_t& seed, QWidget* parent = nullptr);
    ~TBatchRunForm() override;

    // Opens the batch file and starts its first job; false when the batch cannot start (a file
    // that cannot be opened goes to the error stream, an invalid type is shown).
    bool Start(const QString& batchFile);
    // A batch is open: a job runs, or the next one is about to be read.
    bool IsRunning() const;
    bool IsPaused() const;
    int JobsSaved() const { return jobsSaved_; }

    // Workers of each run; by default one per processor. The results do not depend on it.
    void SetWorkers(int workers) { workers_ = workers; }

    QPushButton* PauseButton() const { return pauseButton_; }
    QPushButton* TerminateButton() const { return terminateButton_; }
    QPushButton* CloseButton() const { return closeButton_; }
    QPlainTextEdit* Log() const { return log_; }

signals:
    void BatchEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void NextJob();
    void OnProgress(const kavra::McProgress& progress);
    void OnRunEnded(const kavra::McRunOutcome& outcome);
    void PauseClicked();
    void TerminateClicked();
    void EndBatch();
    void ResetProgress();
    void UpdateControls();
    void AddLogLine(const QString& line);

    std::int32_t& seed_;
    kavra::BatchRunner runner_;
    std::optional<kavra::BatchJob> job_;
    QPointer<zorvMCThread> thread_;
    int workers_ = 0;
    int jobNumber_ = 0;
    int jobsSaved_ = 0;
    bool ended_ = true;

    QLabel* jobLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* mcStatusLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    QPushButton* terminateButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

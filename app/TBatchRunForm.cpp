/*
 * Runs the jobs of a batch file one after another, each on its own worker thread, and shows
 * progress and a log. Start opens the file and calls NextJob, which starts a thread; OnRunEnded
 * closes that run, has the runner finish the job and queues NextJob again. This goes on until no
 * job is left or one can't go on, and EndBatch then emits BatchEnded. `ended_` tells whether a
 * batch is going and `thread_` whether a run is, so between two jobs `thread_` is null while
 * IsRunning is still true. The thread works on the document of `job_`, which therefore has to stay
 * set until the run has ended.
 */
#include "app/TBatchRunForm.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <iostream>

#include "inverse/ui/Zorvmcthread.h"
#include "widgets/UserPrompts.h"

namespace {

QString FileText(const std::filesystem::path& p) {
    return QString::fromStdString(p.filename().string());
}

}  // namespace

// The runner reports through this callback, which logs the text before showing it, so the log has
// the line while the message box waits. It uses `log_`, which the body creates later, so the
// runner may report only after construction.
TBatchRunForm::TBatchRunForm(std::int32_t& seed, QWidget* parent)
    : QDialog(parent), seed_(seed), runner_([this](const std::string& title, const std::string& text) {
          const QString t = QString::fromStdString(title), m = QString::fromStdString(text);
          AddLogLine(t + QStringLiteral(": ") + m);
          Prompts().Message(this, title == kavra::kBatchErrorTitle ? QMessageBox::Warning : QMessageBox::Information, t,
                            m);
      }) {
    setObjectName(QStringLiteral("BatchRunForm"));
    setWindowTitle(QStringLiteral("Batch Run"));
    setModal(false);

    jobLabel_ = new QLabel(this);
    jobLabel_->setObjectName(QStringLiteral("JobLabel"));
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("StatusLabel"));
    mcStatusLabel_ = new QLabel(this);
    mcStatusLabel_->setObjectName(QStringLiteral("MCStatusLabel"));
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("MCProgressBar"));
    progressBar_->setRange(0, 100);
    log_ = new QPlainTextEdit(this);
    log_->setObjectName(QStringLiteral("BatchLog"));
    log_->setReadOnly(true);
    log_->setMinimumSize(460, 140);

    pauseButton_ = new QPushButton(QStringLiteral("Pause"), this);
    pauseButton_->setObjectName(QStringLiteral("StartButton"));
    terminateButton_ = new QPushButton(QStringLiteral("Terminate"), this);
    terminateButton_->setObjectName(QStringLiteral("TerminateButton"));
    closeButton_ = new QPushButton(QStringLiteral("Close"), this);
    closeButton_->setObjectName(QStringLiteral("CloseButton"));
    connect(pauseButton_, &QPushButton::clicked, this, [this] { PauseClicked(); });
    connect(terminateButton_, &QPushButton::clicked, this, [this] { TerminateClicked(); });
    connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });

    auto* status = new QHBoxLayout;
    status->addWidget(statusLabel_);
    status->addWidget(progressBar_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(pauseButton_);
    buttons->addWidget(terminateButton_);
    buttons->addWidget(closeButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(jobLabel_);
    layout->addLayout(status);
    layout->addWidget(mcStatusLabel_);
    layout->addWidget(log_, 1);
    layout->addLayout(buttons);

    ResetProgress();
    UpdateControls();
}

TBatchRunForm::~TBatchRunForm() {
    // Only at program exit can a run still be going; its thread stops it before it goes.
    delete thread_.data();
}

// Returns false when a batch is already going or the file can't be opened. True means the batch
// was started, not that a job is still running: if the first job can't run, BatchEnded is emitted
// before this returns.
bool TBatchRunForm::Start(const QString& batchFile) {
    if (IsRunning()) return false;
    jobNumber_ = 0;
    jobsSaved_ = 0;
    if (!runner_.Open(batchFile.toStdString())) {
        if (!runner_.ErrorText().empty()) std::cerr << runner_.ErrorText() << '\n' << std::flush;
        return false;
    }
    // Has to come before NextJob, which may call EndBatch at once; set afterwards, it would mark a
    // finished batch as running and the window could not be closed.
    ended_ = false;
    log_->clear();
    AddLogLine(QStringLiteral("Batch file %1 (type %2)").arg(QFileInfo(batchFile).fileName()).arg(runner_.Type()));
    UpdateControls();
    NextJob();
    return true;
}

bool TBatchRunForm::IsRunning() const {
    return !ended_;
}

bool TBatchRunForm::IsPaused() const {
    return thread_ && thread_->IsPaused();
}

void TBatchRunForm::NextJob() {
    job_ = runner_.NextJob();
    if (!job_) {
        EndBatch();
        return;
    }
    ++jobNumber_;
    kavra::KavraDocument& doc = *job_->document;
    // One name when the job is saved over its input, otherwise input and output joined by an
    // arrow.
    const QString names = job_->saveFile == job_->inputFile
                              ? FileText(job_->inputFile)
                              : FileText(job_->inputFile) + QStringLiteral(" → ") + FileText(job_->saveFile);
    jobLabel_->setText(QStringLiteral("Job %1: %2").arg(jobNumber_).arg(names));
    AddLogLine(jobLabel_->text());

    // A document that can't be run ends the whole batch, not just this job. The job is already
    // counted, so a third job failing here after two saved ones leaves "2 of 3 jobs saved."
    if (const std::string problem = kavra::McRunEngine::CheckRunnable(doc); !problem.empty()) {
        Prompts().Message(this, QMessageBox::Warning, QString::fromUtf8(kavra::kBatchErrorTitle),
                          FileText(job_->inputFile) + QStringLiteral(": ") + QString::fromStdString(problem));
        AddLogLine(QString::fromStdString(problem));
        runner_.Close();
        EndBatch();
        return;
    }
    // Warnings would hold an unattended batch in a message box; the log keeps them.
    for (const std::string& w : doc.RunWarnings()) AddLogLine(QStringLiteral("Warning: ") + QString::fromStdString(w));

    kavra::McRunOptions options;
    // A positive `workers_` wins; otherwise there is one worker per processor thread, and at least
    // one.
    options.workers = workers_ > 0 ? workers_ : std::max(1, QThread::idealThreadCount());
    options.seed = kavra::DrawRunSeed(seed_);
    // Paired with EndRun in OnRunEnded, and done before the thread gets hold of the document.
    doc.BeginRun();
    auto* thread = new zorvMCThread(doc, std::move(options));
    thread_ = thread;
    connect(thread, &zorvMCThread::Progress, this, &TBatchRunForm::OnProgress);
    connect(thread, &zorvMCThread::RunEnded, this, &TBatchRunForm::OnRunEnded);
    // The thread has no parent and frees itself through the event loop once it has finished. The
    // connections are made before start, so no early signal is missed.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    statusLabel_->setText(QStringLiteral("Progress..."));
    statusLabel_->show();
    progressBar_->setValue(0);
    progressBar_->show();
    mcStatusLabel_->show();
    thread->start();
    UpdateControls();
}

void TBatchRunForm::OnProgress(const kavra::McProgress& p) {
    // A progress signal still queued when its run ended would otherwise bring the hidden progress
    // bar back.
    if (!thread_) return;
    ShowRunProgress(p, statusLabel_, progressBar_, mcStatusLabel_);
}

// Clears `thread_` first, so a click on Pause or Terminate while one of the message boxes below is
// open finds no run to act on.
void TBatchRunForm::OnRunEnded(const kavra::McRunOutcome& outcome) {
    // The thread object goes once its thread has returned.
    thread_ = nullptr;
    ResetProgress();
    if (!job_) return;
    kavra::KavraDocument& doc = *job_->document;
    doc.EndRun(outcome.status);
    const kavra::zorvInverseModeler& m = doc.Modeler();
    AddLogLine((outcome.status == kavra::kStatusCompleted ? QStringLiteral("Monte Carlo inversion done.")
                                                          : QStringLiteral("Inversion terminated before completion.")) +
               RunCountsText(m));
    if (outcome.impossible)
        Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"),
                          QString::fromUtf8(kavra::kImpossiblePathMessage));
    if (!outcome.error.empty())
        Prompts().Message(this, QMessageBox::Warning, QString::fromUtf8(kavra::kBatchErrorTitle),
                          QString::fromStdString(outcome.error));
    // The runner decides from the status whether the batch goes on; false ends it here without
    // counting the job as saved.
    const bool goOn = runner_.FinishJob(*job_, outcome.status);
    if (goOn) {
        ++jobsSaved_;
        AddLogLine(QStringLiteral("Saved in ") + QString::fromStdString(job_->saveFile.string()));
    }
    // Released after the log line above, which still reads the save path from it.
    job_.reset();
    if (!goOn) {
        EndBatch();
        return;
    }
    // `thread_` is null but the batch is not over, so all three buttons are disabled until the
    // next job starts.
    UpdateControls();
    // The next job starts from the event loop, so this run's signals are all delivered first.
    QTimer::singleShot(0, this, [this] { NextJob(); });
}

void TBatchRunForm::PauseClicked() {
    if (!thread_) return;
    if (thread_->IsPaused()) {
        thread_->Resume();
        statusLabel_->setText(QStringLiteral("Progress..."));
    } else {
        thread_->Pause();
        statusLabel_->setText(QStringLiteral("Paused"));
    }
    UpdateControls();
}

// This just asks the thread to stop. The job is wound up in OnRunEnded when the thread reports its
// end, and the buttons stay enabled until then.
void TBatchRunForm::TerminateClicked() {
    if (thread_) thread_->RequestTerminate();  // a paused run is released by the request
    UpdateControls();
}

// Ends the batch on each path, whether the jobs ran out or one failed. `ended_` is set before
// UpdateControls, which enables Close from it, and the signal goes out last so that a listener
// finds the form idle and may call Start again.
void TBatchRunForm::EndBatch() {
    runner_.Close();
    job_.reset();
    ended_ = true;
    jobLabel_->setText(QStringLiteral("%1 of %2 jobs saved.").arg(jobsSaved_).arg(jobNumber_));
    ResetProgress();
    UpdateControls();
    emit BatchEnded();
}

void TBatchRunForm::ResetProgress() {
    progressBar_->setValue(0);
    progressBar_->hide();
    mcStatusLabel_->clear();
    mcStatusLabel_->hide();
    statusLabel_->clear();
}

void TBatchRunForm::UpdateControls() {
    const bool running = thread_ != nullptr;
    pauseButton_->setEnabled(running);
    // `running` is tested first because `thread_` is null between runs.
    pauseButton_->setText(running && thread_->IsPaused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    terminateButton_->setEnabled(running);
    closeButton_->setEnabled(!IsRunning());
}

void TBatchRunForm::AddLogLine(const QString& line) {
    log_->appendPlainText(line);
}

void TBatchRunForm::closeEvent(QCloseEvent* event) {
    // A running batch keeps its window; Terminate ends it.
    if (IsRunning()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches a dialog here without a close event, so the check in closeEvent alone would let
// it hide the window of a running batch.
void TBatchRunForm::reject() {
    if (!IsRunning()) QDialog::reject();
}

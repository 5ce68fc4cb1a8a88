#include "inverse/ui/Inversemodelform.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "inverse/ui/InverseHost.h"
#include "inverse/ui/Zorvmcthread.h"
#include "widgets/NumberEntry.h"
#include "widgets/UserPrompts.h"

namespace {

QComboBox* DropDown(QWidget* parent, const char* name, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    return box;
}

}  // namespace

TInverseModelForm::TInverseModelForm(TInverseHost& host, QWidget* parent) : QDialog(parent), main_(host) {
    setObjectName(QStringLiteral("InverseModelForm"));
    setWindowTitle(QStringLiteral("Inverse Modeling"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);

    methodComboBox_ = DropDown(this, "MethodComboBox", {QStringLiteral("Monte Carlo")});
    subsegmentComboBox_ = DropDown(this, "SubsegmentComboBox", {QStringLiteral("Random"), QStringLiteral("Even")});
    endingConditionComboBox_ =
        DropDown(this, "EndingConditionComboBox",
                 {QStringLiteral("Paths tried"), QStringLiteral("Good paths"), QStringLiteral("Acceptable paths")});
    numPathsEdit_ = new QLineEdit(QStringLiteral("10000"), this);
    numPathsEdit_->setObjectName(QStringLiteral("NumPathsEdit"));
    displayModeComboBox_ =
        DropDown(this, "DisplayModeComboBox",
                 {QStringLiteral("Paths"), QStringLiteral("Path envelopes"), QStringLiteral("Constraint points")});
    watchItGoCheckBox_ = new QCheckBox(QStringLiteral("Watch it go?"), this);
    watchItGoCheckBox_->setObjectName(QStringLiteral("WatchItGoCheckBox"));
    showSegLabelCheckBox_ = new QCheckBox(QStringLiteral("Segment labels"), this);
    showSegLabelCheckBox_->setObjectName(QStringLiteral("ShowSegLabelCheckBox"));
    showSegLabelCheckBox_->setChecked(true);
    showBestFitCheckBox_ = new QCheckBox(QStringLiteral("Best-fitting model"), this);
    showBestFitCheckBox_->setObjectName(QStringLiteral("ShowBestFitCheckBox"));
    showBestFitCheckBox_->setChecked(true);

    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    startButton_ = button("StartButton", QStringLiteral("Start"));
    terminateButton_ = button("TerminateButton", QStringLiteral("Terminate"));
    testPathButton_ = button("TestPathButton", QStringLiteral("Test Path"));
    clearButton_ = button("ClearButton", QStringLiteral("Clear"));
    closeButton_ = button("CloseButton", QStringLiteral("Close"));

    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("StatusLabel"));
    mcStatusLabel_ = new QLabel(this);
    mcStatusLabel_->setObjectName(QStringLiteral("MCStatusLabel"));
    mcProgressBar_ = new QProgressBar(this);
    mcProgressBar_->setObjectName(QStringLiteral("MCProgressBar"));
    mcProgressBar_->setRange(0, 100);
    timeLeftLabel_ = new QLabel(QStringLiteral("Time left:"), this);
    timeLeftLabel_->setObjectName(QStringLiteral("TimeLeftLabel"));
    bestFitLabel_ = new QLabel(this);
    bestFitLabel_->setObjectName(QStringLiteral("BestFitLabel"));
    bestFitLabel_->setToolTip(
        QStringLiteral("The score of the best path: the lowest goodness of fit of its models (0.05 or more is "
                       "acceptable, 0.5 or more good)"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Search method:"), this), 0, 0);
    grid->addWidget(methodComboBox_, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Subsegment spacing:"), this), 1, 0);
    grid->addWidget(subsegmentComboBox_, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Ending condition:"), this), 2, 0);
    grid->addWidget(endingConditionComboBox_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("="), this), 2, 2);
    grid->addWidget(numPathsEdit_, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Result to display:"), this), 3, 0);
    grid->addWidget(displayModeComboBox_, 3, 1, 1, 3);
    grid->addWidget(watchItGoCheckBox_, 4, 0);
    grid->addWidget(new QLabel(QStringLiteral("Show:"), this), 5, 0);
    grid->addWidget(showSegLabelCheckBox_, 5, 1, 1, 3);
    grid->addWidget(showBestFitCheckBox_, 6, 1, 1, 3);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {startButton_, terminateButton_, testPathButton_, clearButton_, closeButton_})
        buttons->addWidget(b);
    auto* status = new QHBoxLayout;
    status->addWidget(timeLeftLabel_);
    status->addWidget(statusLabel_, 1);
    status->addWidget(mcProgressBar_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addLayout(status);
    layout->addWidget(mcStatusLabel_);
    layout->addWidget(bestFitLabel_);
    // Docked beside a tall document area, the controls stay together at the top.
    layout->addStretch(1);

    connect(startButton_, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { Start(); }); });
    connect(terminateButton_, &QPushButton::clicked, this, [this] { TerminateButtonClick(); });
    connect(testPathButton_, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { TestPathButtonClick(); }); });
    connect(clearButton_, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ClearButtonClick(); }); });
    connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
    connect(watchItGoCheckBox_, &QCheckBox::clicked, this, [this] { WatchItGoCheckBoxClick(); });
    connect(displayModeComboBox_, &QComboBox::activated, this, [this] { DisplayModeComboBoxChange(); });
    connect(numPathsEdit_, &QLineEdit::textEdited, this, [this] { NumPathsEditChange(); });
    connect(showSegLabelCheckBox_, &QCheckBox::clicked, this, [this](bool on) {
        if (TInverseDocument* doc = ActiveDocument()) doc->SetShowSegmentLabels(on);
    });
    connect(showBestFitCheckBox_, &QCheckBox::clicked, this, [this](bool on) {
        if (TInverseDocument* doc = ActiveDocument()) doc->SetShowBestFit(on);
    });

    // The enabling rules follow constraint edits in the document windows too.
    controlTimer_ = new QTimer(this);
    controlTimer_->setInterval(250);
    connect(controlTimer_, &QTimer::timeout, this, &TInverseModelForm::UpdateControls);

    ResetProgress();
    UpdateStatusText();
    UpdateControls();
}

TInverseModelForm::~TInverseModelForm() {
    // Only at program exit can a run still be going; its thread stops it before it goes.
    delete thread_.data();
}

TInverseDocument* TInverseModelForm::ActiveDocument() const {
    if (thread_ && RunDocument()) return RunDocument();
    return main_.ActiveInverseDocument();
}

bool TInverseModelForm::IsPaused() const {
    return thread_ && thread_->IsPaused();
}

void TInverseModelForm::SetAllInverseMode(bool on) {
    for (TInverseDocument* doc : main_.InverseDocuments()) doc->SetInverseMode(on);
}

void TInverseModelForm::Refresh() {
    TInverseDocument* doc = ActiveDocument();
    if (!doc || thread_) return;
    const kavra::KavraDocument& d = doc->Document();
    const kavra::zorvInverseModeler& m = d.Modeler();
    const QSignalBlocker b1(watchItGoCheckBox_), b2(displayModeComboBox_), b3(showSegLabelCheckBox_),
        b4(showBestFitCheckBox_), b5(methodComboBox_), b6(endingConditionComboBox_), b7(subsegmentComboBox_);
    watchItGoCheckBox_->setChecked(d.Display().watchPaths);
    displayModeComboBox_->setCurrentIndex(std::clamp(d.Display().displayMode, 0, 2));
    showSegLabelCheckBox_->setChecked(d.Display().showSegmentLabels);
    showBestFitCheckBox_->setChecked(d.Display().showBestFit);
    numPathsEntered_ = m.numPaths;
    numPathsEdit_->setText(QString::number(m.numPaths));
    ClearFieldMark(numPathsEdit_);
    methodComboBox_->setCurrentIndex(std::clamp(m.searchMethod, 0, 0));
    endingConditionComboBox_->setCurrentIndex(std::clamp(m.endingCondition, 0, 2));
    subsegmentComboBox_->setCurrentIndex(std::clamp(m.subsegmentSpacing, 0, 1));
    UpdateStatusText();
    UpdateControls();
}

void TInverseModelForm::ResetProgress() {
    mcProgressBar_->setValue(0);
    mcProgressBar_->hide();
    mcStatusLabel_->clear();
    mcStatusLabel_->hide();
    timeLeftLabel_->hide();
}

void TInverseModelForm::UpdateStatusText() {
    ShowBestFitScore();
    TInverseDocument* doc = ActiveDocument();
    if (!doc) {
        statusLabel_->clear();
        return;
    }
    const kavra::zorvInverseModeler& m = doc->Document().Modeler();
    if (m.Status() == kavra::kStatusNoResults) {
        statusLabel_->setText(QStringLiteral("Use mouse to create or modify constraints."));
        return;
    }
    const QString head = m.Status() == kavra::kStatusCompleted
                             ? QStringLiteral("Monte Carlo inversion done.")
                             : QStringLiteral("Inversion terminated before completion.");
    statusLabel_->setText(head + RunCountsText(m));
}

void TInverseModelForm::UpdateControls() {
    TInverseDocument* doc = ActiveDocument();
    const bool idle = !thread_;
    const bool paused = IsPaused();
    const bool results = doc && doc->Document().Modeler().HasResults();
    startButton_->setEnabled(doc && doc->Document().Modeler().HasEnoughConstraints() && numPathsEntered_ > 0);
    startButton_->setText(idle ? QStringLiteral("Start") : paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    for (QWidget* w : std::initializer_list<QWidget*>{testPathButton_, methodComboBox_, subsegmentComboBox_})
        w->setEnabled(idle && doc && !results);
    clearButton_->setEnabled(idle && doc);
    showSegLabelCheckBox_->setEnabled(idle && doc);
    showBestFitCheckBox_->setEnabled(idle && doc && results);
    terminateButton_->setEnabled(!idle && doc);
    displayModeComboBox_->setEnabled(doc != nullptr);
    numPathsEdit_->setEnabled((idle || paused) && doc && !results);
    endingConditionComboBox_->setEnabled((idle || paused) && doc && !results);
}

void TInverseModelForm::Start() {
    if (thread_) {
        if (thread_->IsPaused())
            thread_->Resume();
        else
            thread_->Pause();
        UpdateControls();
        return;
    }
    TInverseDocument* doc = main_.ActiveInverseDocument();
    if (!doc || !doc->Document().Modeler().HasEnoughConstraints() || numPathsEntered_ <= 0) return;
    if (!ConfirmReplacingResults(*doc)) return;
    StartRun(*doc);
}

void TInverseModelForm::StartRun(TInverseDocument& doc) {
    kavra::KavraDocument& d = doc.Document();
    kavra::zorvInverseModeler& m = d.Modeler();
    m.searchMethod = methodComboBox_->currentIndex();
    m.subsegmentSpacing = subsegmentComboBox_->currentIndex();
    m.endingCondition = endingConditionComboBox_->currentIndex();
    m.numPaths = numPathsEntered_;
    if (const std::string problem = kavra::McRunEngine::CheckRunnable(d); !problem.empty()) {
        Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"), QString::fromStdString(problem));
        return;
    }
    // Models that can fit no path: said once, and the run goes ahead.
    QStringList warnings;
    for (const std::string& w : d.RunWarnings()) warnings.push_back(QString::fromStdString(w));
    if (!warnings.isEmpty())
        Prompts().Message(this, QMessageBox::Information, QStringLiteral("Kavra"), warnings.join(QLatin1Char('\n')));

    const bool watch = watchItGoCheckBox_->isChecked();
    d.Display().displayMode = displayModeComboBox_->currentIndex();
    doc.BeginRun(watch);
    runDocument_ = &doc;
    runWindow_ = doc.Window();
    main_.SetDocumentWindowsEnabled(false);

    kavra::McRunOptions options;
    options.workers = workers_ > 0 ? workers_ : std::max(1, QThread::idealThreadCount());
    options.seed = kavra::DrawRunSeed(main_.GeneratorSeed());
    auto* thread = new zorvMCThread(d, std::move(options));
    thread_ = thread;
    thread->SetRelayAllPaths(watch);
    connect(thread, &zorvMCThread::Progress, this, &TInverseModelForm::OnProgress);
    connect(thread, &zorvMCThread::PathScored, this, [this](const kavra::McPathResult& r) {
        if (r.score > runBestScore_) {
            runBestScore_ = r.score;
            ShowBestFitScore();
        }
        if (TInverseDocument* doc = RunDocument()) doc->DrawNewPath(r);
    });
    connect(thread, &zorvMCThread::RunEnded, this, &TInverseModelForm::OnRunEnded);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);

    runBestScore_ = -1.0;
    ShowBestFitScore();
    mcProgressBar_->setValue(0);
    mcProgressBar_->show();
    mcStatusLabel_->show();
    statusLabel_->setText(QStringLiteral("Progress..."));
    thread->start();
    UpdateControls();
}

void TInverseModelForm::OnProgress(const kavra::McProgress& p) {
    if (!thread_) return;
    ShowRunProgress(p, statusLabel_, mcProgressBar_, mcStatusLabel_);
    timeLeftLabel_->show();
}

void TInverseModelForm::OnRunEnded(const kavra::McRunOutcome& outcome) {
    thread_ = nullptr;  // the thread object goes once its thread has returned
    TInverseDocument* doc = RunDocument();
    runDocument_ = nullptr;
    runWindow_ = nullptr;
    if (outcome.impossible)
        Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"),
                          QString::fromUtf8(kavra::kImpossiblePathMessage));
    if (!outcome.error.empty())
        Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"), QString::fromStdString(outcome.error));
    if (doc) {
        RunGuarded(this, [&] {
            doc->EndRun(outcome.status);
            doc->SetShowSegmentLabels(showSegLabelCheckBox_->isChecked());
            doc->SetShowBestFit(showBestFitCheckBox_->isChecked());
        });
    }
    main_.SetDocumentWindowsEnabled(true);
    ResetProgress();
    UpdateStatusText();
    UpdateControls();
    emit RunFinished(outcome.status);
}

void TInverseModelForm::TerminateButtonClick() {
    if (thread_) thread_->RequestTerminate();  // a paused run is released by the request
    UpdateControls();
}

void TInverseModelForm::TestPathButtonClick() {
    TInverseDocument* doc = ActiveDocument();
    if (!doc || thread_) return;
    doc->Document().Modeler().subsegmentSpacing = subsegmentComboBox_->currentIndex();
    doc->TestPath();
}

void TInverseModelForm::ClearButtonClick() {
    TInverseDocument* doc = ActiveDocument();
    if (!doc || thread_) return;
    doc->ClearRunResults();
    UpdateStatusText();
    UpdateControls();
}

void TInverseModelForm::WatchItGoCheckBoxClick() {
    // Outside a run the box is read when the next run starts.
    if (!thread_ || !RunDocument()) return;
    const bool on = watchItGoCheckBox_->isChecked();
    RunDocument()->SetWatchPaths(on);
    thread_->SetRelayAllPaths(on);
}

void TInverseModelForm::DisplayModeComboBoxChange() {
    TInverseDocument* doc = ActiveDocument();
    if (!doc) return;
    if (thread_ || doc->Document().Modeler().HasResults()) doc->SetDisplayMode(displayModeComboBox_->currentIndex());
}

void TInverseModelForm::NumPathsEditChange() {
    if (thread_ && !thread_->IsPaused()) return;
    // Not a whole number of paths: the field is marked and the last good value stays.
    const TypedNumberResult r = ParseUserNumber(numPathsEdit_->text(), NumberRule::NonNegative);
    QString reason = r.reason;
    if (r.value && (*r.value != std::floor(*r.value) || *r.value > std::numeric_limits<std::int32_t>::max()))
        reason =
            QStringLiteral("must be a whole number of paths up to %1").arg(std::numeric_limits<std::int32_t>::max());
    MarkFieldInvalid(numPathsEdit_, reason);
    if (reason.isEmpty()) numPathsEntered_ = static_cast<std::int32_t>(*r.value);
    UpdateControls();
}

void TInverseModelForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // shown again with the main window
    SetAllInverseMode(true);
    if (!thread_) Refresh();
    controlTimer_->start();
}

void TInverseModelForm::closeEvent(QCloseEvent* event) {
    // The window stays while a run goes on; Terminate ends it.
    if (thread_) {
        event->ignore();
        ExplainCannotClose();
        return;
    }
    QDialog::closeEvent(event);
}

void TInverseModelForm::reject() {
    if (thread_) {
        ExplainCannotClose();
        return;
    }
    QDialog::reject();
}

void TInverseModelForm::hideEvent(QHideEvent* event) {
    // Hidden with the main window (minimized) is not closed: constraint mode stays, and a run's
    // documents are not recalculated under its workers.
    if (!event->spontaneous()) {
        controlTimer_->stop();
        SetAllInverseMode(false);
    }
    QDialog::hideEvent(event);
}

void TInverseModelForm::ExplainCannotClose() {
    Prompts().Message(this, QMessageBox::Information, QStringLiteral("Inverse Modeling"),
                      QStringLiteral("An inverse run is in progress, and the window shows and controls it, so it "
                                     "cannot close now.  Press Terminate to end the run (the paths found so far "
                                     "are kept), then Close."));
}

bool TInverseModelForm::ConfirmReplacingResults(const TInverseDocument& doc) {
    const kavra::zorvInverseModeler& m = doc.Document().Modeler();
    if (!m.HasResults()) return true;
    return Prompts().Message(
               this, QMessageBox::Question, QStringLiteral("Inverse Modeling"),
               QStringLiteral("Start a new run on \"%1\"?  It replaces the results of the last run (%2 paths tried, "
                              "%3 acceptable, %4 good).")
                   .arg(doc.Caption())
                   .arg(m.PathsTried())
                   .arg(m.AcceptablePaths().size())
                   .arg(m.GoodPaths().size()),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TInverseModelForm::ShowBestFitScore() {
    // During a run the best of the paths seen so far; afterwards the run's own best.
    double score = -1.0;
    if (thread_) {
        score = runBestScore_;
    } else if (TInverseDocument* doc = ActiveDocument(); doc && doc->Document().Modeler().HasResults()) {
        score = doc->Document().Modeler().BestScore();
    }
    const bool running = thread_ != nullptr;
    bestFitLabel_->setVisible(running || score >= 0.0);
    bestFitLabel_->setText(score >= 0.0 ? QStringLiteral("Best fit: %1").arg(QLocale().toString(score, 'f', 3))
                                        : QStringLiteral("Best fit: none yet"));
}

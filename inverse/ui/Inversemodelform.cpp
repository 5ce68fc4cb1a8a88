/*
 * Builds and drives the tool window that starts, pauses, ends and reports inverse runs, either a
 * Monte Carlo search or Bayesian chains, on a document reached through the host interface.
 * Settings travel both ways: they are shown from the document, and user edits are checked and
 * written back, some at once and others when a run starts. A run works in a thread object whose
 * signals feed the progress handlers; its end handler clears the run pointers, hands the result to
 * the document and passes through a common clean-up. A timer re-evaluates the enabling rules while
 * the window is open, so undo steps, a change of active document and data edits show up without
 * notification. The run-thread pointers are the shared state that most methods branch on, and they
 * must be set before the first display update of a run.
 */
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

#include "document/KavraDocument.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "inverse/ui/InverseHost.h"
#include "inverse/ui/McmcDiagnosticsForm.h"
#include "inverse/ui/Zorvmcthread.h"
#include "widgets/NumberEntry.h"
#include "widgets/UserPrompts.h"

namespace {

// The parent owns the box, so callers keep a plain pointer. The order of items matters to the
// callers, which store and compare the current index and not the text.
QComboBox* DropDown(QWidget* parent, const char* name, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    return box;
}

}  // namespace

// A typed setting of the Bayesian search: its range, and where the document keeps it.
struct TInverseModelForm::McmcField {
    // Null in the table that describes the fields; BuildMcmcFields puts the real edit box into its
    // own copy of the entry.
    QLineEdit* edit = nullptr;
    // Both ends are allowed values, since McmcFieldEdited refuses only what is below min or above
    // max.
    double min = 0.0, max = 0.0;
    // When set, a value with a fractional part is refused, which keeps the integer cast in the
    // setter from silently dropping it.
    bool whole = true;
    // When set, an empty field is a valid entry and is stored as NaN; otherwise an empty field is
    // refused with a message.
    bool blankUnset = false;  // blank: the chart's temperature axis
    // The getter and setter are plain function pointers, so the lambdas that fill them cannot
    // capture anything. Every setting passes through double, whatever its type in the settings.
    double (*get)(const kavra::McmcSettings&) = nullptr;
    void (*set)(kavra::McmcSettings&, double) = nullptr;
};

// Creates the widgets, lays them out, connects them and then brings the display up to date. The
// order is binding: BuildMcmcFields must have made its panel and edit boxes before the grid takes
// the panel and before the loop that connects the edits, and the four calls at the end touch
// nearly all the widgets.
TInverseModelForm::TInverseModelForm(TInverseHost& host, QWidget* parent) : QDialog(parent), main_(host) {
    setObjectName(QStringLiteral("InverseModelForm"));
    setWindowTitle(QStringLiteral("Inverse Modeling"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);

    // The index is compared with kMonteCarloMethod and kMcmcMethod, so the entries must stay in
    // step with those constants.
    methodComboBox_ =
        DropDown(this, "MethodComboBox", {QStringLiteral("Monte Carlo"), QStringLiteral("Bayesian MCMC")});
    // The index is written unchanged to the modeler's subsegmentSpacing, so Random must stay 0 and
    // Even 1, the values of kSpacingRandom and kSpacingEven.
    subsegmentComboBox_ = DropDown(this, "SubsegmentComboBox", {QStringLiteral("Random"), QStringLiteral("Even")});
    // The index is stored as the modeler's endingCondition; reordering the entries would change
    // the meaning of settings already stored.
    endingConditionComboBox_ =
        DropDown(this, "EndingConditionComboBox",
                 {QStringLiteral("Paths tried"), QStringLiteral("Good paths"), QStringLiteral("Acceptable paths")});
    // This text is only what the field shows at first. The count a run uses is numPathsEntered_,
    // which Refresh and NumPathsEditChange keep.
    numPathsEdit_ = new QLineEdit(QStringLiteral("10000"), this);
    numPathsEdit_->setObjectName(QStringLiteral("NumPathsEdit"));
    // The index is stored as the document's display mode. Posterior density must stay at index 3,
    // because StartMcmcRun selects it by that number.
    displayModeComboBox_ = DropDown(this, "DisplayModeComboBox",
                                    {QStringLiteral("Paths"), QStringLiteral("Path envelopes"),
                                     QStringLiteral("Constraint points"), QStringLiteral("Posterior density")});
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
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in one of
        // the number fields could then press one of them and start or clear a run.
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

    // The settings of the method chosen, in place of the other's.
    monteCarloPanel_ = new QWidget(this);
    monteCarloPanel_->setObjectName(QStringLiteral("MonteCarloSettings"));
    auto* mc = new QGridLayout(monteCarloPanel_);
    mc->setContentsMargins(0, 0, 0, 0);
    mc->addWidget(new QLabel(QStringLiteral("Subsegment spacing:"), monteCarloPanel_), 0, 0);
    mc->addWidget(subsegmentComboBox_, 0, 1, 1, 3);
    mc->addWidget(new QLabel(QStringLiteral("Ending condition:"), monteCarloPanel_), 1, 0);
    mc->addWidget(endingConditionComboBox_, 1, 1);
    mc->addWidget(new QLabel(QStringLiteral("="), monteCarloPanel_), 1, 2);
    mc->addWidget(numPathsEdit_, 1, 3);
    // Makes mcmcPanel_ as well as the fields, so it has to come before the grid below takes that
    // panel.
    BuildMcmcFields();

    logCountsCheckBox_ = new QCheckBox(QStringLiteral("Logarithmic counts"), this);
    logCountsCheckBox_->setObjectName(QStringLiteral("LogCountsCheckBox"));
    logCountsCheckBox_->setToolTip(
        QStringLiteral("Colour the posterior density by the logarithm of the counts, so that the rarely visited "
                       "histories show too"));
    diagnosticsButton_ = button("DiagnosticsButton", QStringLiteral("Diagnostics..."));
    diagnosticsButton_->setToolTip(
        QStringLiteral("The chains' traces, R-hat, effective sample sizes, acceptance and the posterior predictive"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Search method:"), this), 0, 0);
    grid->addWidget(methodComboBox_, 0, 1, 1, 3);
    // The two settings panels have a row each, and ShowMethodPanel hides one of them. A hidden
    // widget takes no room in a grid layout, so the visible panel appears to replace the other.
    grid->addWidget(monteCarloPanel_, 1, 0, 1, 4);
    grid->addWidget(mcmcPanel_, 2, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Result to display:"), this), 3, 0);
    grid->addWidget(displayModeComboBox_, 3, 1, 1, 3);
    grid->addWidget(logCountsCheckBox_, 4, 1, 1, 2);
    grid->addWidget(diagnosticsButton_, 4, 3);
    grid->addWidget(watchItGoCheckBox_, 5, 0);
    grid->addWidget(new QLabel(QStringLiteral("Show:"), this), 6, 0);
    grid->addWidget(showSegLabelCheckBox_, 6, 1, 1, 3);
    grid->addWidget(showBestFitCheckBox_, 7, 1, 1, 3);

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
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // loading a document's settings does not run the handler. The same holds for the method box
    // below and for textEdited on the number fields.
    connect(displayModeComboBox_, &QComboBox::activated, this, [this] { DisplayModeComboBoxChange(); });
    connect(numPathsEdit_, &QLineEdit::textEdited, this, [this] { NumPathsEditChange(); });
    connect(methodComboBox_, &QComboBox::activated, this,
            [this] { RunGuarded(this, [this] { MethodComboBoxChange(); }); });
    // The index is captured by value and selects the same entry in mcmcFields_, which is filled in
    // parallel with mcmcEdits_.
    for (std::size_t i = 0; i < mcmcEdits_.size(); ++i)
        connect(mcmcEdits_[i], &QLineEdit::textEdited, this,
                [this, i] { RunGuarded(this, [this, i] { McmcFieldEdited(i); }); });
    // The colour scale goes to all open documents, unlike the two Show boxes below, which act on
    // the active document alone.
    connect(logCountsCheckBox_, &QCheckBox::clicked, this, [this](bool on) {
        for (TInverseDocument* doc : main_.InverseDocuments()) doc->SetPosteriorLogCounts(on);
    });
    connect(diagnosticsButton_, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { ShowDiagnostics(); }); });
    connect(showSegLabelCheckBox_, &QCheckBox::clicked, this, [this](bool on) {
        if (TInverseDocument* doc = ActiveDocument()) doc->SetShowSegmentLabels(on);
    });
    connect(showBestFitCheckBox_, &QCheckBox::clicked, this, [this](bool on) {
        if (TInverseDocument* doc = ActiveDocument()) doc->SetShowBestFit(on);
    });

    // The enabling rules follow constraint edits in the document windows too.
    controlTimer_ = new QTimer(this);
    // Four checks a second. The timer is started by showEvent and stopped by hideEvent, so a
    // closed window costs nothing.
    controlTimer_->setInterval(250);
    connect(controlTimer_, &QTimer::timeout, this, &TInverseModelForm::UpdateControls);

    // ShowMethodPanel comes before UpdateControls so that one settings panel is already hidden
    // when the controls are first evaluated.
    ResetProgress();
    ShowMethodPanel();
    UpdateStatusText();
    UpdateControls();
}

TInverseModelForm::~TInverseModelForm() {
    // Only at program exit can a run still be going; its thread stops it before it goes.
    delete thread_.data();
    // Deleting a null pointer does nothing, so neither line needs a test. Start begins a run only
    // when both pointers are empty, so no more than one of them holds a thread.
    delete mcmcThread_.data();
}

// During a run this is the document the run belongs to, even if the host now reports another as
// active. If that document is no longer available, or no run is going, the host's active one is
// used, and the result can be null, so callers must test it.
TInverseDocument* TInverseModelForm::ActiveDocument() const {
    if (IsRunning() && RunDocument()) return RunDocument();
    return main_.ActiveInverseDocument();
}

// Covers both kinds of run. With no thread at all the answer is false, so a paused state always
// implies a run.
bool TInverseModelForm::IsPaused() const {
    return (thread_ && thread_->IsPaused()) || (mcmcThread_ && mcmcThread_->IsPaused());
}

// Reaches the documents that are open at the moment of the call; the window switches the mode on
// when shown and off when closed.
void TInverseModelForm::SetAllInverseMode(bool on) {
    for (TInverseDocument* doc : main_.InverseDocuments()) doc->SetInverseMode(on);
}

// Copies the active document's settings into the controls. It does nothing during a run, when the
// controls describe the run and must not be overwritten.
void TInverseModelForm::Refresh() {
    TInverseDocument* doc = ActiveDocument();
    if (!doc || IsRunning()) return;
    const kavra::KavraDocument& d = doc->Document();
    const kavra::zorvInverseModeler& m = d.Modeler();
    // The blockers live until the end of the method and keep the programmatic changes below from
    // being reported as changes to listeners.
    const QSignalBlocker b1(watchItGoCheckBox_), b2(displayModeComboBox_), b3(showSegLabelCheckBox_),
        b4(showBestFitCheckBox_), b5(methodComboBox_), b6(endingConditionComboBox_), b7(subsegmentComboBox_);
    watchItGoCheckBox_->setChecked(d.Display().watchPaths);
    // A stored value outside the list is brought to the nearest entry, for instance 7 to index 3,
    // because an index out of range would leave the box with nothing selected.
    displayModeComboBox_->setCurrentIndex(std::clamp(d.Display().displayMode, 0, 3));
    showSegLabelCheckBox_->setChecked(d.Display().showSegmentLabels);
    showBestFitCheckBox_->setChecked(d.Display().showBestFit);
    // The remembered count and the text are set together, and any mark left by a refused entry is
    // removed, so the field cannot show one number while a run would use another.
    numPathsEntered_ = m.numPaths;
    numPathsEdit_->setText(QString::number(m.numPaths));
    ClearFieldMark(numPathsEdit_);
    // Also selects the search method and its panel. It must precede UpdateControls, which reads
    // the method from the combo box.
    ShowMcmcSettings(d);
    endingConditionComboBox_->setCurrentIndex(std::clamp(m.endingCondition, 0, 2));
    subsegmentComboBox_->setCurrentIndex(std::clamp(m.subsegmentSpacing, 0, 1));
    UpdateStatusText();
    UpdateControls();
}

// Puts the progress display back to its idle state. The start methods show the bar and the count
// line again, while the time label waits for the first progress message.
void TInverseModelForm::ResetProgress() {
    mcProgressBar_->setValue(0);
    mcProgressBar_->hide();
    mcStatusLabel_->clear();
    mcStatusLabel_->hide();
    timeLeftLabel_->hide();
}

// Chooses the status line in a fixed order: nothing without a document, then a Bayesian result,
// then the hint when there are no results, then the Monte Carlo counts. The score label is
// refreshed first because it has to follow even when the method returns early.
void TInverseModelForm::UpdateStatusText() {
    ShowBestFitScore();
    TInverseDocument* doc = ActiveDocument();
    if (!doc) {
        statusLabel_->clear();
        return;
    }
    const kavra::zorvInverseModeler& m = doc->Document().Modeler();
    if (const kavra::McmcRunResult* r = doc->Document().McmcResult()) {
        // NaN stands for no finite value seen yet. The test is written as a negated comparison
        // because every comparison with NaN is false, so the first finite value is always taken.
        // For 1.02, NaN, 1.10, 1.05 the result goes 1.02, then 1.10, and stays there; if none is
        // finite the text leaves R-hat out.
        double worst = std::numeric_limits<double>::quiet_NaN();
        for (const kavra::McmcQuantity& q : r->posterior.rhat)
            if (std::isfinite(q.value) && !(q.value <= worst)) worst = q.value;
        statusLabel_->setText(
            (r->status == kavra::kStatusCompleted
                 ? QStringLiteral("Bayesian inversion done.")
                 : QStringLiteral("Bayesian inversion terminated before completion.")) +
            QStringLiteral("   Recorded: %1   Chains: %2").arg(r->posterior.recorded).arg(r->settings.chains) +
            (std::isfinite(worst) ? QStringLiteral("   Largest R-hat: %1").arg(QLocale().toString(worst, 'f', 3))
                                  : QString()) +
            (doc->Document().RunResultsOutOfDate() ? QString::fromLatin1(kOutOfDateNote) : QString()));
        return;
    }
    if (m.Status() == kavra::kStatusNoResults) {
        statusLabel_->setText(QStringLiteral("Use mouse to create or modify constraints."));
        return;
    }
    const QString head = m.Status() == kavra::kStatusCompleted
                             ? QStringLiteral("Monte Carlo inversion done.")
                             : QStringLiteral("Inversion terminated before completion.");
    // Results of models whose data changed since are not shown as current.
    statusLabel_->setText(head + RunCountsText(m) +
                          (doc->Document().RunResultsOutOfDate() ? QString::fromLatin1(kOutOfDateNote) : QString()));
}

// Derives the enabled state of the controls from the document and the run, with no memory of
// earlier calls, so it may be called at any time. Results lock the search settings until they are
// cleared, while Start stays available and asks before replacing them.
void TInverseModelForm::UpdateControls() {
    TInverseDocument* doc = ActiveDocument();
    const bool idle = !IsRunning();
    const bool paused = IsPaused();
    const bool mcmcResults = doc && doc->Document().McmcResult();
    const bool results = doc && (doc->Document().Modeler().HasResults() || mcmcResults);
    // An undo may have put other settings back, or another document became the active one.
    if (idle && doc &&
        (&doc->Document() != mcmcShownFor_ || doc->Document().UsesMcmc() != mcmcMethodShown_ ||
         !kavra::SameMcmcSettings(doc->Document().Mcmc(), mcmcShown_)))
        ShowMcmcSettings(doc->Document());
    // Read only after the settings may have been reloaded above, since ShowMcmcSettings can change
    // the selected method.
    const bool mcmc = methodComboBox_->currentIndex() == kMcmcMethod;
    // The button stays enabled during a run because it also pauses and resumes. The path count
    // matters to the Monte Carlo search alone; a count of 0 disables Start there but not for the
    // chains.
    startButton_->setEnabled(doc && doc->Document().Modeler().HasEnoughConstraints() && (mcmc || numPathsEntered_ > 0));
    startButton_->setText(idle ? QStringLiteral("Start") : paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    // The list type is spelled out because the pointers have different classes, and a bare braced
    // list would give the loop no common type to deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{testPathButton_, methodComboBox_, subsegmentComboBox_})
        w->setEnabled(idle && doc && !results);
    for (QLineEdit* e : mcmcEdits_) e->setEnabled(idle && doc && !results);
    clearButton_->setEnabled(idle && doc);
    showSegLabelCheckBox_->setEnabled(idle && doc);
    // The best-fitting model belongs to Monte Carlo results, so a Bayesian result leaves this box
    // disabled.
    showBestFitCheckBox_->setEnabled(idle && doc && results && !mcmcResults);
    terminateButton_->setEnabled(!idle && doc);
    // Stays available during a run, unlike most settings, because changing the view does not
    // affect the search.
    displayModeComboBox_->setEnabled(doc != nullptr);
    diagnosticsButton_->setEnabled(idle && mcmcResults);
    numPathsEdit_->setEnabled((idle || paused) && doc && !results);
    endingConditionComboBox_->setEnabled((idle || paused) && doc && !results);
    // The models' data may have changed under the results.
    if (idle && results) UpdateStatusText();
    // Lets an open diagnostics window follow the timer as well; it redraws only when its content
    // differs.
    UpdateDiagnostics();
}

// Serves one button with three roles. If a thread exists, the click toggles its pause and returns;
// otherwise the conditions are checked, the user is asked about existing results, and the run of
// the chosen method is started.
void TInverseModelForm::Start() {
    if (thread_) {
        if (thread_->IsPaused())
            thread_->Resume();
        else
            thread_->Pause();
        UpdateControls();
        return;
    }
    if (mcmcThread_) {
        if (mcmcThread_->IsPaused()) {
            mcmcThread_->Resume();
            // Adds the pause just ended to the total, so that the step rate counts running time
            // only. A pause begun at 5000 ms and ended at 8000 ms adds 3000 ms.
            if (mcmcPauseStart_ >= 0) mcmcPausedMs_ += mcmcClock_.elapsed() - mcmcPauseStart_;
            // A negative start means that no pause is in progress; 0 would not do, because it is a
            // possible clock reading.
            mcmcPauseStart_ = -1;
        } else {
            mcmcThread_->Pause();
            mcmcPauseStart_ = mcmcClock_.elapsed();
        }
        UpdateControls();
        return;
    }
    TInverseDocument* doc = main_.ActiveInverseDocument();
    // Tested again although the button is disabled in this case: the enabled state is refreshed by
    // a timer and can lag behind the document by a fraction of a second.
    if (!doc || !doc->Document().Modeler().HasEnoughConstraints()) return;
    const bool mcmc = methodComboBox_->currentIndex() == kMcmcMethod;
    if (!mcmc && numPathsEntered_ <= 0) return;
    // Asked before either start method changes a setting, so a refusal leaves the document as it
    // was.
    if (!ConfirmReplacingResults(*doc)) return;
    if (mcmc)
        StartMcmcRun(*doc);
    else
        StartRun(*doc);
}

// Writes the chosen settings to the modeler, has them checked, and only then puts the document
// into its running state and starts the thread. An early return after the check leaves the
// settings stored but no run begun, so there is nothing to undo.
void TInverseModelForm::StartRun(TInverseDocument& doc) {
    kavra::KavraDocument& d = doc.Document();
    kavra::zorvInverseModeler& m = d.Modeler();
    m.searchMethod = 0;
    // The document is marked as modified only when the method really changes, so repeating a run
    // with the same method does not do so here.
    if (d.UsesMcmc()) {
        d.SetUsesMcmc(false);
        d.SetModified(true);
    }
    m.subsegmentSpacing = subsegmentComboBox_->currentIndex();
    m.endingCondition = endingConditionComboBox_->currentIndex();
    m.numPaths = numPathsEntered_;
    // The engine checks the document itself, which is why the settings are copied into its modeler
    // beforehand. An empty text means that the run can start.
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
    // The document is prepared before the thread exists, so it is ready for the first path that
    // the thread reports.
    doc.BeginRun(watch);
    runDocument_ = &doc;
    runWindow_ = doc.Window();
    // Stays in force until AfterRun enables the windows again; each way a run ends has to pass
    // through there.
    main_.SetDocumentWindowsEnabled(false);

    kavra::McRunOptions options;
    // A positive workers_ overrides the processor count, and the maximum keeps at least one worker
    // in the other case.
    options.workers = workers_ > 0 ? workers_ : std::max(1, QThread::idealThreadCount());
    // GeneratorSeed returns a reference to the program-wide state, so the seed is drawn from that
    // one state and not from a copy held by this window.
    options.seed = kavra::DrawRunSeed(main_.GeneratorSeed());
    auto* thread = new zorvMCThread(d, std::move(options));
    thread_ = thread;
    // Follows the Watch box at the start; WatchItGoCheckBoxClick changes it while the run goes on.
    thread->SetRelayAllPaths(watch);
    connect(thread, &zorvMCThread::Progress, this, &TInverseModelForm::OnProgress);
    // With this window as the context object, the lambda runs in the window's own thread and is
    // disconnected if the window goes, so it may touch widgets and members freely.
    connect(thread, &zorvMCThread::PathScored, this, [this](const kavra::McPathResult& r) {
        // The run's best path, as the modeler records it: other scores may be only bounds.
        if (r.best && r.score > runBestScore_) {
            runBestScore_ = r.score;
            ShowBestFitScore();
        }
        if (TInverseDocument* doc = RunDocument()) doc->DrawNewPath(r);
    });
    connect(thread, &zorvMCThread::RunEnded, this, &TInverseModelForm::OnRunEnded);
    // The thread object disposes of itself once its thread has finished. The end handler therefore
    // only forgets the pointer and must not delete it.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);

    // Scores below 0 mean that no path has scored yet, and the label then says none. It has to be
    // reset before the label is refreshed, or the last run's score would show.
    runBestScore_ = -1.0;
    ShowBestFitScore();
    mcProgressBar_->setValue(0);
    mcProgressBar_->show();
    mcStatusLabel_->show();
    statusLabel_->setText(QStringLiteral("Progress..."));
    // Started last, after the connections, the run pointers and the display are in place, so no
    // early signal is lost or meets half-set state.
    thread->start();
    UpdateControls();
}

void TInverseModelForm::OnProgress(const kavra::McProgress& p) {
    // A progress message handled after the end handler has cleared the pointer is dropped;
    // otherwise it would show the progress widgets again after ResetProgress.
    if (!thread_) return;
    ShowRunProgress(p, statusLabel_, mcProgressBar_, mcStatusLabel_);
    timeLeftLabel_->show();
    // The chart's legend counts what the status counts.
    if (runDocument_) runDocument_->ShowRunCounts(p.acceptable, p.good);
}

// Ends a Monte Carlo run in this window. The document is fetched before the run pointers are
// cleared, and it is null when the run's document is no longer there; the messages and the
// clean-up still happen then, so the other windows do not stay disabled.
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
            // The document finishes the run first and then takes the two Show settings from the
            // boxes.
            doc->EndRun(outcome.status);
            doc->SetShowSegmentLabels(showSegLabelCheckBox_->isChecked());
            doc->SetShowBestFit(showBestFitCheckBox_->isChecked());
        });
    }
    AfterRun(outcome.status);
}

// The common end of both kinds of run. The caller must have cleared its thread pointer already,
// because the status text and the controls are derived from it. The signal comes last, so that
// listeners find the window in its idle state.
void TInverseModelForm::AfterRun(std::int32_t status) {
    main_.SetDocumentWindowsEnabled(true);
    ResetProgress();
    UpdateStatusText();
    UpdateControls();
    emit RunFinished(status);
}

// Only asks the thread to stop. The run is over when its end signal arrives, and until then the
// controls still treat it as running.
void TInverseModelForm::TerminateButtonClick() {
    if (thread_) thread_->RequestTerminate();  // a paused run is released by the request
    if (mcmcThread_) mcmcThread_->RequestTerminate();
    UpdateControls();
}

void TInverseModelForm::TestPathButtonClick() {
    TInverseDocument* doc = ActiveDocument();
    if (!doc || IsRunning()) return;
    // The modeler otherwise receives the spacing from this window only when a run starts, so it is
    // stored here before the test path is made.
    doc->Document().Modeler().subsegmentSpacing = subsegmentComboBox_->currentIndex();
    doc->TestPath();
}

void TInverseModelForm::ClearButtonClick() {
    TInverseDocument* doc = ActiveDocument();
    if (!doc || IsRunning()) return;
    // The document puts the question to the user; on a refusal nothing has changed and there is
    // nothing to refresh.
    if (!doc->ClearRunResultsAsked()) return;
    UpdateStatusText();
    UpdateControls();
}

// Both sides are switched together: the document learns whether to show paths as they come, and
// the thread whether to relay all of them. The box plays no part in a Bayesian run, so only the
// Monte Carlo thread is tested.
void TInverseModelForm::WatchItGoCheckBoxClick() {
    // Outside a run the box is read when the next run starts.
    if (!thread_ || !RunDocument()) return;
    const bool on = watchItGoCheckBox_->isChecked();
    RunDocument()->SetWatchPaths(on);
    thread_->SetRelayAllPaths(on);
}

// Without a run or results the choice stays in the box, and StartRun reads it from there.
void TInverseModelForm::DisplayModeComboBoxChange() {
    TInverseDocument* doc = ActiveDocument();
    if (!doc) return;
    if (IsRunning() || doc->Document().Modeler().HasResults() || doc->Document().McmcResult())
        doc->SetDisplayMode(displayModeComboBox_->currentIndex());
}

// Checks the text at each keystroke and keeps the last accepted count in numPathsEntered_. During
// a run that is not paused the edit is ignored.
void TInverseModelForm::NumPathsEditChange() {
    if (thread_ && !thread_->IsPaused()) return;
    // Not a whole number of paths: the field is marked and the last good value stays.
    const TypedNumberResult r = ParseUserNumber(numPathsEdit_->text(), NumberRule::NonNegative);
    QString reason = r.reason;
    // 2.5 is refused because it differs from its floor of 2, and 3000000000 because it exceeds
    // 2147483647. The upper limit also keeps the cast below within the range of a 32-bit integer.
    if (r.value && (*r.value != std::floor(*r.value) || *r.value > std::numeric_limits<std::int32_t>::max()))
        reason =
            QStringLiteral("must be a whole number of paths up to %1").arg(std::numeric_limits<std::int32_t>::max());
    MarkFieldInvalid(numPathsEdit_, reason);
    // A refused text puts back the count from before this edit began, not a prefix of the text.
    const auto count = TypedFieldValue(numPathsEdit_, reason.isEmpty() ? r.value : std::nullopt, numPathsEntered_);
    if (count) numPathsEntered_ = static_cast<std::int32_t>(*count);
    // An accepted 0 takes effect here, since it disables Start for the Monte Carlo search.
    UpdateControls();
}

// Opening the window turns constraint mode on in the documents, loads the settings and starts the
// timer, in that order, so the first tick finds the controls already filled.
void TInverseModelForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // shown again with the main window
    SetAllInverseMode(true);
    if (!IsRunning()) Refresh();
    controlTimer_->start();
}

void TInverseModelForm::closeEvent(QCloseEvent* event) {
    // The window stays while a run goes on; Terminate ends it.
    if (IsRunning()) {
        // An unaccepted close event keeps the window open; calling the base class here would let
        // it close.
        event->ignore();
        ExplainCannotClose();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches a QDialog through this method and not through a close event, so the refusal
// during a run is needed in both places.
void TInverseModelForm::reject() {
    if (IsRunning()) {
        ExplainCannotClose();
        return;
    }
    QDialog::reject();
}

void TInverseModelForm::hideEvent(QHideEvent* event) {
    // Hidden with the main window (minimized) is not closed: constraint mode stays, and a run's
    // documents are not recalculated under its workers.
    if (!event->spontaneous()) {
        // Undoes what showEvent set up: the timer stops and the documents leave constraint mode.
        // The two must stay paired.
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

// Returns true at once when there is nothing to lose. The Bayesian result is looked at first, as
// in the status text, and No is the default button, so pressing Enter by accident keeps the
// results.
bool TInverseModelForm::ConfirmReplacingResults(const TInverseDocument& doc) {
    const kavra::zorvInverseModeler& m = doc.Document().Modeler();
    if (const kavra::McmcRunResult* r = doc.Document().McmcResult())
        return Prompts().Message(this, QMessageBox::Question, QStringLiteral("Inverse Modeling"),
                                 QStringLiteral("Start a new run on \"%1\"?  It replaces the results of the last run "
                                                "(a Bayesian run of %2 chains, %3 recorded paths).")
                                     .arg(doc.Caption())
                                     .arg(r->settings.chains)
                                     .arg(r->posterior.recorded),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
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
    // One definition during and after a run: the score of the run's best path, the path that
    // scored highest above 0 (what the modeler records); none while no path has scored above 0.
    if (mcmcThread_) {
        // The chains have no goodness-of-fit score to follow, so the label is hidden for the
        // length of their run.
        bestFitLabel_->hide();
        return;
    }
    // The thread test gives a Monte Carlo run in progress precedence, so its running score is
    // shown and not the document's stored posterior.
    if (TInverseDocument* doc = ActiveDocument(); doc && !thread_ && doc->Document().McmcResult()) {
        // A most probable path needs at least two points to count as a path; with fewer, the text
        // says that none was recorded and shows no likelihood.
        const kavra::McmcPosterior& p = doc->Document().McmcResult()->posterior;
        bestFitLabel_->setVisible(true);
        bestFitLabel_->setText((p.mapPath.size() >= 2
                                    ? QStringLiteral("Maximum posterior path: log L %1")
                                          .arg(QLocale().toString(p.mapLogLikelihood, 'f', 2))
                                    : QStringLiteral("Maximum posterior path: none (no path recorded)")) +
                               (doc->Document().RunResultsOutOfDate() ? QStringLiteral(" (out of date)") : QString()));
        return;
    }
    // Starts below 0 so that a missing score can be told from a real one. A score of 0.1234 reads
    // as 0.123; one left at -1 reads as none yet during a run and as none after it.
    double score = -1.0;
    bool results = false, outOfDate = false;
    if (thread_) {
        score = runBestScore_;
    } else if (TInverseDocument* doc = ActiveDocument(); doc && doc->Document().Modeler().HasResults()) {
        const kavra::zorvInverseModeler& m = doc->Document().Modeler();
        results = true;
        outOfDate = doc->Document().RunResultsOutOfDate();
        // Asked for only when a best path exists, so a run in which nothing scored above 0 keeps
        // the -1 and gets the matching text.
        if (!m.BestPath().empty()) score = m.BestScore();
    }
    const bool running = thread_ != nullptr;
    bestFitLabel_->setVisible(running || results);
    QString text = score >= 0.0 ? QStringLiteral("Best fit: %1").arg(QLocale().toString(score, 'f', 3))
                   : running    ? QStringLiteral("Best fit: none yet")
                                : QStringLiteral("Best fit: none (no path scored above 0)");
    if (outOfDate) text += QStringLiteral(" (out of date)");
    bestFitLabel_->setText(text);
}

// ---- The Bayesian search.

void TInverseModelForm::BuildMcmcFields() {
    using S = kavra::McmcSettings;
    // A double holds every 32-bit integer exactly, so limits and typed values can be compared as
    // doubles without rounding.
    constexpr double kInt32Max = std::numeric_limits<std::int32_t>::max();
    constexpr double kSteps = static_cast<double>(kavra::kMcmcMaxSteps);
    // The temperature fields have no range of their own, so they take the widest finite one; the
    // range test then passes for any finite number.
    constexpr double kHuge = std::numeric_limits<double>::max();
    // The texts sit beside the field description so that one row defines a setting completely.
    // They are literals, and only the field is copied out of this local table.
    struct Spec {
        const char* name;
        const char* label;
        const char* tip;
        McmcField field;
    };
    // The position of a row fixes its place in the grid and its index in mcmcFields_ and
    // mcmcEdits_, so inserting or moving a row also means changing the layout rule below. The
    // initialisers are positional: edit box, lowest, highest, whole, blank allowed, getter,
    // setter. The setters cast without checking and rely on McmcFieldEdited having tested the
    // range first.
    const Spec specs[] = {
        {"McmcChainsEdit",
         "Chains:",
         "Independent chains, each from a path of its own (R-hat needs two or more)",
         {nullptr, 1, kavra::kMcmcMaxChains, true, false, [](const S& s) { return double(s.chains); },
          [](S& s, double v) { s.chains = static_cast<std::int32_t>(v); }}},
        {"McmcBurnInEdit",
         "Burn-in:",
         "Steps per chain before recording, tempered and adapting the step widths",
         {nullptr, 0, kSteps, true, false, [](const S& s) { return double(s.burnIn); },
          [](S& s, double v) { s.burnIn = static_cast<std::int64_t>(v); }}},
        {"McmcStepsEdit",
         "Steps:",
         "Steps per chain after the burn-in",
         {nullptr, 1, kSteps, true, false, [](const S& s) { return double(s.steps); },
          [](S& s, double v) { s.steps = static_cast<std::int64_t>(v); }}},
        {"McmcThinEdit",
         "Thin:",
         "Every thin-th state of a chain is recorded",
         {nullptr, 1, kInt32Max, true, false, [](const S& s) { return double(s.thin); },
          [](S& s, double v) { s.thin = static_cast<std::int32_t>(v); }}},
        {"McmcMinNodesEdit",
         "Free nodes from:",
         "The fewest free nodes a path may have besides the box nodes",
         {nullptr, 0, kavra::kMcmcMaxNodes, true, false, [](const S& s) { return double(s.minNodes); },
          [](S& s, double v) { s.minNodes = static_cast<std::int32_t>(v); }}},
        {"McmcMaxNodesEdit",
         "to:",
         "The most free nodes a path may have besides the box nodes",
         {nullptr, 0, kavra::kMcmcMaxNodes, true, false, [](const S& s) { return double(s.maxNodes); },
          [](S& s, double v) { s.maxNodes = static_cast<std::int32_t>(v); }}},
        {"McmcTempLowEdit",
         "Temperatures from (°C):",
         "The coolest temperature of a free node; blank for the chart's temperature axis",
         {nullptr, -kHuge, kHuge, false, true, [](const S& s) { return s.tempLow; },
          [](S& s, double v) { s.tempLow = v; }}},
        {"McmcTempHighEdit",
         "to:",
         "The hottest temperature of a free node; blank for the chart's temperature axis",
         {nullptr, -kHuge, kHuge, false, true, [](const S& s) { return s.tempHigh; },
          [](S& s, double v) { s.tempHigh = v; }}},
        {"McmcModelErrorEdit",
         "Model error:",
         "Relative error of the models' He ages and %Ro, added to the measured errors (0.05: 5 %)",
         {nullptr, 0, 10, false, false, [](const S& s) { return s.modelError; },
          [](S& s, double v) { s.modelError = v; }}},
    };
    mcmcPanel_ = new QWidget(this);
    mcmcPanel_->setObjectName(QStringLiteral("McmcSettings"));
    auto* grid = new QGridLayout(mcmcPanel_);
    grid->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const Spec& spec : specs) {
        auto* edit = new QLineEdit(mcmcPanel_);
        edit->setObjectName(QString::fromLatin1(spec.name));
        edit->setToolTip(QString::fromUtf8(spec.tip));
        // The grey word tells the user what an empty field stands for, which is the chart's
        // temperature axis.
        if (spec.field.blankUnset) edit->setPlaceholderText(QStringLiteral("axis"));
        // The table is constant, so the edit box is entered in a copy, and that copy is what the
        // window keeps.
        McmcField f = spec.field;
        f.edit = edit;
        // The two lists grow together and share their indices; the signal connections pass an
        // index from one into the other.
        mcmcFields_.push_back(f);
        mcmcEdits_.push_back(edit);
        // Pairs (node range, temperature range) share a row; the rest take one each.
        const int row = i < 4 ? i / 2 : i < 6 ? 2 : i < 8 ? 3 : 4;
        // Column 0 or 2 holds the label and the next one the edit box. Entries 0 to 3 fill rows 0
        // and 1 in pairs, 4 and 5 share row 2, 6 and 7 share row 3, and entry 8 stands alone in
        // row 4. Entry 5, for example, has its label in column 2 and its box in column 3.
        const int column = i < 4 ? (i % 2) * 2 : (i == 5 || i == 7) ? 2 : 0;
        grid->addWidget(new QLabel(QString::fromUtf8(spec.label), mcmcPanel_), row, column);
        grid->addWidget(edit, row, column + 1);
        ++i;
    }
}

// Follows the combo box and not the document, so whoever changes the selection in code has to call
// this afterwards. The Watch box goes with the Monte Carlo settings.
void TInverseModelForm::ShowMethodPanel() {
    const bool mcmc = methodComboBox_->currentIndex() == kMcmcMethod;
    monteCarloPanel_->setVisible(!mcmc);
    mcmcPanel_->setVisible(mcmc);
    watchItGoCheckBox_->setVisible(!mcmc);
}

void TInverseModelForm::ShowMcmcSettings(const kavra::KavraDocument& d) {
    {
        // Confined to this block so that signals are on again as soon as the selection is made.
        const QSignalBlocker block(methodComboBox_);
        methodComboBox_->setCurrentIndex(d.UsesMcmc() ? kMcmcMethod : kMonteCarloMethod);
    }
    const kavra::McmcSettings& s = d.Mcmc();
    for (const McmcField& f : mcmcFields_) {
        // A refused text the user is still editing stays, marked, until the edit ends.
        if (FieldHoldsRefusedEdit(f.edit) && &d == mcmcShownFor_) continue;
        const double v = f.get(s);
        // NaN is how an unset temperature is kept, and it is shown as an empty field, the same
        // form in which the user enters it.
        if (std::isnan(v)) {
            f.edit->clear();
            ClearFieldMark(f.edit);
        } else {
            ShowFieldValue(f.edit, v, false, 15);
        }
    }
    // Records what is now on display. UpdateControls compares these members with the document and
    // reloads the fields only on a difference; without the record each timer tick would rewrite
    // them, even under the user's cursor. The document pointer is only compared, not followed.
    mcmcShownFor_ = &d;
    mcmcShown_ = s;
    mcmcMethodShown_ = d.UsesMcmc();
    ShowMethodPanel();
}

void TInverseModelForm::MethodComboBoxChange() {
    TInverseDocument* doc = ActiveDocument();
    // Comes before the early return so that the panel matches the box even when there is no
    // document to store the choice in.
    ShowMethodPanel();
    if (!doc || IsRunning()) return;
    kavra::KavraDocument& d = doc->Document();
    const bool mcmc = methodComboBox_->currentIndex() == kMcmcMethod;
    if (d.UsesMcmc() != mcmc) {
        d.SetUsesMcmc(mcmc);
        // Noted as already shown, so the next UpdateControls sees no difference and does not
        // reload the fields.
        mcmcMethodShown_ = mcmc;
        d.SetModified(true);
    }
    UpdateControls();
}

// Takes one keystroke in a Bayesian field through parsing, checking and storing. An accepted value
// reaches the document at once, and a refused one marks the field and restores the setting from
// before the edit.
void TInverseModelForm::McmcFieldEdited(std::size_t index) {
    TInverseDocument* doc = ActiveDocument();
    if (!doc || IsRunning() || index >= mcmcFields_.size()) return;
    const McmcField& f = mcmcFields_[index];
    kavra::KavraDocument& d = doc->Document();
    kavra::McmcSettings& s = d.Mcmc();
    // Serves as the fallback for a refused text and as the comparison that decides whether
    // anything changed.
    const double current = f.get(s);
    std::optional<double> value;
    if (f.blankUnset && f.edit->text().trimmed().isEmpty()) {
        ClearFieldMark(f.edit);
        // A blank temperature is a value in its own right and skips the parser, which would report
        // the empty text as a missing number.
        value = std::numeric_limits<double>::quiet_NaN();
    } else {
        // Fields whose range starts at 0 or above have negative numbers refused by the parser; the
        // temperature fields have a negative minimum and accept them.
        const TypedNumberResult r =
            ParseUserNumber(f.edit->text(), f.min >= 0.0 ? NumberRule::NonNegative : NumberRule::Any);
        QString reason = r.empty ? QStringLiteral("a number is needed") : r.reason;
        if (r.value && f.whole && *r.value != std::floor(*r.value)) reason = QStringLiteral("must be a whole number");
        // Tested only when nothing else is wrong, so the user reads one reason. For Chains, 2.5 is
        // reported as not whole, while 0 passes that test and is reported as below the minimum of
        // 1.
        if (r.value && reason.isEmpty() && (*r.value < f.min || *r.value > f.max))
            reason = QStringLiteral("must be from %1 to %2").arg(FieldText(f.min, 'g', 15), FieldText(f.max, 'g', 15));
        MarkFieldInvalid(f.edit, reason);
        // A refused text puts back the value from before this edit began.
        value = TypedFieldValue(f.edit, reason.isEmpty() ? r.value : std::nullopt, current);
    }
    // NaN does not equal itself, so two unset temperatures need a test of their own. Without it,
    // blanking a field that is already unset would count as a change and mark the document as
    // modified.
    if (value && !(*value == current || (std::isnan(*value) && std::isnan(current)))) {
        f.set(s, *value);
        // Keeps the record of what is shown equal to the document, so that UpdateControls does not
        // rewrite the field while the user is typing in it.
        mcmcShown_ = s;
        mcmcShownFor_ = &d;
        d.SetModified(true);
    }
    UpdateControls();
}

// The Bayesian counterpart of StartRun, with the same order of check, warnings, document, windows,
// thread. The settings need no copying from the controls, because each accepted edit is already in
// the document.
void TInverseModelForm::StartMcmcRun(TInverseDocument& doc) {
    kavra::KavraDocument& d = doc.Document();
    if (!d.UsesMcmc()) {
        d.SetUsesMcmc(true);
        d.SetModified(true);
    }
    // Taken as a copy, so the check and the thread both get the same values whatever happens to
    // the document's settings afterwards.
    const kavra::McmcSettings settings = d.Mcmc();
    if (const std::string problem = kavra::McmcRunEngine::CheckRunnable(d, settings); !problem.empty()) {
        Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"), QString::fromStdString(problem));
        return;
    }
    QStringList warnings;
    for (const std::string& w : d.RunWarnings()) warnings.push_back(QString::fromStdString(w));
    if (!warnings.isEmpty())
        Prompts().Message(this, QMessageBox::Information, QStringLiteral("Kavra"), warnings.join(QLatin1Char('\n')));

    // The run's result is a posterior density: shown as one.
    {
        // Signals are blocked because the mode is stored in the document directly, just below.
        const QSignalBlocker block(displayModeComboBox_);
        displayModeComboBox_->setCurrentIndex(3);
    }
    d.Display().displayMode = 3;
    kavra::McmcRunOptions options;
    options.workers = workers_ > 0 ? workers_ : std::max(1, QThread::idealThreadCount());
    options.seed = kavra::DrawRunSeed(main_.GeneratorSeed());
    // The map grows on the chart as the chains record paths.
    options.liveDensity = true;
    doc.BeginMcmcRun();
    runDocument_ = &doc;
    runWindow_ = doc.Window();
    main_.SetDocumentWindowsEnabled(false);
    auto* thread = new zorvMCMCThread(d, settings, std::move(options));
    mcmcThread_ = thread;
    // Read back from the thread and kept here, because the end handler needs the seed and settings
    // for the result after it has let go of the thread.
    mcmcSeed_ = thread->Seed();
    mcmcRunSettings_ = thread->Settings();
    connect(thread, &zorvMCMCThread::Progress, this, &TInverseModelForm::OnMcmcProgress);
    connect(thread, &zorvMCMCThread::RunEnded, this, &TInverseModelForm::OnMcmcRunEnded);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);

    // The clock and both pause members are reset together; a value left from an earlier run would
    // distort the step rate.
    mcmcClock_.start();
    mcmcPausedMs_ = 0;
    mcmcPauseStart_ = -1;
    // Has to follow the assignment of mcmcThread_, by which it knows to hide the score label.
    ShowBestFitScore();
    mcProgressBar_->setValue(0);
    mcProgressBar_->show();
    mcStatusLabel_->setText(QStringLiteral("Burn-in..."));
    mcStatusLabel_->show();
    statusLabel_->setText(QStringLiteral("Progress..."));
    thread->start();
    UpdateControls();
}

void TInverseModelForm::OnMcmcProgress(const kavra::McmcProgress& p) {
    // A message that arrives after the end of the run is ignored, as in OnProgress.
    if (!mcmcThread_) return;
    timeLeftLabel_->setText(QString::fromStdString(p.remainingTime));
    timeLeftLabel_->show();
    // The fraction becomes a whole percentage by truncation, 0.427 giving 42, and the clamp keeps
    // the bar in range if the fraction goes slightly past 1.
    mcProgressBar_->setValue(std::clamp(static_cast<int>(p.progress * 100.0f), 0, 100));
    // Steps per second over the time the chains ran, pauses left out.
    const qint64 ran =
        mcmcClock_.elapsed() - mcmcPausedMs_ - (mcmcPauseStart_ >= 0 ? mcmcClock_.elapsed() - mcmcPauseStart_ : 0);
    // At 12000 ms on the clock, with 3000 ms of past pauses and a current pause begun at 10000 ms,
    // the chains ran 7000 ms; 14000 steps then give 2000 steps per second. With no running time
    // yet the rate is 0, which avoids a division by zero.
    const double rate = ran > 0 ? 1000.0 * static_cast<double>(p.stepsDone) / static_cast<double>(ran) : 0.0;
    QString text = QStringLiteral("Steps: %1 of %2   %3 steps/s   Acc.: %4 %")
                       .arg(QLocale().toString(static_cast<qlonglong>(p.stepsDone)),
                            QLocale().toString(static_cast<qlonglong>(p.stepsTotal)), QLocale().toString(rate, 'f', 0),
                            QLocale().toString(100.0 * p.acceptance, 'f', 1));
    // Left out while there is no finite value to show.
    if (std::isfinite(p.rhat)) text += QStringLiteral("   R-hat: %1").arg(QLocale().toString(p.rhat, 'f', 3));
    mcStatusLabel_->setText(text);
    // A message without a density leaves the chart as the last one drew it.
    if (!p.density.empty())
        if (TInverseDocument* doc = RunDocument()) doc->ShowMcmcDensity(p);
}

// Ends a Bayesian run in the same way as OnRunEnded does the other kind: the document is fetched
// first, the pointers are cleared, and AfterRun follows even if the document has gone.
void TInverseModelForm::OnMcmcRunEnded(const kavra::McmcOutcome& outcome) {
    mcmcThread_ = nullptr;  // the thread object goes once its thread has returned
    TInverseDocument* doc = RunDocument();
    runDocument_ = nullptr;
    runWindow_ = nullptr;
    if (!outcome.error.empty())
        Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"), QString::fromStdString(outcome.error));
    if (doc) {
        RunGuarded(this, [&] {
            // Combines the outcome with the seed and settings saved at the start, since the thread
            // is no longer referred to here.
            kavra::McmcRunResult result = kavra::MakeMcmcRunResult(outcome, mcmcSeed_, mcmcRunSettings_);
            // A run that failed, or ended before it recorded a path, leaves no result.
            if (!outcome.error.empty()) result.posterior.times.clear();
            doc->EndMcmcRun(std::move(result));
            doc->SetShowSegmentLabels(showSegLabelCheckBox_->isChecked());
            doc->SetPosteriorLogCounts(logCountsCheckBox_->isChecked());
        });
    }
    AfterRun(outcome.status);
}

// The diagnostics window is made on first use and then kept, with this window as its owner.
void TInverseModelForm::ShowDiagnostics() {
    if (!diagnostics_) {
        diagnostics_ = new TMcmcDiagnosticsForm(this);
        // Closing it must only hide it, because diagnostics_ is used again for the next request
        // and by the timer.
        diagnostics_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    diagnostics_->show();
    diagnostics_->raise();
    // Forces one redraw. The window has to be shown before the call, as UpdateDiagnostics returns
    // early for a window that is not visible.
    diagnosticsShown_ = false;
    UpdateDiagnostics();
}

// Collects what the diagnostics window should show, compares it with what it shows now and redraws
// on a difference. It is called from UpdateControls several times a second, so the comparison is
// what prevents constant redrawing.
void TInverseModelForm::UpdateDiagnostics() {
    if (!diagnostics_ || !diagnostics_->isVisible() || IsRunning()) return;
    TInverseDocument* doc = ActiveDocument();
    // May be null, after a clear or without a document. The list of lengths then stays empty and
    // the window is given the null result, so it does not keep showing the old one.
    const kavra::McmcRunResult* result = doc ? doc->Document().McmcResult() : nullptr;
    const bool outOfDate = doc && doc->Document().RunResultsOutOfDate();
    const QString caption = doc ? doc->Caption() : QString();
    // The measured length histograms the predicted mean lengths are drawn over.
    std::vector<TMcmcMeasuredLengths> lengths;
    if (result)
        for (std::size_t i = 0; i < doc->Document().ModelCount(); ++i) {
            const kavra::zorvThermalModel& m = doc->Document().Model(i);
            // The cast below is unchecked and relies on this test of the kind, so the two must
            // stay together.
            if (m.Kind() != kavra::ModelKind::AFT) continue;
            const auto& data = static_cast<const kavra::zorvAFTThermalModel&>(m).Data();
            // Populations without measured lengths are skipped, but the original population number
            // is kept with each histogram, so the numbers may have gaps.
            for (std::int32_t pop = 0; pop < data.PopulationCount(); ++pop)
                if (!data.Population(pop).lengthIndices.empty())
                    lengths.push_back({m.GetName(), pop, data.Population(pop).histogram});
        }
    // Drawn again only when what it shows changed.
    if (diagnosticsShown_ && result == diagnostics_->Shown() && outOfDate == diagnosticsOutOfDate_ &&
        caption == diagnosticsCaption_ && lengths == diagnostics_->ShownLengths())
        return;
    // The three members recorded here are one half of the comparison above; the result and the
    // lengths are asked of the diagnostics window itself, which is why they are not stored in this
    // class.
    diagnosticsShown_ = true;
    diagnosticsOutOfDate_ = outOfDate;
    diagnosticsCaption_ = caption;
    diagnostics_->ShowResult(result, caption, outOfDate, std::move(lengths));
}

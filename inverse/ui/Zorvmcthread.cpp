/*
 * Runs the Monte Carlo engine on its own thread and turns its callbacks into Qt signals, and
 * formats the counts and progress a run window shows. The constructor hooks the callbacks into the
 * options before the engine takes them over, run() drives the engine to its end, and the control
 * methods pass straight to the engine.
 */
#include "inverse/ui/Zorvmcthread.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>

QString RunCountsText(std::int64_t paths, std::int64_t acceptable, std::int64_t good) {
    return QStringLiteral("   Paths: %1   Acc.: %2   Good: %3").arg(paths).arg(acceptable).arg(good);
}

QString RunCountsText(const kavra::zorvInverseModeler& m) {
    return RunCountsText(m.PathsTried(), static_cast<std::int64_t>(m.AcceptablePaths().size()),
                         static_cast<std::int64_t>(m.GoodPaths().size()));
}

void ShowRunProgress(const kavra::McProgress& p, QLabel* timeLabel, QProgressBar* bar, QLabel* countsLabel) {
    timeLabel->setText(QString::fromStdString(p.remainingTime));
    // The fraction is cut, not rounded, to whole percent: 0.257 shows as 25.
    bar->setValue(std::clamp(static_cast<int>(p.progress * 100.0f), 0, 100));
    countsLabel->setText(RunCountsText(p.pathsTried, p.acceptable, p.good).trimmed());
}

zorvMCThread::zorvMCThread(kavra::KavraDocument& document, kavra::McRunOptions options, QObject* parent)
    : QThread(parent) {
    // Queued signals can carry these types between threads only once they are registered.
    qRegisterMetaType<kavra::McProgress>();
    qRegisterMetaType<kavra::McRunOutcome>();
    qRegisterMetaType<kavra::McPathResult>();
    options.onProgress = [this](const kavra::McProgress& p) { emit Progress(p); };
    options.onPath = [this](const kavra::McPathResult& r) {
        // The best path so far always: the window shows its score.
        if (relayAll_.load() || r.pathClass != kavra::PathClass::Discarded || r.best) emit PathScored(r);
    };
    engine_ = std::make_unique<kavra::McRunEngine>(document, std::move(options));
}

zorvMCThread::~zorvMCThread() {
    if (isRunning()) {
        engine_->RequestTerminate();
        // A QThread must not be destroyed while it runs.
        wait();
    }
}

void zorvMCThread::RequestTerminate() {
    engine_->RequestTerminate();
}

void zorvMCThread::Pause() {
    engine_->Pause();
}

void zorvMCThread::Resume() {
    engine_->Resume();
}

bool zorvMCThread::IsPaused() const {
    return engine_->IsPaused();
}

void zorvMCThread::run() {
    kavra::McRunOutcome outcome;
    try {
        // An exception must not leave run(), so it becomes a terminated outcome and RunEnded is
        // still sent.
        outcome = engine_->Run();
    } catch (const std::exception& e) {
        outcome.status = kavra::kStatusTerminated;
        outcome.error = e.what();
    }
    emit RunEnded(outcome);
}

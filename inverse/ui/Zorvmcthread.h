#pragma once
// A Monte Carlo run on a worker thread: the Qt-free run engine, with its progress and its end
// relayed to the GUI thread by queued signals. The GUI thread never waits for it; pause, resume
// and terminate are requests the engine takes at its next path.

#include <QThread>
#include <atomic>
#include <memory>

#include "document/McRunEngine.h"

Q_DECLARE_METATYPE(kavra::McProgress)
Q_DECLARE_METATYPE(kavra::McRunOutcome)
Q_DECLARE_METATYPE(kavra::McPathResult)

class QLabel;
class QProgressBar;

// "   Paths: 10   Acc.: 3   Good: 1"
QString RunCountsText(std::int64_t paths, std::int64_t acceptable, std::int64_t good);
QString RunCountsText(const kavra::zorvInverseModeler& modeler);
// The status strip of a run window: remaining time, progress bar and counts.
void ShowRunProgress(const kavra::McProgress& progress, QLabel* timeLabel, QProgressBar* bar, QLabel* countsLabel);

class zorvMCThread : public QThread {
    Q_OBJECT
public:
    // Construct in the GUI thread after the document's BeginRun; nobody may touch the document
    // until RunEnded has arrived. The caller then ends the run (EndRun).
    zorvMCThread(kavra::KavraDocument& document, kavra::McRunOptions options, QObject* parent = nullptr);
    // Only reached with the run still going when the program closes: the run is stopped first.
    ~zorvMCThread() override;

    void RequestTerminate();
    void Pause();
    void Resume();
    bool IsPaused() const;
    // Relay every scored path (the user watches the run), or only those worth drawing.
    void SetRelayAllPaths(bool all) { relayAll_ = all; }

signals:
    // Every tenth path.
    void Progress(const kavra::McProgress& progress);
    // A path worth drawing (acceptable or good, or any while every path is relayed).
    void PathScored(const kavra::McPathResult& result);
    // The last signal of the run.
    void RunEnded(const kavra::McRunOutcome& outcome);

protected:
    void run() override;

private:
    std::unique_ptr<kavra::McRunEngine> engine_;
    std::atomic<bool> relayAll_{false};
};

#pragma once
// A Bayesian run on a worker thread: the Qt-free chain engine, with its progress and its end
// relayed to the GUI thread by queued signals. The GUI thread never waits for it. A pause holds
// the chains at their next progress report; terminate asks every chain to end after its step.

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "document/McmcRun.h"

Q_DECLARE_METATYPE(kavra::McmcProgress)
Q_DECLARE_METATYPE(kavra::McmcOutcome)

class zorvMCMCThread : public QThread {
    Q_OBJECT
public:
    // Construct in the GUI thread after the document's BeginRun; nobody may touch the document
    // until RunEnded has arrived. The caller then ends the run (EndMcmcRun).
    zorvMCMCThread(kavra::KavraDocument& document, kavra::McmcSettings settings, kavra::McmcRunOptions options,
                   QObject* parent = nullptr);
    // Only reached with the run still going when the program closes: the run is stopped first.
    ~zorvMCMCThread() override;

    void RequestTerminate();
    void Pause();
    void Resume();
    bool IsPaused() const { return paused_.load(); }
    std::uint64_t Seed() const { return seed_; }
    // The settings the run uses (the temperature range resolved).
    const kavra::McmcSettings& Settings() const { return engine_->Settings(); }

signals:
    // At most a few times a second.
    void Progress(const kavra::McmcProgress& progress);
    // The last signal of the run.
    void RunEnded(const kavra::McmcOutcome& outcome);

protected:
    void run() override;

private:
    // On a worker, inside the engine's report: relays the progress, and holds while paused.
    void OnEngineProgress(const kavra::McmcProgress& progress);

    std::unique_ptr<kavra::McmcRunEngine> engine_;
    std::uint64_t seed_ = 0;
    std::atomic<bool> paused_{false};
    std::mutex pauseMutex_;
    std::condition_variable resumed_;
    std::int64_t lastRelayMs_ = -1000000;  // touched by one report at a time
};

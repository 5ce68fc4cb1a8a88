#include "inverse/ui/Zorvmcmcthread.h"

#include <chrono>

namespace {

// Progress relayed more often only costs the GUI thread work the eye cannot see.
constexpr std::int64_t kRelayIntervalMs = 150;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

zorvMCMCThread::zorvMCMCThread(kavra::KavraDocument& document, kavra::McmcSettings settings,
                               kavra::McmcRunOptions options, QObject* parent)
    : QThread(parent), seed_(options.seed) {
    qRegisterMetaType<kavra::McmcProgress>();
    qRegisterMetaType<kavra::McmcOutcome>();
    options.onProgress = [this](const kavra::McmcProgress& p) { OnEngineProgress(p); };
    engine_ = std::make_unique<kavra::McmcRunEngine>(document, std::move(settings), std::move(options));
}

zorvMCMCThread::~zorvMCMCThread() {
    if (isRunning()) {
        RequestTerminate();
        wait();
    }
}

void zorvMCMCThread::RequestTerminate() {
    engine_->RequestStop();
    Resume();  // a paused run is released to end
}

void zorvMCMCThread::Pause() {
    paused_.store(true);
}

void zorvMCMCThread::Resume() {
    {
        const std::lock_guard<std::mutex> lock(pauseMutex_);
        paused_.store(false);
    }
    resumed_.notify_all();
}

void zorvMCMCThread::OnEngineProgress(const kavra::McmcProgress& p) {
    // The engine reports one call at a time, so the other workers wait at their next report
    // while this one is held.
    const std::int64_t now = NowMs();
    // A report with the density so far (the engine sends few) always goes: the map grows.
    if (now - lastRelayMs_ >= kRelayIntervalMs || p.stepsDone >= p.stepsTotal || paused_.load() || !p.density.empty()) {
        lastRelayMs_ = now;
        emit Progress(p);
    }
    std::unique_lock<std::mutex> lock(pauseMutex_);
    resumed_.wait(lock, [this] { return !paused_.load() || engine_->StopRequested(); });
}

void zorvMCMCThread::run() {
    kavra::McmcOutcome outcome;
    try {
        outcome = engine_->Run();
    } catch (const std::exception& e) {
        outcome.status = 2;
        outcome.error = e.what();
    }
    emit RunEnded(outcome);
}

#include "inverse/ui/Zorvmcthread.h"

zorvMCThread::zorvMCThread(kavra::KavraDocument& document, kavra::McRunOptions options, QObject* parent)
    : QThread(parent) {
    qRegisterMetaType<kavra::McProgress>();
    qRegisterMetaType<kavra::McRunOutcome>();
    qRegisterMetaType<kavra::McPathResult>();
    options.onProgress = [this](const kavra::McProgress& p) { emit Progress(p); };
    options.onPath = [this](const kavra::McPathResult& r) {
        if (relayAll_.load() || r.pathClass != kavra::PathClass::Discarded) emit PathScored(r);
    };
    engine_ = std::make_unique<kavra::McRunEngine>(document, std::move(options));
}

zorvMCThread::~zorvMCThread() {
    if (isRunning()) {
        engine_->RequestTerminate();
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
        outcome = engine_->Run();
    } catch (const std::exception& e) {
        outcome.status = kavra::kStatusTerminated;
        outcome.error = e.what();
    }
    emit RunEnded(outcome);
}

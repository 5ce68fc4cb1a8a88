/*
 * Searches random paths on several threads but records them strictly in path order, so the outcome
 * does not depend on which worker finishes first. Work claims a number from nextClaim_, ScorePath
 * draws and scores that path, and Submit puts the result in pending_, from which Drain records
 * whatever is next in line. ClaimBlock and SubmitScoredPath let scorers outside these threads feed
 * the same queue. recordMutex_ guards recording and the outcome, while waitMutex_ serves only
 * sleeping and waking. Run ends by waiting for the claimed paths and draining the queue one last
 * time.
 */
#include "document/McRunEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include "core/Nrutils.h"

namespace kavra {

namespace {

constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();
// How far workers may run ahead of the path being recorded, so a slow path cannot make the
// others pile up results.
constexpr std::int64_t kLookAhead = 1024;
constexpr std::uint32_t kStreamSeeds = 999999999;  // seeds the generator tells apart

// Each step is invertible, so different run seeds give different keys, and seeds that lie close
// together give keys that look unrelated.
std::uint64_t Mix64(std::uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A keyed permutation of the 30-bit numbers: add, xor-shift and odd multiply are each invertible.
std::uint32_t Permute30(std::uint32_t x, std::uint64_t key) {
    // Masking after each addition and multiplication keeps the arithmetic modulo 2^30; a right
    // xor-shift cannot leave that range. The rounds read the key from bits 0, 20 and 40 upwards,
    // so together they use all 64 bits.
    constexpr std::uint32_t kMask = (1u << 30) - 1;
    for (int round = 0; round < 3; ++round) {
        x = (x + static_cast<std::uint32_t>(key >> (20 * round))) & kMask;
        x ^= x >> 15;
        x = (x * 0x2c1b3c6dU) & kMask;
        x ^= x >> 13;
        x = (x * 0x297a2d39U) & kMask;
        x ^= x >> 16;
    }
    return x;
}

// A failed exchange reloads cur, so the loop ends once another thread has stored a value at least
// as low. The limit is never raised here.
void LowerTo(std::atomic<std::int64_t>& limit, std::int64_t value) {
    std::int64_t cur = limit.load();
    while (value < cur && !limit.compare_exchange_weak(cur, value)) {
    }
}

}  // namespace

// Within a run, path numbers below 999,999,999 get distinct seeds; from there on the seeds repeat.
std::int32_t PathStreamSeed(std::uint64_t runSeed, std::int64_t k) {
    const std::uint64_t key = Mix64(runSeed);
    // Cycle-walking the permutation onto 0 … 999 999 998 keeps it one-to-one there.
    std::uint32_t x = static_cast<std::uint32_t>(static_cast<std::uint64_t>(k) % kStreamSeeds);
    // About 7% of the 30-bit numbers lie at or above the limit and are permuted again. The walk
    // must end, because its cycle contains the starting value, which is below the limit.
    do {
        x = Permute30(x, key);
    } while (x >= kStreamSeeds);
    return -static_cast<std::int32_t>(x) - 1;
}

std::uint64_t DrawRunSeed(std::int32_t& seed) {
    // The generator's values are whole multiples of 1e-9.
    const auto a = static_cast<std::uint64_t>(std::llround(UniformDeviate(seed) * 1e9));
    // Drawn in its own statement, as the order of two calls within one expression is not fixed.
    // The draws become the high and low nine digits: 0.000000002 and 0.5 give 2,500,000,000.
    const auto b = static_cast<std::uint64_t>(std::llround(UniformDeviate(seed) * 1e9));
    return a * 1000000000ULL + b;
}

std::string RemainingTimeText(float progress, double elapsedMs) {
    if (!(progress > 0.0f)) return "?:??:??";
    // Assumes a steady pace: progress 0.25 after 60,000 ms means 240,000 ms in total, so 180,000
    // ms remain, shown as 0:03:00.
    const double r = static_cast<float>(elapsedMs / progress - elapsedMs);
    const double h = std::floor(r / 3600000.0);
    const double m = std::floor((r - h * 3600000.0) / 60000.0);
    const double s = std::floor((r - h * 3600000.0 - m * 60000.0) / 1000.0);
    auto clampInt = [](double v) {
        // A tiny progress can give more hours than an int holds, and converting such a double
        // would be undefined.
        return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(std::numeric_limits<int>::max())));
    };
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d:%.2d:%.2d", clampInt(h), clampInt(m), clampInt(s));
    return buf;
}

// Returns the reason a run cannot start, or an empty string. RunInversion asks before the
// document's BeginRun, and the constructor asks again for an engine built directly.
std::string McRunEngine::CheckRunnable(const KavraDocument& document) {
    const zorvInverseModeler& m = document.Modeler();
    if (!m.HasEnoughConstraints()) return "The run needs at least one constraint besides the present-day box.";
    if (m.searchMethod != 0) return "Unknown search method " + std::to_string(m.searchMethod) + ".";
    if (m.subsegmentSpacing != kSpacingRandom && m.subsegmentSpacing != kSpacingEven)
        return "Unknown subsegment spacing " + std::to_string(m.subsegmentSpacing) + ".";
    if (m.endingCondition < kEndPathsTried || m.endingCondition > kEndAcceptablePaths)
        return "Unknown ending condition " + std::to_string(m.endingCondition) + ".";
    if (m.numPaths <= 0) return "The number of paths must be positive, not " + std::to_string(m.numPaths) + ".";
    const std::size_t points = PathPointCount(m.Constraints());
    // Must come before points - 1 is formed below, since an unsigned 0 would wrap around.
    if (points == 0) return "A segment has a number of halvings outside 0 to 5.";
    // Every path of the run has this many points; each segment takes a model 101 steps or more.
    if (static_cast<double>(points - 1) * 101.0 + 100.0 > static_cast<double>(kMaxPathSteps))
        return "The constraints make paths of " + std::to_string(points) +
               " points, too long for the model: fewer boxes or halvings are needed.";
    return "";
}

McRunEngine::McRunEngine(KavraDocument& document, McRunOptions options)
    : document_(document), modeler_(document.Modeler()), options_(std::move(options)) {
    options_.workers = std::clamp(options_.workers, 1, kMaxWorkers);
    constraints_.assign(modeler_.Constraints().begin(), modeler_.Constraints().end());
    // A segment's direction is true when the box before it has the lower middle temperature. The
    // first box has no predecessor and keeps its value.
    for (std::size_t i = 1; i < constraints_.size(); ++i)
        constraints_[i].segment.direction = constraints_[i - 1].MidTemperature() < constraints_[i].MidTemperature();
    spacing_ = modeler_.subsegmentSpacing;
    // Workers read the best score from this atomic without taking recordMutex_; Drain refreshes it
    // whenever a path becomes the best.
    recordedBest_.store(modeler_.BestScore());
    setupError_ = CheckRunnable(document_);
    if (!setupError_.empty()) return;
    // Every worker count scores on copies, so one worker gives what two give.
    for (int w = 0; w < options_.workers; ++w) {
        ModelList models;
        if (options_.copyModel) {
            for (std::size_t i = 0; i < document_.ModelCount() && setupError_.empty(); ++i) {
                auto copy = options_.copyModel(document_.Model(i));
                if (!copy)
                    setupError_ = "The model \"" + document_.Model(i).GetName() + "\" cannot be copied for a run.";
                // After a failed copy this adds a null pointer, but the loop then stops and the
                // return below drops the list before a scorer is built from it.
                models.push_back(std::move(copy));
            }
        } else {
            models = document_.CopyModels(setupError_);
        }
        if (!setupError_.empty()) return;
        if (!options_.shortcuts)
            for (const auto& m : models) m->SetCalculationShortcuts(false);
        scorers_.push_back(std::make_unique<PathScorer>(std::move(models)));
    }
}

McRunEngine::~McRunEngine() = default;

// Taking the mutex between a change of state and the notification closes the gap in which a waiter
// has tested its condition but is not yet asleep; without it the wake-up could be lost. Some
// callers hold recordMutex_, so recordMutex_ must not be taken while waitMutex_ is held.
void McRunEngine::Notify() {
    { std::lock_guard<std::mutex> lock(waitMutex_); }
    waitCv_.notify_all();
}

void McRunEngine::RequestTerminate() {
    // Set before paused_ is cleared, so that a worker released from the pause already sees the
    // termination and draws no new path.
    terminate_.store(true);
    paused_.store(false);
    Notify();
}

void McRunEngine::Pause() {
    if (paused_.load()) return;
    // Cleared before paused_ is set; the other way round, a report made in between would be
    // forgotten and made twice.
    pauseReported_.store(false);
    paused_.store(true);
    // A worker looks whether the pause has settled already (nothing being scored).
    pauseCheck_.store(true);
    Notify();
}

void McRunEngine::Resume() {
    paused_.store(false);
    Notify();
}

// Returns true when there is a path to claim or a pause to check, and false once the run is
// ending. The difference of the two counters is the number of paths drawn but not yet recorded.
bool McRunEngine::WaitForTurn() {
    std::unique_lock<std::mutex> lock(waitMutex_);
    waitCv_.wait(lock, [&] {
        return terminate_.load() || finished_.load() || pauseCheck_.load() ||
               (!paused_.load() && nextClaim_.load() - nextRecord_.load() < kLookAhead);
    });
    return !terminate_.load() && !finished_.load();
}

// The caller holds recordMutex_, because pending_ is emptied here. Results that arrive later are
// dropped by the finished_ tests.
void McRunEngine::Finish() {
    finished_.store(true);
    pending_.clear();
    Notify();
}

// Paths before a failed one still count: if 7 fails while 5 is being scored, 5 and 6 are recorded
// first, and then 7 ends the run.
void McRunEngine::Submit(std::int64_t k, Slot slot) {
    // Nothing after a path that failed is recorded: stop drawing beyond it.
    if (slot.kind != Slot::Scored) LowerTo(stopLimit_, k);
    std::lock_guard<std::mutex> lock(recordMutex_);
    if (finished_.load()) return;
    pending_.emplace(k, std::move(slot));
    Drain(false);
}

// The caller holds recordMutex_. With nextRecord_ at 5 and results 6 and 7 pending, nothing is
// recorded until 5 arrives; then one call records all three.
void McRunEngine::Drain(bool atEnd) {
    bool recorded = false;
    while (!finished_.load()) {
        // A pause or a termination only stops the drawing of new paths (WaitForTurn): every path
        // a worker had drawn is finished and recorded, in order.
        const auto it = pending_.find(nextRecord_.load());
        if (it == pending_.end()) break;
        // Moved out before anything else, since Finish clears pending_ and would destroy the slot
        // while it is in use.
        Slot s = std::move(it->second);
        pending_.erase(it);
        if (s.kind == Slot::Impossible) {
            outcome_.impossible = true;
            Finish();
            break;
        }
        if (s.kind == Slot::Failed) {
            outcome_.error = s.error;
            Finish();
            break;
        }
        const RecordedPath r = modeler_.RecordPathResult(s.score, s.path);
        if (r.best) recordedBest_.store(modeler_.BestScore());
        const std::int64_t index = nextRecord_.fetch_add(1);
        recorded = true;
        // Whether the costly models of a discarded path were calculated depends on when the best
        // score became known: it shows the cheap models' bound either way.
        const bool shownBound = options_.shortcuts && !r.best && static_cast<float>(s.cheap) < kAcceptableScore;
        const double shown = shownBound ? s.cheap : s.score;
        // An exception from a callback ends the run with its text as the error; the path itself is
        // already recorded.
        try {
            if (options_.onPath)
                options_.onPath(McPathResult{static_cast<std::int32_t>(index), static_cast<float>(shown), r.pathClass,
                                             r.best, shownBound, std::move(s.path)});
            if (options_.onProgress && modeler_.PathsTried() % 10 == 0) {
                ReportProgress();
                // ReportProgress finishes the run itself when its callback throws.
                if (finished_.load()) break;
            }
        } catch (const std::exception& e) {
            outcome_.error = e.what();
            Finish();
            break;
        }
        // Tested before the path limit, so a run that meets both on the same path is not marked as
        // stopped by the limit.
        if (modeler_.EndingReached()) {
            Finish();
            break;
        }
        // The counters are 32-bit, as in the document file.
        if ((options_.maxPathsTried > 0 && modeler_.PathsTried() >= options_.maxPathsTried) ||
            modeler_.PathsTried() == std::numeric_limits<std::int32_t>::max()) {
            outcome_.pathLimit = true;
            Finish();
            break;
        }
    }
    // Recording makes room in the look-ahead, which sleeping workers may be waiting for.
    if (recorded) Notify();
    if (!atEnd) SettlePause();
}

void McRunEngine::SettlePause() {
    // Once every path drawn before a pause is recorded, say where the run stands: what the pause
    // shows is what a termination then keeps.
    if (paused_.load() && !finished_.load() && nextRecord_.load() == nextClaim_.load() &&
        !pauseReported_.exchange(true))
        ReportProgress();
}

// Runs under recordMutex_, and so does the callback. The callback may call Pause, Resume or
// RequestTerminate, but ClaimBlock and SubmitScoredPath would lock the same mutex again.
void McRunEngine::ReportProgress() {
    if (!options_.onProgress) return;
    McProgress p;
    p.pathsTried = modeler_.PathsTried();
    p.acceptable = static_cast<std::int32_t>(modeler_.AcceptablePaths().size());
    p.good = static_cast<std::int32_t>(modeler_.GoodPaths().size());
    p.progress = modeler_.Progress();
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    p.remainingTime = RemainingTimeText(p.progress, elapsed);
    try {
        options_.onProgress(p);
    } catch (const std::exception& e) {
        outcome_.error = e.what();
        Finish();
    }
}

void McRunEngine::Work(std::size_t worker) {
    try {
        while (WaitForTurn()) {
            // The exchange gives the check to one worker. It then goes back to waiting, as the run
            // may still be paused.
            if (pauseCheck_.exchange(false)) {
                std::lock_guard<std::mutex> lock(recordMutex_);
                SettlePause();
                continue;
            }
            const std::int64_t k = nextClaim_.fetch_add(1);
            if (k >= stopLimit_.load()) break;
            // With terminateAfter = 5, claiming path 4 requests the termination; path 4 itself is
            // still scored and submitted below.
            if (k + 1 == options_.terminateAfter) RequestTerminate();
            Submit(k, ScorePath(k, worker));
        }
    } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(recordMutex_);
        if (!finished_.load()) {
            outcome_.error = e.what();
            Finish();
        }
    }
}

McRunOutcome McRunEngine::Run() {
    if (!setupError_.empty()) {
        McRunOutcome o;
        o.error = setupError_;
        return o;
    }
    start_ = std::chrono::steady_clock::now();
    std::int64_t limit = options_.maxPathsTried > 0 ? options_.maxPathsTried : kNoLimit;
    if (options_.terminateAfter > 0) limit = std::min(limit, options_.terminateAfter);
    stopLimit_.store(limit);
    // Opens ClaimBlock to callers, so it has to follow the setting of stopLimit_, which ClaimBlock
    // reads.
    started_.store(true);
    std::vector<std::thread> threads;
    for (int w = 1; w < options_.workers; ++w) {
        try {
            threads.emplace_back([this, w] { Work(static_cast<std::size_t>(w)); });
        } catch (const std::system_error&) {
            break;  // run with the workers there are
        }
    }
    // The calling thread is worker 0, so the run goes ahead even if no further thread could be
    // started.
    Work(0);
    for (auto& t : threads) t.join();
    WaitForClaimedElsewhere();
    // The workers have joined, but SubmitScoredPath can still be called from elsewhere; over_
    // makes it drop what comes now.
    std::lock_guard<std::mutex> lock(recordMutex_);
    over_.store(true);
    Drain(true);
    pending_.clear();
    outcome_.status = modeler_.EndingReached() ? kStatusCompleted : kStatusTerminated;
    return outcome_;
}

// The caller must not hold recordMutex_, which SubmitScoredPath needs to bring the count down to
// 0.
void McRunEngine::WaitForClaimedElsewhere() {
    // A termination waits too: the paths other processes are scoring were drawn before it, and
    // are recorded as one process records the paths its workers had drawn.
    std::unique_lock<std::mutex> lock(waitMutex_);
    waitCv_.wait(lock, [&] { return abandoned_.load() || finished_.load() || claimedElsewhere_.load() == 0; });
}

// Ends the wait for results that will not come. A number never submitted leaves a gap at which the
// last Drain stops, and results beyond it are discarded.
void McRunEngine::AbandonClaimedElsewhere() {
    abandoned_.store(true);
    Notify();
}

McPathBlock McRunEngine::ClaimBlock(std::int64_t count) {
    McPathBlock block;
    std::lock_guard<std::mutex> lock(recordMutex_);
    if (count <= 0 || !started_.load() || IsOver() || paused_.load()) return block;
    // With 1,100 paths claimed and 100 recorded, 1,000 are outstanding and 24 more may be handed
    // out.
    const std::int64_t room = kLookAhead - (nextClaim_.load() - nextRecord_.load());
    if (room <= 0) return block;
    count = std::min(count, room);
    block.first = nextClaim_.fetch_add(count);
    block.best = recordedBest_.load();
    // nextClaim_ has moved by the full count, but the block offers only numbers below the limit:
    // first = 95, count = 10 and a limit of 100 give 5.
    block.count = std::clamp(stopLimit_.load() - block.first, std::int64_t{0}, count);
    claimedElsewhere_.fetch_add(block.count);
    if (block.count > 0 && block.first + block.count == options_.terminateAfter) RequestTerminate();
    return block;
}

void McRunEngine::SubmitScoredPath(std::int64_t k, McScoredPath slot) {
    if (slot.kind != Slot::Scored) LowerTo(stopLimit_, k);
    {
        std::lock_guard<std::mutex> lock(recordMutex_);
        if (!finished_.load() && !over_.load()) {
            pending_.emplace(k, std::move(slot));
            Drain(false);
        }
        // Counted down even when the result was dropped, and only after it was queued, so Run
        // cannot take its last look at the queue too early. Each claimed number must be submitted
        // once.
        claimedElsewhere_.fetch_sub(1);
    }
    Notify();
}

McScoredPath McRunEngine::ScorePath(std::int64_t k, std::size_t worker) {
    // Every path recorded so far comes before k.
    return ScorePath(k, worker, recordedBest_.load());
}

// An impossible path and a numerical failure come back as the slot's kind; other exceptions pass
// to the caller, and Work turns them into the run's error.
McScoredPath McRunEngine::ScorePath(std::int64_t k, std::size_t worker, double best) {
    // Path k's own generator stream: the same path whichever worker or process draws it.
    McScoredPath r;
    UniformGenerator generator;
    DeviateSource rng(generator, PathStreamSeed(options_.seed, k));
    if (!GenerateRandomPath(constraints_, spacing_, rng, r.path)) {
        r.kind = McScoredPath::Impossible;
        r.path.clear();
        return r;
    }
    try {
        PathScorer& scorer = *scorers_.at(worker);
        if (options_.shortcuts) {
            const PathScore s = scorer.Score(r.path, best);
            r.score = s.score;
            r.bound = s.bound;
            r.cheap = s.cheap;
        } else {
            r.score = scorer.Score(r.path);
            // Without shortcuts there is no separate cheap score, so both fields hold the full
            // one.
            r.cheap = r.score;
        }
    } catch (const NumericalFatalError& e) {
        r.kind = McScoredPath::Failed;
        r.error = std::string("Run-time error: ") + e.what();
        r.path.clear();
    }
    return r;
}

McRunOutcome RunInversion(KavraDocument& document, McRunOptions options) {
    McRunOutcome outcome;
    outcome.error = McRunEngine::CheckRunnable(document);
    if (!outcome.error.empty()) return outcome;
    document.BeginRun();
    {
        // The inner scope destroys the engine, with its scorers and model copies, before EndRun is
        // called.
        McRunEngine engine(document, std::move(options));
        outcome = engine.Run();
    }
    document.EndRun(outcome.status);
    return outcome;
}

}  // namespace kavra

/*
 * Draws one line of run progress on a terminal and rewrites it in place. Begin sets the label and
 * restarts the clock, Update turns the counts into text through Line and hands it to Draw, and End
 * blanks the line. One mutex guards the label, the two times and the drawn width, while enabled_
 * is set once in the constructor and so is read without the lock.
 */
#include "cli/Progress.h"

#include <unistd.h>

#include <cinttypes>
#include <cmath>

namespace kavra::cli {

ConsoleProgress::ConsoleProgress(std::FILE* stream, bool quiet) : stream_(stream) {
    enabled_ = !quiet && stream_ && ::isatty(::fileno(stream_)) == 1;
    // The first counts show at once, even on a run shorter than the redraw interval.
    start_ = std::chrono::steady_clock::now();
}

ConsoleProgress::~ConsoleProgress() {
    End();
}

void ConsoleProgress::Begin(std::string label) {
    std::lock_guard lock(mutex_);
    label_ = std::move(label);
    start_ = std::chrono::steady_clock::now();
    // Back to the clock's zero, so that the first Update of a new run is not held back by the last
    // redraw of the run before.
    lastDraw_ = {};
}

std::string ConsoleProgress::Line(const McProgress& p, double seconds) {
    char buffer[160];
    const double rate = seconds > 0.0 ? p.pathsTried / seconds : 0.0;
    std::snprintf(buffer, sizeof buffer,
                  "paths tried %" PRId32 ", acceptable %" PRId32 ", good %" PRId32 ", %.0f paths/s, time left %s",
                  p.pathsTried, p.acceptable, p.good, rate, p.remainingTime.c_str());
    return buffer;
}

std::string ConsoleProgress::Line(const McmcProgress& p, double seconds) {
    char buffer[200];
    const double rate = seconds > 0.0 ? static_cast<double>(p.stepsDone) / seconds : 0.0;
    char rhat[32] = "-";
    if (std::isfinite(p.rhat)) std::snprintf(rhat, sizeof rhat, "%.3f", p.rhat);
    std::snprintf(buffer, sizeof buffer,
                  "steps %" PRId64 " of %" PRId64 ", acceptance %.0f%%, R-hat %s, %.0f steps/s, time left %s",
                  p.stepsDone, p.stepsTotal, 100.0 * p.acceptance, rhat, rate, p.remainingTime.c_str());
    return buffer;
}

void ConsoleProgress::Update(const McmcProgress& p) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    // The time was taken before the lock, so a thread that had to wait may hold one older than
    // lastDraw_; the difference is then negative and the update is dropped.
    if (now - lastDraw_ < std::chrono::milliseconds(250)) return;
    lastDraw_ = now;
    Draw(label_ + Line(p, std::chrono::duration<double>(now - start_).count()));
}

void ConsoleProgress::Update(const McProgress& p) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (now - lastDraw_ < std::chrono::milliseconds(250)) return;
    lastDraw_ = now;
    Draw(label_ + Line(p, std::chrono::duration<double>(now - start_).count()));
}

void ConsoleProgress::End() {
    if (!enabled_) return;
    std::lock_guard lock(mutex_);
    if (drawnWidth_ == 0) return;
    Draw(std::string());
    drawnWidth_ = 0;
}

// The caller holds the mutex. After a line of 60 characters, a text of 50 gets 10 blanks; an empty
// text gets 60 and a second carriage return, which leaves the cursor at the start.
void ConsoleProgress::Draw(const std::string& text) {
    // Carriage return and blanks over the rest of the previous line: no terminal codes needed.
    std::string out = "\r" + text;
    if (text.size() < drawnWidth_) out.append(drawnWidth_ - text.size(), ' ');
    if (text.empty()) out += '\r';
    drawnWidth_ = text.size();
    std::fputs(out.c_str(), stream_);
    std::fflush(stream_);
}

}  // namespace kavra::cli

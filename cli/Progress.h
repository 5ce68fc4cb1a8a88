#pragma once
// Progress of a long run on a terminal: paths tried, acceptable and good, paths per second and the
// time left, redrawn in place a few times a second on stderr. Silent when stderr is not a terminal
// or with --quiet, so that scripts and logs see only the messages.

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "document/McRunEngine.h"

namespace kavra::cli {

class ConsoleProgress {
public:
    // Shows progress on `stream` when it is a terminal and `quiet` is off.
    ConsoleProgress(std::FILE* stream, bool quiet);
    ~ConsoleProgress();
    ConsoleProgress(const ConsoleProgress&) = delete;
    ConsoleProgress& operator=(const ConsoleProgress&) = delete;

    bool Enabled() const { return enabled_; }
    // A new run begins; `label` leads each line ("job 2: ").
    void Begin(std::string label);
    // Thread-safe; redraws at most every 250 ms.
    void Update(const McProgress& p);
    // Clears the line, so that messages after it start on a clean line.
    void End();

    // The line as drawn for `p` after `seconds` of running (without the label).
    static std::string Line(const McProgress& p, double seconds);

private:
    void Draw(const std::string& text);

    std::FILE* stream_;
    bool enabled_ = false;
    std::mutex mutex_;
    std::string label_;
    std::chrono::steady_clock::time_point start_{};
    std::chrono::steady_clock::time_point lastDraw_{};
    std::size_t drawnWidth_ = 0;
};

}  // namespace kavra::cli

#pragma once
// `kavra invert`: the Monte Carlo inverse run of a sample, without a window.

#include <cstdint>
#include <optional>
#include <string>

namespace kavra::cli {

struct InvertOptions {
    std::string sampleFile;
    std::string outFile;                   // -o
    std::optional<std::int64_t> paths;     // --paths
    std::string ending;                    // --ending: tried, good or acceptable
    std::optional<std::int64_t> seed;      // --seed
    std::int64_t threads = 1;              // --threads
    std::optional<std::int64_t> maxTried;  // --max-tried
    std::string prefsFile;                 // --prefs
    std::string csvDir;                    // --csv: the results as CSV files in this folder
    bool quiet = false;                    // --quiet: no progress on a terminal
    bool shortcuts = true;                 // off with --no-shortcuts: every model on every path
    std::int64_t terminateAfter = 0;       // --terminate-after: Terminate as that many paths are drawn
};

int RunInvert(const InvertOptions& options);

}  // namespace kavra::cli

#pragma once
// Replacing a document's t-T path with a history read from a text file: pairs of time (Ma) and
// temperature (°C), oldest first, ending at 0 Ma. Long histories are thinned to the points
// needed to follow them within 0.2 °C.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/TTPath.h"

namespace kavra {

class KavraDocument;

struct PathImportOutcome {
    // -1 after an error; else 0, or for a thinned path its final largest deviation in
    // hundredths of a degree.
    int result = -1;
    // A message box for the user (empty when none): title and text.
    std::string messageTitle;
    std::string messageText;
    // For a file in the wrong format, the second line of the message: on which line (when there
    // is one to point at) and what is wrong, e.g. "Line 3: 60 Ma follows 50 Ma, but times must
    // decrease down the file and end at 0."
    std::string messageDetail;
    int errorLine = 0;  // 1-based; 0 when the fault is not on one line (an empty file)
    // What goes to the standard error stream (the file-open failure).
    std::string errorStreamText;
};

// The first line of every message about a t-T path file in the wrong format.
inline constexpr const char* kPathFormatMessage = "Something is wrong with the text file format";

struct ThinnedPath {
    TTPath path;      // ascending time
    double dmax = 0;  // largest deviation of the last step
};

// Greedy largest-deviation insertion over pairs given oldest first (time strictly decreasing,
// the last at 0). Each step adds the pair farthest from the current path until it follows
// the data within 0.2 °C.
ThinnedPath ThinPath(const std::vector<TTPathPoint>& oldestFirst);

// The axis maximum for a largest value v: v rounded up at its leading digit (95 → 100,
// 250 → 300, 1200 → 2000). Nothing for v <= 0 (or not finite): the axis keeps its maximum.
std::optional<double> NiceCeil(double v);

// Reads the file, checks it and, on success, replaces the document's path, sets both axis
// maxima, recalculates the models and marks the document modified. On failure the document
// is unchanged.
PathImportOutcome ImportPath(KavraDocument& document, const std::filesystem::path& file);

// The largest number of pairs a history file may hold.
inline constexpr std::size_t kMaxImportPairs = 20'000'000;

}  // namespace kavra

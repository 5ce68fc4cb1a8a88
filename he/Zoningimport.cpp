/*
 * Turns the text of a zoning profile into separate U and Th node lists, with depths from the rim
 * converted to fractions of the radius, 0 at the centre and 1 at the rim. ReadZoningFile loads the
 * bytes under a size limit and passes them to ParseZoningText, which finds the start of the data,
 * reads triples and checks the depths. Short profiles keep their records through AllRecords;
 * longer ones are thinned by SimplifyZoningProfile, which relies on the depth order the parser has
 * checked. A refusal comes back as a status with empty lists.
 */
#include "he/Zoningimport.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace kavra {

namespace {

// Ignores case but needs the word at the very start: "Depth (um)" matches, a line indented by a
// space does not.
bool StartsWithDepth(std::string_view line) {
    static constexpr std::string_view kDepth = "depth";
    if (line.size() < kDepth.size()) return false;
    for (std::size_t i = 0; i < kDepth.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != kDepth[i]) return false;
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Whitespace-separated numbers, read the same way whatever the locale.
class NumberReader {
public:
    // Keeps only a view, so the text must outlive the reader.
    explicit NumberReader(std::string_view text) : text_(text) {}

    enum class Result { Number, End, NotANumber };

    // The whole token must be a number: "12abc" and "1,5" give NotANumber, and so does an
    // overflowing "1e999".
    Result Next(double& value) {
        while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return Result::End;
        std::size_t end = pos_;
        while (end < text_.size() && !IsBlank(text_[end])) ++end;
        std::string_view token = text_.substr(pos_, end - pos_);
        pos_ = end;
        // from_chars takes no leading plus sign. A lone "+" is left in place and fails there.
        if (token.size() > 1 && token[0] == '+') token.remove_prefix(1);
        const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        // from_chars also accepts "inf" and "nan"; the finite test keeps them out of the profile.
        if (ec != std::errc() || ptr != token.data() + token.size() || !std::isfinite(value)) return Result::NotANumber;
        return Result::Number;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::vector<zoningNodeType> AllRecords(std::span<const double> positions, std::span<const double> values) {
    std::vector<zoningNodeType> nodes;
    nodes.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) nodes.push_back({positions[i], values[i]});
    // In position order; records at the same position keep their file order.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const zoningNodeType& a, const zoningNodeType& b) { return a.position < b.position; });
    return nodes;
}

ZoningImport Refused(ZoningImportStatus status) {
    ZoningImport r;
    r.status = status;
    return r;
}

}  // namespace

// For example 60 gives "60", 123.456 gives "123.5" and 123456 gives "1.235E+05".
std::string FormatFileRadius(double fileRadius) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4G", fileRadius);
    return buf;
}

std::string ZoningRadiusQuestion(double fileRadius) {
    return "The radius in the file is " + FormatFileRadius(fileRadius) +
           ".  Would you like to update the model radius to this value?";
}

// Greedy thinning: it starts from the two end records and keeps adding the worst one. Each segment
// remembers its own worst record, so an added point costs a new look at two segments, not at the
// whole profile.
std::vector<zoningNodeType> SimplifyZoningProfile(std::span<const double> positions, std::span<const double> values,
                                                  bool rimLast) {
    const std::size_t k = positions.size();
    if (k < 2) return AllRecords(positions, values);
    // Ranks number the records in scan order, from the rim inwards; positions never increase
    // along the ranks.
    auto recordOf = [&](std::size_t rank) { return rimLast ? k - 1 - rank : rank; };
    auto positionAt = [&](std::size_t rank) { return positions[recordOf(rank)]; };
    // First rank whose position is at or below x.
    auto firstAtOrBelow = [&](double x) {
        // Binary search over the falling positions: with 1, 0.8, 0.5, 0 by rank, x = 0.8 gives 1
        // and x = 0.3 gives 3. Unordered positions would break it.
        std::size_t lo = 0, hi = k;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (positionAt(mid) > x)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };

    // Each point carries the worst record of the segment that ends at it. A record belongs to
    // the segment (left, right] around its position, as the rim-inward scan assigns it.
    struct Point {
        double y = 0.0;
        double worstError = 0.0;
        std::size_t worstRank = 0;
        bool hasWorst = false;
    };
    using Series = std::multimap<double, Point>;  // equal positions: a new point goes after
    struct Worse {
        bool operator()(const std::pair<double, std::size_t>& a, const std::pair<double, std::size_t>& b) const {
            if (a.first != b.first) return a.first > b.first;
            return a.second < b.second;  // on a tie the record met first in the scan wins
        }
    };
    Series series;
    // One entry at most per segment, the largest error first, so the next record to add is at
    // begin().
    std::set<std::pair<double, std::size_t>, Worse> worst;

    auto evaluate = [&](Series::iterator right) {
        Point& seg = right->second;
        // The old entry is found by its stored error and rank, so it must go before either is
        // overwritten.
        if (seg.hasWorst) worst.erase({seg.worstError, seg.worstRank});
        seg.hasWorst = false;
        if (right == series.begin()) return;
        const auto left = std::prev(right);
        const double xl = left->first, xr = right->first;
        // Ranks a to b - 1 are the records with xl < position <= xr.
        const std::size_t a = firstAtOrBelow(xr), b = firstAtOrBelow(xl);
        // Two points at the same position hold no records between them; leaving here also avoids a
        // zero divisor in the slope.
        if (a >= b) return;
        const double slope = (seg.y - left->second.y) / (xr - xl);
        for (std::size_t rank = a; rank < b; ++rank) {
            const std::size_t i = recordOf(rank);
            const double interpolated = seg.y - (xr - positions[i]) * slope;
            const double v = values[i];
            // A value of 10 interpolated as 9 is off by 0.1; a value of 0 interpolated as 0.005 is
            // off by 0.005 / 0.01 = 0.5.
            const double err = std::fabs(v) >= kZoningErrorFloor ? std::fabs(1.0 - interpolated / v)
                                                                 : std::fabs(v - interpolated) / kZoningErrorFloor;
            // Strictly greater, so a record exactly on the line is no candidate and the lower rank
            // keeps a tie.
            if (err > (seg.hasWorst ? seg.worstError : 0.0)) {
                seg.worstError = err;
                seg.worstRank = rank;
                seg.hasWorst = true;
            }
        }
        if (seg.hasWorst) worst.insert({seg.worstError, seg.worstRank});
    };
    auto add = [&](std::size_t record) {
        const auto it = series.insert({positions[record], Point{values[record]}});
        // The new point is now the left end of the following segment, whose slope and worst record
        // are therefore out of date.
        if (const auto next = std::next(it); next != series.end()) evaluate(next);
        evaluate(it);
    };

    add(k - 1);
    add(0);
    for (;;) {
        double maxError = 0.0;
        std::size_t record = 0;  // with nothing off the profile, the first record once more
        if (!worst.empty()) {
            maxError = worst.begin()->first;
            record = recordOf(worst.begin()->second);
        }
        add(record);
        // Tested after the add, so the round that finds the profile within tolerance still adds a
        // point: a constant profile ends with three nodes. The size test bounds the loop, as every
        // round adds one point.
        if (maxError <= kZoningTolerance || series.size() >= k) break;
    }

    std::vector<zoningNodeType> nodes;
    nodes.reserve(series.size());
    for (const auto& [x, point] : series) nodes.push_back({x, point.y});
    return nodes;
}

ZoningImport ParseZoningText(std::string_view text) {
    // Header search: a line beginning with "depth" among the first lines, with data after it.
    std::size_t dataStart = 0;
    {
        std::size_t lineStart = 0;
        for (std::size_t line = 0; line < kZoningHeaderLines && lineStart < text.size(); ++line) {
            std::size_t lineEnd = text.find('\n', lineStart);
            if (lineEnd == std::string_view::npos) lineEnd = text.size();
            if (StartsWithDepth(text.substr(lineStart, lineEnd - lineStart))) {
                // Without a following line the data start on line 1 after all.
                if (lineEnd + 1 < text.size()) dataStart = lineEnd + 1;
                break;
            }
            // Steps past the newline; after a last line without one this lies beyond the text and
            // ends the search.
            lineStart = lineEnd + 1;
        }
    }

    std::vector<double> depth, u, th;
    NumberReader reader(text.substr(dataStart));
    bool atEnd = false;
    for (;;) {
        double values[3];
        int got = 0;
        NumberReader::Result r = NumberReader::Result::Number;
        while (got < 3 && (r = reader.Next(values[got])) == NumberReader::Result::Number) ++got;
        // Line breaks count as blanks, so a record is any three numbers in a row. A word among
        // them leaves atEnd false, and the file is refused below.
        if (got < 3) {
            // A short record at the very end is dropped, as reading to the end stops there.
            atEnd = r == NumberReader::Result::End;
            break;
        }
        if (depth.size() >= kZoningMaxRecords) return Refused(ZoningImportStatus::TooBig);
        depth.push_back(values[0]);
        u.push_back(values[1]);
        th.push_back(values[2]);
    }

    const std::size_t k = depth.size();
    // One end must lie on the rim at depth 0. The k < 2 test comes first so that depth[k - 1] is
    // not reached with no records.
    if (!atEnd || k < 2 || (depth[k - 1] != 0.0 && depth[0] != 0.0)) return Refused(ZoningImportStatus::BadFormat);
    const bool rimLast = depth[k - 1] == 0.0;
    // If both ends are 0 the radius is 0 too, and the next check refuses the file.
    const double fileRadius = rimLast ? depth[0] : depth[k - 1];
    // The profile must map onto the grain: a positive radius, every depth between the rim and
    // the radius, in order from one end to the other.
    if (!(fileRadius > 0.0)) return Refused(ZoningImportStatus::BadFormat);
    for (std::size_t i = 0; i < k; ++i) {
        if (depth[i] < 0.0 || depth[i] > fileRadius) return Refused(ZoningImportStatus::BadFormat);
        // Equal neighbours pass: 0, 10, 10, 50 is accepted, 0, 20, 10, 50 is not.
        if (i > 0 && (rimLast ? depth[i] > depth[i - 1] : depth[i] < depth[i - 1]))
            return Refused(ZoningImportStatus::BadFormat);
    }

    std::vector<double> position(k);
    // With a radius of 60, depth 15 becomes 0.75.
    for (std::size_t i = 0; i < k; ++i) position[i] = 1.0 - depth[i] / fileRadius;

    ZoningImport result;
    result.status = ZoningImportStatus::Imported;
    result.fileRadius = fileRadius;
    if (k <= kZoningKeepAllRecords) {
        result.u = AllRecords(position, u);
        result.th = AllRecords(position, th);
    } else {
        result.simplified = true;
        // U and Th are thinned independently, so their nodes may differ in number and position.
        result.u = SimplifyZoningProfile(position, u, rimLast);
        result.th = SimplifyZoningProfile(position, th, rimLast);
    }
    return result;
}

ZoningImport ReadZoningFile(const std::filesystem::path& file) {
    std::error_code ec;
    // On Linux a directory can open as a stream and fail only when read, which would look like an
    // empty file.
    if (std::filesystem::is_directory(file, ec)) {
        ZoningImport r = Refused(ZoningImportStatus::CannotOpen);
        r.systemError = std::strerror(EISDIR);
        return r;
    }
    // Cleared so that an older error is not reported as the reason for this one.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ZoningImport r = Refused(ZoningImportStatus::CannotOpen);
        r.systemError = errno != 0 ? std::strerror(errno) : "cannot open the file";
        return r;
    }
    std::string text;
    char buf[1 << 16];
    // The last, partly filled read fails but still has bytes to keep, hence the gcount test.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        // Checked per chunk, so an oversized file is dropped soon after passing the limit instead
        // of being loaded whole.
        if (text.size() > kZoningMaxBytes) return Refused(ZoningImportStatus::TooBig);
    }
    return ParseZoningText(text);
}

}  // namespace kavra

#include "document/TTPathImport.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <queue>
#include <string>

#include "core/BinaryStream.h"
#include "document/KavraDocument.h"

namespace kavra {

namespace {

constexpr double kTolerance = 0.2;
constexpr double kSameTimeShift = 1e-6;

// The segment's straight line at time t, as the path interpolates it.
double LineAt(const TTPathPoint& a, const TTPathPoint& b, double t) {
    const double f = (t - a.time) / (b.time - a.time);
    return a.temperature + (b.temperature - a.temperature) * f;
}

// One segment of the growing path between pair indices older < younger, with the largest
// deviation of the pairs it covers (older ≤ k < younger) and the first such pair on ties.
struct Segment {
    std::size_t older, younger;
    double dmax;
    std::size_t at;
};

// The pairs from `first` on are compared (the older end by default, as the walk does).
Segment MakeSegment(const std::vector<TTPathPoint>& p, std::size_t older, std::size_t younger,
                    std::optional<std::size_t> first = std::nullopt) {
    Segment s{older, younger, 0.0, older};
    for (std::size_t k = first.value_or(older); k < younger; ++k) {
        const double d = std::fabs(LineAt(p[younger], p[older], p[k].time) - p[k].temperature);
        if (d > s.dmax) {
            s.dmax = d;
            s.at = k;
        }
    }
    return s;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The word starting at s (up to the next blank), shown to the user: cut short, and with anything
// that is not printable ASCII (a binary file, another code page) as '?'.
std::string Shown(const char* s, const char* end) {
    constexpr std::size_t kShownChars = 24;
    std::string word;
    for (; s < end && !IsBlank(*s); ++s) {
        if (word.size() == kShownChars) return word + "...";
        const auto c = static_cast<unsigned char>(*s);
        word += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    return word;
}

// A value for a message: the shortest text that reads back as the same number, in any locale.
std::string NumberText(double v) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// The line (from 1) holding text[offset]; a line ends at "\n", "\r\n" or a lone "\r".
std::size_t LineOf(const std::string& text, std::size_t offset) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
    return line;
}

enum class NumberRead { Missing, Word, OutOfRange, Read };

// Reads one number as "%lf" would, but in the C locale whatever the user's locale: blanks are
// skipped, a plus sign is taken before digits or a point. On return s is at the number (or at the
// word that is none), `after` past it.
NumberRead NextNumber(const char*& s, const char* end, double& out, const char*& after) {
    while (s < end && IsBlank(*s)) ++s;
    after = s;
    if (s >= end) return NumberRead::Missing;
    const char* first = s;
    if (first + 1 < end && *first == '+' && (std::isdigit(static_cast<unsigned char>(first[1])) || first[1] == '.'))
        ++first;
    const auto r = std::from_chars(first, end, out, std::chars_format::general);
    if (r.ptr == first) return NumberRead::Word;
    after = r.ptr;
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(out)) return NumberRead::OutOfRange;
    return NumberRead::Read;
}

}  // namespace

ThinnedPath ThinPath(const std::vector<TTPathPoint>& p) {
    ThinnedPath r;
    const std::size_t n = p.size();
    if (n == 0) return r;
    if (n == 1) {
        r.path = {p[0]};
        return r;
    }
    // Largest deviation first; on ties the oldest pair (lowest index), as a walk from the old
    // end meets it first. Only the segment that gains a point changes, so each step is cheap.
    auto worse = [](const Segment& a, const Segment& b) {
        if (a.dmax != b.dmax) return a.dmax < b.dmax;
        return a.at > b.at;
    };
    std::priority_queue<Segment, std::vector<Segment>, decltype(worse)> queue(worse);
    std::vector<char> inPath(n, 0);
    inPath[0] = inPath[n - 1] = 1;
    std::size_t count = 2;
    queue.push(MakeSegment(p, 0, n - 1));
    double dmax = 0.0;
    while (true) {
        const Segment top = queue.top();
        dmax = top.dmax;
        if (inPath[top.at]) {
            if (dmax <= kTolerance) break;
            // Rounding at huge temperatures can make a segment's own older end deviate from its
            // line; that pair is on the path already, so the segment is judged by its inner
            // pairs alone (waiting for the end to be added would never end).
            queue.pop();
            queue.push(MakeSegment(p, top.older, top.younger, top.older + 1));
            continue;
        }
        queue.pop();
        inPath[top.at] = 1;
        ++count;
        queue.push(MakeSegment(p, top.older, top.at));
        queue.push(MakeSegment(p, top.at, top.younger));
        if (count >= n) break;
        // The pair added last can pull its segment away from its neighbours; stop only once the
        // path as returned follows every pair within the tolerance.
        if (dmax <= kTolerance && queue.top().dmax <= kTolerance) break;
    }
    for (std::size_t k = n; k-- > 0;)
        if (inPath[k]) r.path.push_back(p[k]);
    r.dmax = dmax;
    return r;
}

std::optional<double> NiceCeil(double v) {
    if (!(v > 0.0) || !std::isfinite(v)) return std::nullopt;
    double e = std::floor(std::log10(v));
    double scale = std::pow(10.0, e);
    // log10 may land a hair off at exact powers of ten.
    if (v / scale >= 10.0) scale *= 10.0;
    if (v / scale < 1.0) scale /= 10.0;
    return std::ceil(v / scale) * scale;
}

PathImportOutcome ImportPath(KavraDocument& document, const std::filesystem::path& file) {
    PathImportOutcome outcome;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        outcome.errorStreamText = file.string() + ": " + std::strerror(errno) + "\n";
        return outcome;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();

    // What is wrong, and on which line (none when the file holds nothing to point at).
    auto formatError = [&](const char* at, const std::string& reason) {
        outcome.result = -1;
        outcome.messageTitle = "File error";
        outcome.messageText = kPathFormatMessage;
        outcome.errorLine = at ? static_cast<int>(LineOf(text, static_cast<std::size_t>(at - text.data()))) : 0;
        std::string detail = outcome.errorLine > 0 ? "Line " + std::to_string(outcome.errorLine) + ": " : "";
        detail += reason;
        if (!detail.empty() && detail.back() != '.') detail += '.';
        if (outcome.errorLine == 0 && !detail.empty())
            detail[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(detail[0])));
        outcome.messageDetail = std::move(detail);
        return outcome;
    };
    const std::string order = "times must decrease down the file and end at 0";

    std::vector<TTPathPoint> pairs;
    const char* s = text.data();
    const char* end = s + text.size();
    // A byte-order mark that an editor put in front is no part of the numbers.
    if (text.starts_with("\xEF\xBB\xBF")) s += 3;
    const char* lastPair = nullptr;  // where the last pair read starts
    while (true) {
        double t = 0.0, temp = 0.0;
        const char* after = nullptr;
        const char* timeAt = s;
        const NumberRead timeRead = NextNumber(timeAt, end, t, after);
        if (timeRead == NumberRead::Missing) {
            s = timeAt;
            break;
        }
        if (timeRead == NumberRead::Word) {
            if (pairs.empty())
                return formatError(timeAt, "\"" + Shown(timeAt, end) +
                                               "\" is not a number; the file must hold pairs of time (Ma) and "
                                               "temperature, oldest first");
            return formatError(timeAt, "\"" + Shown(timeAt, end) +
                                           "\" is not a number; nothing but pairs of time (Ma) and temperature may "
                                           "follow");
        }
        if (timeRead == NumberRead::OutOfRange)
            return formatError(timeAt, "the time \"" + Shown(timeAt, end) + "\" is not a finite number");
        s = after;
        const char* tempAt = s;
        const NumberRead tempRead = NextNumber(tempAt, end, temp, after);
        if (tempRead == NumberRead::Missing)
            return formatError(timeAt, "the time " + NumberText(t) + " Ma has no temperature after it");
        if (tempRead == NumberRead::Word)
            return formatError(tempAt, "\"" + Shown(tempAt, end) +
                                           "\" is not a number; a temperature must follow the time " + NumberText(t) +
                                           " Ma");
        if (tempRead == NumberRead::OutOfRange)
            return formatError(tempAt, "the temperature \"" + Shown(tempAt, end) + "\" is not a finite number");
        s = after;
        if (pairs.size() >= kMaxImportPairs) {
            outcome.messageTitle = "Error";
            outcome.messageText = "Could not allocate t-T path array.  File too big!";
            return outcome;
        }
        if (!pairs.empty()) {
            const double previous = pairs.back().time;
            if (t == previous)
                t = previous - kSameTimeShift;
            else if (t > previous)
                return formatError(timeAt, NumberText(t) + " Ma follows " + NumberText(previous) + " Ma, but " + order);
        }
        pairs.push_back({t, temp});
        lastPair = timeAt;
    }
    if (pairs.empty()) return formatError(nullptr, "the file holds no pairs of time (Ma) and temperature");
    if (pairs.back().time != 0.0)
        return formatError(lastPair, "the last time is " + NumberText(pairs.back().time) + " Ma, but " + order);

    double hottest = 0.0;
    for (const auto& p : pairs) hottest = std::max(hottest, p.temperature);
    if (auto m = NiceCeil(pairs.front().time)) document.Display().timeAxis.maximum = *m;
    if (auto m = NiceCeil(hottest)) document.Display().temperatureAxis.maximum = *m;

    TTPath path;
    if (pairs.size() <= 10) {
        path.assign(pairs.rbegin(), pairs.rend());
        outcome.result = 0;
    } else {
        ThinnedPath thinned = ThinPath(pairs);
        path = std::move(thinned.path);
        // Absurd temperatures can deviate beyond any int.
        const double hundredths = std::floor(thinned.dmax * 100.0 + 0.499999);
        outcome.result = hundredths < 2147483647.0 ? static_cast<int>(hundredths) : 2147483647;
    }
    document.SetPath(std::move(path));
    document.SetModified(true);
    return outcome;
}

}  // namespace kavra

#include "docs/TTPathImport.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <queue>
#include <string>

#include "core/BinaryStream.h"
#include "docs/KavraDocument.h"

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

// Parses one number as "%lf" would (C locale), skipping leading white space.
bool NextNumber(const char*& s, const char* end, double& out) {
    while (s < end && (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v')) ++s;
    if (s >= end) return false;
    // strtod needs a terminated text: the whole token, however long it is.
    std::size_t n = 0;
    while (s + n < end && !std::isspace(static_cast<unsigned char>(s[n]))) ++n;
    const std::string token(s, n);
    char* stop = nullptr;
    const double v = std::strtod(token.c_str(), &stop);
    if (stop == token.c_str()) return false;
    s += stop - token.c_str();
    out = v;
    return true;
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

    auto formatError = [&] {
        outcome.result = -1;
        outcome.messageTitle = "File error";
        outcome.messageText = "Something is wrong with the text file format";
        return outcome;
    };

    std::vector<TTPathPoint> pairs;
    const char* s = text.data();
    const char* end = s + text.size();
    bool stoppedEarly = false;
    while (true) {
        double t = 0.0, temp = 0.0;
        const char* before = s;
        if (!NextNumber(s, end, t)) {
            s = before;
            break;
        }
        if (!NextNumber(s, end, temp)) {
            stoppedEarly = true;  // a dangling number is not a pair
            break;
        }
        if (!std::isfinite(t) || !std::isfinite(temp)) {
            stoppedEarly = true;
            break;
        }
        if (pairs.size() >= kMaxImportPairs) {
            outcome.messageTitle = "Error";
            outcome.messageText = "Could not allocate t-T path array.  File too big!";
            return outcome;
        }
        if (!pairs.empty()) {
            const double previous = pairs.back().time;
            if (t == previous)
                t = previous - kSameTimeShift;
            else if (t > previous) {
                pairs.push_back({t, temp});
                stoppedEarly = true;
                break;
            }
        }
        pairs.push_back({t, temp});
    }
    // Only white space may follow the last pair.
    while (!stoppedEarly && s < end && std::isspace(static_cast<unsigned char>(*s))) ++s;
    if (stoppedEarly || s != end || pairs.empty() || pairs.back().time != 0.0) return formatError();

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

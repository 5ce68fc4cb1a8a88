/*
 * Draws random time-temperature paths from the present day back through each constraint box in
 * turn. GeneratePath places one point per box, narrowing the box first to what the direction and
 * rate limit allow, and FillSegment then halves the stretch between two such points. The path is
 * sized once from PathPointCount, so the indices used by both functions must agree with that
 * count. A draw that cannot satisfy the limits fails, and GenerateRandomPath starts again with
 * fresh numbers.
 */
#include "inverse/Zorvpathgen.h"

#include <cmath>

namespace kavra {

// Averaging 1, 2 or 4 draws keeps the same mean but clusters the result ever closer to the middle,
// so gradual segments bend less than episodic ones. The style also decides how many numbers are
// consumed, which affects every later draw from the same generator.
double StyleRandom(std::int32_t style, DeviateSource& rng) {
    if (style == SegmentParams::kEpisodic) return rng.Next();
    if (style == SegmentParams::kIntermediate) {
        const double u1 = rng.Next();
        const double u2 = rng.Next();
        return (u1 + u2) / 2.0;
    }
    const double u1 = rng.Next();
    const double u2 = rng.Next();
    const double u3 = rng.Next();
    const double u4 = rng.Next();
    return (u1 + u2 + u3 + u4) / 4.0;
}

// Counts the present-day point plus 2^halvings for each segment: halvings 2 and 3 give 1 + 4 + 8 =
// 13. A result of 0 means no path can be drawn, and it also keeps invalid halvings away from the
// shifts in GeneratePath.
std::size_t PathPointCount(std::span<const zorvConstraint> constraints) {
    if (constraints.size() < 2) return 0;
    std::size_t n = 1;
    for (std::size_t i = 1; i < constraints.size(); ++i) {
        const std::int32_t h = constraints[i].segment.halvings;
        if (h < 0 || h > SegmentParams::kMaxHalvings) return 0;
        n += std::size_t{1} << h;
    }
    return n;
}

bool FillSegment(TTPath& path, std::size_t start, const SegmentParams& params, std::int32_t spacing,
                 DeviateSource& rng) {
    const std::int32_t h = params.halvings;
    const double rate = params.maxRate;
    // Each pass fills the midpoints between points already set, from coarse to fine. With start 0
    // and h = 2, the first pass sets index 2 from 0 and 4, the second sets 1 and 3. The end points
    // must therefore be in place beforehand.
    for (std::int32_t k = 0; k < h; ++k) {
        const std::size_t half = std::size_t{1} << (h - 1 - k);
        const std::size_t count = std::size_t{1} << k;
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t m = start + half * (2 * j + 1);
            const TTPathPoint young = path[m - half];
            const TTPathPoint old = path[m + half];
            double time;
            if (spacing == kSpacingRandom)
                time = old.time + StyleRandom(params.randomizer, rng) * (young.time - old.time);
            else
                time = (young.time + old.time) / 2.0;
            double temp;
            if (!params.imposeMaxRate) {
                // Between the neighbours: the segment stays monotonic between its end points.
                temp = old.temperature + StyleRandom(params.randomizer, rng) * (young.temperature - old.temperature);
            } else {
                double hi, lo;
                if (old.temperature > young.temperature) {
                    // The bounds are what the rate allows from both neighbours. With young {0,
                    // 20}, old {10, 100}, rate 10 and time 5, hi is min(70, 100) = 70 and lo is
                    // max(50, 20) = 50.
                    hi = std::min(young.temperature + rate * (time - young.time), old.temperature);
                    lo = std::max(old.temperature - rate * (old.time - time), young.temperature);
                } else {
                    hi = std::min(old.temperature + rate * (old.time - time), young.temperature);
                    lo = std::max(young.temperature - rate * (time - young.time), old.temperature);
                }
                // Only end points that already break the limit leave no room; such a path
                // would break it too.
                if (lo > hi) return false;
                temp = lo + StyleRandom(params.randomizer, rng) * (hi - lo);
            }
            path[m] = {time, temp};
        }
    }
    return true;
}

bool GeneratePath(std::span<const zorvConstraint> constraints, std::int32_t spacing, DeviateSource& rng, TTPath& path) {
    path.clear();
    const std::size_t n = PathPointCount(constraints);
    if (n == 0) return false;
    path.assign(n, TTPathPoint{});

    const zorvConstraint& present = constraints[0];
    path[0] = {0.0, present.tempMin + rng.Next() * (present.tempMax - present.tempMin)};

    std::size_t p = 0;
    for (std::size_t i = 1; i < constraints.size(); ++i) {
        const zorvConstraint& c = constraints[i];
        const SegmentParams& seg = c.segment;
        const std::size_t a = p + (std::size_t{1} << seg.halvings);
        const double tp = path[p].time;
        const double Tp = path[p].temperature;
        double tMax = c.timeMax, tMin = c.timeMin, TMin = c.tempMin, TMax = c.tempMax;
        // Times must grow along the path, so a box that begins before the previous point is cut to
        // start just after it.
        if (tMin < tp) tMin = tp + kMinSegmentTime;
        // A box wholly younger than the previous point would put this point before it in time.
        if (tMin > tMax) return false;

        if (seg.segmentType == SegmentParams::kMonotonicConsistent) {
            // The box is cut so that the segment follows its direction. With Tp = 60 and direction
            // set, a box from 40 to 80 becomes 60 to 80, while one from 20 to 50 has nothing left
            // and fails.
            if (seg.direction && TMin <= Tp) TMin = Tp;
            if (!seg.direction && TMax >= Tp) TMax = Tp;
            if (TMax < TMin) return false;
        }

        bool check = false;
        const double R = seg.maxRate;
        if (seg.imposeMaxRate) {
            if (seg.segmentType == SegmentParams::kMonotonicConsistent && seg.direction) {
                const double E = Tp + R * (tMin - tp);  // hottest temperature reachable at tMin
                // If E is above TMax, the whole box is within reach and needs no check. Otherwise
                // its unreachable parts are cut: from {0, 20} at R = 2, a box of times 10 to 50
                // and temperatures 60 to 100 has E = 40 and G = 20, so tMin becomes 20.
                if (E <= TMax) {
                    const double G = tp + (TMin - Tp) / R;  // earliest time TMin can be reached
                    if (G > tMax) return false;
                    check = true;
                    if (G > tMin) tMin = G;
                    const double I = Tp + R * (tMax - tp);
                    if (I < TMax) TMax = I;
                }
            } else if (seg.segmentType == SegmentParams::kMonotonicConsistent) {
                // The same reasoning mirrored for a segment that gets cooler going back in time.
                const double E = Tp - R * (tMin - tp);
                if (E >= TMin) {
                    const double G = tp + (Tp - TMax) / R;
                    if (G > tMax) return false;
                    check = true;
                    if (G > tMin) tMin = G;
                    const double I = Tp - R * (tMax - tp);
                    if (I > TMin) TMin = I;
                }
            } else {
                // Without a fixed direction, F and G are the hottest and coolest temperatures
                // reachable by tMax, and the box is trimmed to that range.
                const double F = Tp + R * (tMax - tp);
                const double G = Tp - R * (tMax - tp);
                if (TMin > F || TMax < G) return false;
                if (TMin < G) TMin = G;
                if (TMax > F) TMax = F;
                check = true;
            }
        }

        double time = 0.0, temp = 0.0;
        // The trimmed box can still contain points that are too steep, such as a hot one at an
        // early time, so those are redrawn up to a fixed number of tries.
        for (int draw = 0;; ++draw) {
            if (draw == kRateLimitedDraws) return false;
            const double u1 = rng.Next();
            const double u2 = rng.Next();
            time = tMin + u1 * (tMax - tMin);
            temp = TMin + u2 * (TMax - TMin);
            if (!check || !(std::fabs((temp - Tp) / (time - tp)) > R)) break;
        }
        path[a] = {time, temp};
        // Filling reads path[p] and path[a], so it can run only after the new box point is stored.
        if (!FillSegment(path, p, seg, spacing, rng)) return false;
        p = a;
    }
    return true;
}

bool GenerateRandomPath(std::span<const zorvConstraint> constraints, std::int32_t spacing, DeviateSource& rng,
                        TTPath& path) {
    // The generator carries on from where the failed attempt stopped, so each attempt sees new
    // numbers. Boxes that can never be met use up the attempts and return false.
    for (int attempt = 0; attempt < kPathAttempts; ++attempt)
        if (GeneratePath(constraints, spacing, rng, path)) return true;
    return false;
}

}  // namespace kavra

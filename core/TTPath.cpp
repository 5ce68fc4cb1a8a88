/*
 * Interpolates, cuts, checks and stores t-T paths, whose points run from the youngest to the
 * oldest. PathProblem is the gate before stepping: it tests finiteness, order, start and
 * steepness, then takes the length limit from PathStepBound, and IsSteppable adds what a stepping
 * loop needs. The interpolating and cutting functions rely on ordered times without checking them,
 * and ReadPath does not check them either, so a path read from a stream still has to pass
 * PathProblem.
 */
#include "core/TTPath.h"

#include <cmath>
#include <cstdio>

namespace kavra {

std::optional<double> TemperatureAt(const TTPath& path, double time) {
    const std::size_t n = path.size();
    if (n == 0) return std::nullopt;
    if (time < path.front().time || time > path.back().time) return std::nullopt;
    if (n == 1) return path.front().temperature;
    std::size_t lo = 0, hi = n - 1;
    // The search keeps path[lo].time <= time, and time < path[hi].time unless hi is still the last
    // point. It ends on two neighbouring points.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (time >= path[mid].time)
            lo = mid;
        else
            hi = mid;
    }
    const double span = path[hi].time - path[lo].time;
    // In an ordered path only a jump at the oldest end leaves a zero span here, because any other
    // hi lies strictly above time.
    if (span <= 0.0) return path[time >= path[hi].time ? hi : lo].temperature;
    const double f = (time - path[lo].time) / span;
    return path[lo].temperature + (path[hi].temperature - path[lo].temperature) * f;
}

std::optional<TTPath> TruncatedAt(const TTPath& path, double cutTime) {
    // Written as a negated comparison so that a NaN cutTime is refused too.
    if (path.size() < 2 || !(cutTime > 0.0)) return std::nullopt;
    TTPath r = path;
    const std::size_t n = r.size();
    // A cut at or beyond the oldest point returns the path as it is; it is not extended to
    // cutTime.
    if (cutTime >= r.back().time) return r;
    if (cutTime < r.front().time) return std::nullopt;  // no history younger than the cut
    std::size_t i = n - 1;
    while (i > 1 && cutTime < r[i - 1].time) --i;
    const TTPathPoint a = r[i - 1], b = r[i];
    const double span = b.time - a.time;
    const double t =
        span > 0.0 ? a.temperature + (b.temperature - a.temperature) * (cutTime - a.time) / span : a.temperature;
    // The segment's older end is replaced by the cut point and everything older is dropped. With
    // points (0, 20), (50, 60), (100, 110) and a cut at 70, i is 2, t is 60 + 50 * 20 / 50 = 80,
    // and the result ends with (70, 80).
    r[i] = {cutTime, t};
    r.resize(i + 1);
    return r;
}

std::optional<std::string> PathProblem(const TTPath& path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Must come first: a NaN would pass the order test below, since comparisons with it are
        // false.
        if (!std::isfinite(path[i].time) || !std::isfinite(path[i].temperature))
            return "point " + std::to_string(i + 1) + " of the t-T path is not a finite number";
        if (i > 0 && path[i].time < path[i - 1].time)
            return "the t-T path goes back in time at point " + std::to_string(i + 1);
    }
    if (!path.empty() && path.front().time != 0.0) return "the t-T path does not start at 0 Ma";
    // Every calculator steps a segment in temperature steps of no more than a few degrees. A
    // segment whose 1 °C step is lost in rounding at its older end would be taken in one step,
    // as if its temperature changed at once, and give a result that belongs to another path.
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double span = path[i].time - path[i - 1].time;
        if (span == 0.0) continue;  // a jump: two points at one time
        const double change = std::fabs(path[i].temperature - path[i - 1].temperature);
        // Time taken by 1 °C: 50 °C over 10 Ma gives 0.2 Ma. With no change it is infinite, which
        // does no harm because the rounding test below applies only above 1 °C.
        const double step = span * (kResolvedTemperatureStep / change);
        if (!std::isfinite(change / span) ||
            (change > kResolvedTemperatureStep && !(path[i].time - step < path[i].time)))
            return "the t-T path changes temperature too fast to be stepped between points " + std::to_string(i) +
                   " and " + std::to_string(i + 1);
    }
    if (const double steps = PathStepBound(path); steps > static_cast<double>(kMaxPathSteps)) {
        char text[160];
        // Finite but huge temperatures can give a step count hundreds of digits long; snprintf
        // cuts the text to the buffer.
        std::snprintf(text, sizeof text,
                      "the t-T path is too long for the model: its %zu points may need %.0f time steps, more than "
                      "the %zu a model takes",
                      path.size(), steps, kMaxPathSteps);
        return std::string(text);
    }
    return std::nullopt;
}

double PathStepBound(const TTPath& path) {
    if (path.size() < 2) return 0.0;
    double steps = 100.0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i].time == path[i - 1].time) continue;  // a jump takes no step
        // For example, one segment from 20 °C to 120 °C adds 101 + 100 to the initial 100, so the
        // bound is 301.
        steps += 101.0 + std::fabs(path[i].temperature - path[i - 1].temperature) / kResolvedTemperatureStep;
    }
    return steps;
}

bool IsSteppable(const TTPath& path) {
    // The size test guards back(), and the product is tested because a finite time in Ma can still
    // overflow when turned into seconds.
    return path.size() >= 2 && !PathProblem(path) && std::isfinite(path.back().time * kSecondsPerMa);
}

double NextStepTime(double from, double to, double step, double join) {
    const double next = from - step;
    // From 100 towards 90 with step 4 and join 3, the first step gives 96; there 7 exceeds the
    // remaining 6, so the next one goes straight to 90. The second condition returns the end when
    // a step makes no progress, so a loop over this function cannot stall.
    if (step + join <= from - to && next < from) return next;
    return to;
}

void WritePath(BinaryWriter& out, const TTPath& path) {
    out.WriteInt32(static_cast<std::int32_t>(path.size()));
    for (const auto& p : path) {
        out.WriteFloat64(p.time);
        out.WriteFloat64(p.temperature);
    }
}

TTPath ReadPath(BinaryReader& in) {
    // 16 is the byte size of one point, two float64 values, and has to follow what WritePath
    // writes.
    const std::int32_t n = in.ReadCount(16);
    TTPath path(static_cast<std::size_t>(n));
    for (auto& p : path) {
        p.time = in.ReadFloat64();
        p.temperature = in.ReadFloat64();
    }
    return path;
}

}  // namespace kavra

#pragma once
// The piecewise-linear time-temperature history every calculation starts from.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/BinaryStream.h"

namespace kavra {

// Seconds in one Ma, with a year of 365.24 days; the calculators run in seconds.
inline constexpr double kSecondsPerMa = 3.1556736e13;

struct TTPathPoint {
    double time = 0.0;         // Ma before present
    double temperature = 0.0;  // °C
    friend bool operator==(const TTPathPoint&, const TTPathPoint&) = default;
};

using TTPath = std::vector<TTPathPoint>;
using TTPathSet = std::vector<TTPath>;

// Linearly interpolated temperature at `time`, or nothing when the path does not span it.
// Two points of equal time are a jump: the younger-side segment is used, never a division by 0.
std::optional<double> TemperatureAt(const TTPath& path, double time);

// The history younger than cutTime, ending exactly at cutTime; nothing for fewer than two points
// or cutTime <= 0, and nothing when the path starts after cutTime (no history younger than it).
std::optional<TTPath> TruncatedAt(const TTPath& path, double cutTime);

// The temperature step every segment of a calculable path can be divided into without the time
// step being lost in rounding (°C); the calculators' own steps are no finer than this.
inline constexpr double kResolvedTemperatureStep = 1.0;

// Why a path cannot be calculated (first point not at 0 Ma, a time older than the next one's,
// a value that is not finite, a segment too steep for its 1 °C steps to be told apart in time,
// a path too long for the models: PathStepBound above kMaxPathSteps), or nothing when it can. Two points at one time (a
// temperature jump) are fine; so is a path of fewer than two points, which simply has no result.
std::optional<std::string> PathProblem(const TTPath& path);

// Every calculator steps a path from its oldest point towards the present; these keep that
// stepping finite whatever a file holds. A path is steppable when it has no PathProblem, at least
// two points and an oldest time whose seconds are finite.
bool IsSteppable(const TTPath& path);

// Time of the next step from `from` towards the segment's younger end `to`: `to` itself once
// the rest of the segment is within `join` of the step, or when the step is lost in rounding.
double NextStepTime(double from, double to, double step, double join);

// The most time steps a calculator takes along one path: the one limit every model shares. A
// path that may need more is refused as too long before any model steps it (PathProblem).
inline constexpr std::size_t kMaxPathSteps = 1'000'000;

// An upper bound of the time steps any model takes along `path`: 100 for its whole span, 101 for
// each segment (the helium model gives every segment at least 100), and one for each degree the
// temperature changes along a segment (no model's temperature step is finer than
// kResolvedTemperatureStep). A path of 9 000 points of moderate temperature stays well inside.
double PathStepBound(const TTPath& path);

// Path record: int32 count, then count × {float64 time, float64 temperature}.
void WritePath(BinaryWriter& out, const TTPath& path);
TTPath ReadPath(BinaryReader& in);

}  // namespace kavra

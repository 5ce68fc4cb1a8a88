#pragma once
// The piecewise-linear time-temperature history every calculation starts from.

#include <optional>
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

// Path record: int32 count, then count × {float64 time, float64 temperature}.
void WritePath(BinaryWriter& out, const TTPath& path);
TTPath ReadPath(BinaryReader& in);

}  // namespace kavra

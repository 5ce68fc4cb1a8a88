#pragma once
// A constraint box of an inverse run: the path must pass through it, and the segment that ends
// in it follows its segment parameters.

#include <cstdint>
#include <string>

#include "core/BinaryStream.h"
#include "core/TTPath.h"

namespace kavra {

// How the stretch of path from the previous constraint to this one is drawn.
struct SegmentParams {
    static constexpr std::int32_t kNone = -1;  // the present-day box has no segment
    static constexpr std::int32_t kMonotonic = 0;
    static constexpr std::int32_t kMonotonicConsistent = 1;
    static constexpr std::int32_t kEpisodic = 0;
    static constexpr std::int32_t kIntermediate = 1;
    static constexpr std::int32_t kGradual = 2;
    static constexpr std::int32_t kMaxHalvings = 5;

    std::int32_t segmentType = kNone;
    std::int32_t randomizer = kEpisodic;
    std::int32_t halvings = 0;
    // The box is hotter than the previous one (the path cools toward the present across the
    // segment); recomputed before every path.
    std::uint8_t direction = 0;
    std::uint8_t imposeMaxRate = 0;
    double maxRate = 10.0;  // °C/My

    friend bool operator==(const SegmentParams&, const SegmentParams&) = default;
};

// The chart label and batch code of a segment: halvings, E/I/G, and "/rate" under a rate limit.
std::string SegmentLabel(const SegmentParams& params);
// General format with 6 significant digits, as the segment dialog shows a rate.
std::string FormatRate(double rate);

class zorvConstraint {
public:
    // Corner codes of HitCorner.
    static constexpr std::int32_t kOldCool = 1;    // {timeMax, tempMin}
    static constexpr std::int32_t kYoungCool = 2;  // {timeMin, tempMin}
    static constexpr std::int32_t kOldHot = 3;     // {timeMax, tempMax}
    static constexpr std::int32_t kYoungHot = 4;   // {timeMin, tempMax}
    static constexpr std::int32_t kNewBox = 5;     // just created by a click, being dragged out

    double timeMax = 0.0;
    double tempMin = 0.0;
    double timeMin = 0.0;
    double tempMax = 0.0;
    std::int32_t hitCorner = 0;
    std::uint8_t reserved = 0;
    SegmentParams segment;

    // Any two opposite corners, in any order.
    void SetBox(double timeA, double tempA, double timeB, double tempB);
    // Near means strictly within ± d. The older time is tried first, so a box of zero width
    // reports codes 1 or 3.
    bool HitCorner(double time, double temp, double dTime, double dTemp);
    TTPathPoint OppositeCorner() const;
    double AnchorTime() const;
    double MidTime() const { return (timeMax + timeMin) / 2.0; }
    double MidTemperature() const { return (tempMin + tempMax) / 2.0; }
    TTPathPoint Centre() const { return {MidTime(), MidTemperature()}; }

    // Version 2: 65 bytes. Version 1 has a 16-byte segment block without the rate limit.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);
    static constexpr std::size_t kMinRecordSize = 57;  // a version-1 record
};

}  // namespace kavra

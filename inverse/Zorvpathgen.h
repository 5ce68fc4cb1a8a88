#pragma once
// Random t-T paths through constraint boxes: constraint points first, from the present back,
// then each segment filled by repeated halving with randomised midpoints.

#include <cstdint>
#include <span>

#include "core/Nrutils.h"
#include "core/TTPath.h"
#include "inverse/Zorvconstraint.h"

namespace kavra {

// Uniform deviates in [0, 1) from one generator: the program-wide stream, or a stream of its own
// for one path of a run.
class DeviateSource {
public:
    // A negative seed starts the generator afresh; a non-negative one continues its sequence.
    explicit DeviateSource(UniformGenerator& generator, std::int32_t seed = 1) : generator_(&generator), seed_(seed) {}
    double Next() { return generator_->Next(seed_); }

private:
    UniformGenerator* generator_;
    std::int32_t seed_;
};

inline constexpr std::int32_t kSpacingRandom = 0;
inline constexpr std::int32_t kSpacingEven = 1;
inline constexpr int kPathAttempts = 1000;
inline constexpr int kRateLimitedDraws = 4;
inline constexpr double kMinSegmentTime = 0.001;  // Ma after the previous constraint point

// Episodic: one deviate; Intermediate: the mean of two; Gradual (any other style): of four.
double StyleRandom(std::int32_t style, DeviateSource& rng);

// Number of points of a path through `constraints` (1 + Σ 2^halvings), or 0 when a segment's
// halvings are outside 0…5 or there are fewer than two constraints.
std::size_t PathPointCount(std::span<const zorvConstraint> constraints);

// One attempt. The constraints' direction flags must be current. `path` is overwritten, also by
// a failed attempt, and reused in place.
bool GeneratePath(std::span<const zorvConstraint> constraints, std::int32_t spacing, DeviateSource& rng, TTPath& path);
// Up to 1000 attempts; false when every one failed.
bool GenerateRandomPath(std::span<const zorvConstraint> constraints, std::int32_t spacing, DeviateSource& rng,
                        TTPath& path);
// Fills the 2^halvings − 1 points after index `start` between two constraint points that are
// already set. False when a rate limit leaves no room (the end points break the limit).
bool FillSegment(TTPath& path, std::size_t start, const SegmentParams& params, std::int32_t spacing,
                 DeviateSource& rng);

}  // namespace kavra

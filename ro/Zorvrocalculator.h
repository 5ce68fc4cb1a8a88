#pragma once
// EASY %Ro along a t-T path: twenty parallel first-order reactions convert the reactive part of
// the vitrinite, and the reflectance follows from the converted fraction.

#include <cstdint>
#include <vector>

#include "core/TTPath.h"
#include "core/Zorvcalculator.h"
#include "ro/Zorvroparams.h"

namespace kavra {

struct RoStep {
    double time;         // s before present (Ma while the path is being resampled)
    double temperature;  // K
};

class zorvRoCalculator : public zorvCalculator {
public:
    // How far the result can be trusted.
    static constexpr std::int32_t kNotComputed = -1;
    // The path never cools below surface temperature before its last heating: the vitrinite
    // may be older than the path, so %Ro is only a lower bound.
    static constexpr std::int32_t kLowerBound = 0;
    static constexpr std::int32_t kComplete = 1;

    explicit zorvRoCalculator(const zorvRoParams& params) : params_(&params) {}

    // Always 1; a path of fewer than two points leaves the previous result.
    std::int32_t CalculateOnPath(const TTPath& path);
    // Resamples the path into steps of 1 % of its oldest time, oldest first.
    bool PreparePath(const TTPath& path);
    void ComputeReflectance();

    float Ro() const { return ro_; }
    std::int32_t State() const { return state_; }
    // The step at which the reactions started in the last calculation.
    std::size_t StartStep() const { return start_; }
    const std::vector<RoStep>& Steps() const { return steps_; }
    // Forgets the last result (nothing was calculated for the current path).
    void ClearResult() { state_ = kNotComputed; }

    // int32 version 1, nothing else.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

private:
    const zorvRoParams* params_;
    std::vector<RoStep> steps_;
    float ro_ = 0.0f;
    std::int32_t state_ = kNotComputed;
    std::size_t start_ = 0;
};

}  // namespace kavra

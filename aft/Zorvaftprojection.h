#pragma once
// C-axis projection of confined track lengths: the length a track parallel to the c-axis would have
// in the same annealing state, from the measured length and its angle to the c-axis.

#include <array>
#include <cstdint>
#include <string>

#include "core/BinaryStream.h"

namespace kavra {

struct zorvAFTProjectionModel {
    std::string name;
    // High-angle segment: 0 intercept linear in the critical angle, 1 exponential in l_c.
    std::int32_t highAngleForm = 0;
    double critLength = 0.0;
    double critRate = 0.0;
    double axisIntercept = 0.0;
    double axisSlope = 0.0;
    double highA = 0.0;
    double highB = 0.0;
    double maxLc = 0.0;
    double minLc = 0.0;

    // Angle to the c-axis (radians) above which a track of projected length lc lies on the
    // high-angle segment rather than on the ellipse.
    double CriticalAngle(double lc) const;
    double Project(double angleDegrees, double length) const;
};

class zorvAFTProjection {
public:
    static constexpr std::int32_t kModelCount = 2;

    zorvAFTProjection();

    std::int32_t Count() const { return kModelCount; }
    // index must be 0 .. Count() - 1.
    const zorvAFTProjectionModel& Model(std::int32_t index) const;
    std::int32_t Current() const { return current_; }
    // An index outside the table leaves the selection as it was; returns whether it was taken.
    bool SetCurrent(std::int32_t index);

    // Projected length (um) under the current model; an angle of 0 or less keeps the length.
    double Project(double angleDegrees, double length) const;

    // Record: int32 version. Version 2 is followed by the int32 index of the selected model, so
    // that a document reopens with the projection its lengths were entered under; a document
    // with the first model selected keeps writing version 1 alone, as documents always did. A
    // version-1 record selects the first model.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

private:
    static constexpr std::int32_t kPlainVersion = 1;
    static constexpr std::int32_t kSelectionVersion = 2;

    std::array<zorvAFTProjectionModel, kModelCount> models_;
    std::int32_t current_ = 0;
    // The version read, written back unchanged while the first model stays selected.
    std::int32_t storedVersion_ = kPlainVersion;
};

}  // namespace kavra

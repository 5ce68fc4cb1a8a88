/*
 * Finds by bisection the c-axis length l_c whose curve passes through a track's end point, given
 * its length and angle. Project first tries an ellipse, then for short high-angle tracks repeats
 * the search with a straight segment. Two built-in calibrations share this code and differ in
 * their constants and in the form of the segment's intercept. The version number saved with the
 * selection tells the reader whether an index follows.
 */
#include "aft/Zorvaftprojection.h"

#include <cmath>

namespace kavra {

namespace {

// The calibration's own rounding of pi and 2/pi.
constexpr double kPi = 3.1415926535;
constexpr double kTwoOverPi = 0.6366197723857773;
constexpr double kSearchWidth = 0.001;

zorvAFTProjectionModel MakeModel(std::string name, std::int32_t form, std::array<double, 8> c) {
    zorvAFTProjectionModel m;
    m.name = std::move(name);
    m.highAngleForm = form;
    m.critLength = c[0];
    m.critRate = c[1];
    m.axisIntercept = c[2];
    m.axisSlope = c[3];
    m.highA = c[4];
    m.highB = c[5];
    m.maxLc = c[6];
    m.minLc = c[7];
    return m;
}

}  // namespace

// Equals 90 degrees at lc = critLength and falls exponentially below it: the first model gives
// about 24.6 degrees at lc = 10.
double zorvAFTProjectionModel::CriticalAngle(double lc) const {
    return std::exp(critRate * lc) * kPi / (2.0 * std::exp(critLength * critRate));
}

double zorvAFTProjectionModel::Project(double angleDegrees, double length) const {
    const double theta = angleDegrees * kPi / 180.0;
    // NaN angles are returned unchanged as well: no search on a meaningless input.
    if (!(theta > 0.0)) return length;
    const double x = length * std::cos(theta);
    const double y = length * std::sin(theta);

    // The track end on an ellipse with semi-axes l_c along c and l_a = slope * l_c + intercept.
    double lo = minLc;
    double hi = maxLc;
    // The first model's range of 11.69 um takes 14 halvings to get under 0.001. A sum above 1 puts
    // the track end outside the trial ellipse, so l_c must be larger.
    while (hi - lo > kSearchWidth) {
        const double mid = (hi + lo) / 2.0;
        const double xr = x / mid;
        const double yr = y / (axisSlope * mid + axisIntercept);
        if (xr * xr + yr * yr > 1.0)
            lo = mid;
        else
            hi = mid;
    }
    // lo changes only by taking mid, so it still equals minLc exactly when no trial ellipse was
    // too small.
    double lc = (hi + lo) / 2.0;

    // Short tracks at high angle (or ends inside even the smallest ellipse) lie on a straight
    // segment from the perpendicular axis to the ellipse at the critical angle.
    if ((lc < critLength && theta > CriticalAngle(lc)) || lo == minLc) {
        lo = minLc;
        hi = critLength;
        while (hi - lo > kSearchWidth) {
            const double mid = (hi + lo) / 2.0;
            // mid stays below critLength here, which keeps the critical angle under 90 degrees and
            // its tangent finite and positive.
            const double thetaC = CriticalAngle(mid);
            const double tanC = std::tan(thetaC);
            const double inv = 1.0 / mid;
            const double perp = tanC / (axisSlope * mid + axisIntercept);
            // xe and ye are where the ray at the critical angle meets the ellipse; the segment
            // runs from height a on the perpendicular axis to that point.
            const double xe = 1.0 / std::sqrt(inv * inv + perp * perp);
            const double ye = xe * tanC;
            const double a = highAngleForm == 0 ? highB * thetaC * kTwoOverPi + highA : highA * std::exp(highB * mid);
            if (a + x * (ye - a) / xe < y)
                lo = mid;
            else
                hi = mid;
        }
        lc = (hi + lo) / 2.0;
    }
    return lc;
}

zorvAFTProjection::zorvAFTProjection()
    : models_{MakeModel("Donelick et al., 1999", 0, {12.95, 0.43927, -10.879, 1.632, -2.25, 9.315, 19.0, 7.31}),
              MakeModel("Orsbeck 2003", 1, {13.2, 0.3309, -10.879, 1.632, 0.000499, 0.7597, 19.0, 9.3})} {}

const zorvAFTProjectionModel& zorvAFTProjection::Model(std::int32_t index) const {
    return models_.at(static_cast<std::size_t>(index));
}

bool zorvAFTProjection::SetCurrent(std::int32_t index) {
    if (index < 0 || index >= kModelCount) return false;
    current_ = index;
    return true;
}

double zorvAFTProjection::Project(double angleDegrees, double length) const {
    return models_[static_cast<std::size_t>(current_)].Project(angleDegrees, length);
}

std::int32_t zorvAFTProjection::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        // A record read as version 2 stays version 2 even with index 0, so loading and saving does
        // not alter it.
        if (current_ != 0 || storedVersion_ == kSelectionVersion) {
            out.WriteInt32(kSelectionVersion);
            out.WriteInt32(current_);
        } else {
            out.WriteInt32(storedVersion_);
        }
    });
}

std::int32_t zorvAFTProjection::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] {
        const std::int32_t version = in.ReadInt32();
        std::int32_t selected = 0;
        if (version == kSelectionVersion) {
            selected = in.ReadInt32();
            if (selected < 0 || selected >= kModelCount) throw StreamError("c-axis projection model out of range");
        }
        // Assigned only after the range check, so a rejected index leaves the selection as it was
        // and Project can index models_ unchecked.
        current_ = selected;
        storedVersion_ = version;
    });
}

}  // namespace kavra

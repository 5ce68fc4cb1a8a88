/*
 * Turns a temperature history into a %Ro value. CalculateOnPath resamples the path into steps_,
 * ordered oldest to youngest, then runs the reactions over those steps and leaves ro_, state_ and
 * start_ for the getters. ComputeReflectance works from steps_ and the reaction set alone, so it
 * needs a PreparePath that returned true. The stream methods carry no results.
 */
#include "ro/Zorvrocalculator.h"

#include <cmath>

namespace kavra {

namespace {

constexpr double kKelvin = 273.15;
constexpr double kSurfaceTemperatureK = 298.15;  // deposition happens at or below 25 °C
constexpr double kCaloriesToJoules = 4.184;
constexpr double kGasConstant = 8.31441;  // J/(mol K)

}  // namespace

std::int32_t zorvRoCalculator::CalculateOnPath(const TTPath& path) {
    if (PreparePath(path))
        ComputeReflectance();
    else if (path.size() >= 2)
        ClearResult();  // a history that cannot be stepped has no reflectance
    return 1;
}

bool zorvRoCalculator::PreparePath(const TTPath& path) {
    steps_.clear();
    if (!IsSteppable(path)) return false;
    const std::size_t last = path.size() - 1;
    steps_.push_back({path[last].time, path[last].temperature + kKelvin});
    const double step = 0.01 * path[last].time;
    for (std::size_t h = last; h >= 1; --h) {
        const TTPathPoint& older = path[h];
        const TTPathPoint& younger = path[h - 1];
        // Degrees per Ma, positive for cooling: from 100 Ma at 120 °C to 0 Ma at 20 °C it is 1, so
        // each 1 Ma step drops 1 K. With equal times the division gives no usable number, but then
        // neither the jump branch nor the loop below uses it.
        const double rate = (older.temperature - younger.temperature) / (older.time - younger.time);
        const double youngerK = younger.temperature + kKelvin;
        if (steps_.back().time == younger.time && steps_.back().temperature != youngerK) {
            // Two points at one time: keep the jump rather than carry the older temperature on.
            steps_.push_back({younger.time, youngerK});
            continue;
        }
        while (steps_.back().time > younger.time) {
            if (steps_.size() >= kMaxPathSteps) {
                steps_.clear();
                return false;
            }
            const RoStep prev = steps_.back();
            const double next = NextStepTime(prev.time, younger.time, step, 1e-6);
            // Landing on the path point takes its own temperature, so rounding from the repeated
            // subtraction does not carry into the next segment.
            if (next == younger.time)
                steps_.push_back({younger.time, youngerK});
            else
                steps_.push_back({next, prev.temperature - step * rate});
        }
    }
    // Converted last, because the loop compares step times with path times in Ma.
    for (RoStep& s : steps_) s.time *= kSecondsPerMa;
    return true;
}

void zorvRoCalculator::ComputeReflectance() {
    std::array<double, zorvRoParams::kReactionCount> w{};
    std::array<double, zorvRoParams::kReactionCount> energy{};
    for (std::size_t i = 0; i < w.size(); ++i) {
        w[i] = params_->reactions[i].weight;
        // E/R in kelvin: 34 kcal/mol becomes about 17110 K.
        energy[i] = params_->reactions[i].activationEnergy * 1000.0 * kCaloriesToJoules / kGasConstant;
    }
    const std::size_t n = steps_.size();

    // Deposition: the reactions start at the coolest step (at most surface temperature) before
    // the end of the last heating; without one the vitrinite may predate the path.
    std::size_t c = 0;
    // Scans from the youngest step back; equal temperatures count as heating. Strict cooling
    // throughout leaves c at 0, hence a lower bound.
    for (std::size_t j = n; j-- > 1;)
        if (steps_[j].temperature >= steps_[j - 1].temperature) {
            c = j;
            break;
        }
    std::size_t start = 0;
    state_ = kLowerBound;
    if (c > 0) {
        std::size_t coolest = c;
        // For 400, 290, 350, 300 K, c is 2 and the coolest step is 1; 290 K is below the limit, so
        // the reactions start there. Ties keep the younger step.
        for (std::size_t j = c; j >= 1; --j)
            if (steps_[j].temperature < steps_[coolest].temperature) coolest = j;
        if (steps_[coolest].temperature <= kSurfaceTemperatureK) {
            start = coolest;
            state_ = kComplete;
        }
    }

    start_ = start;
    for (std::size_t j = start; j + 1 < n; ++j) {
        // Positive because times run down to the present. A temperature jump has dt 0 and converts
        // nothing.
        const double dt = steps_[j].time - steps_[j + 1].time;
        const double meanT = (steps_[j].temperature + steps_[j + 1].temperature) * 0.5;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (!(w[i] > 0.0)) continue;
            const double k = zorvRoParams::kFrequencyFactor * std::exp(-energy[i] / meanT);
            w[i] *= std::exp(-k * dt);
            if (!(w[i] > 0.0)) w[i] = 0.0;
        }
    }
    double remaining = 0.0;
    for (double v : w) remaining += v;
    const double converted = zorvRoParams::kTotalWeight - remaining;
    // No conversion gives exp(-1.6), about 0.20 %Ro; the full 0.85 gives exp(1.545), about 4.69.
    ro_ = static_cast<float>(std::exp(converted * 3.7 - 1.6));
}

std::int32_t zorvRoCalculator::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] { out.WriteInt32(1); });
}

std::int32_t zorvRoCalculator::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] { in.ReadInt32(); });
}

}  // namespace kavra

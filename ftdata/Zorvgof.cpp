/*
 * Gives the two-sided probability of a deviation from a tabulated normal distribution. One table,
 * built on first use and shared by all objects, holds the probability of lying within a given
 * number of sigmas; both public probability methods reduce their input to a deviation in sigmas
 * and interpolate in it.
 */
#include "ftdata/Zorvgof.h"

#include <cmath>

namespace kavra {

namespace {

std::array<double, zorvGOF::kTableSize> BuildNormalTable() {
    constexpr double c = 1.0 / zorvGOF::kTablePointsPerSigma;
    const double norm = 1.0 / std::sqrt(2.0 * M_PI);
    auto phi = [&](double z) { return std::exp(-z * z / 2.0) * norm; };
    std::array<double, zorvGOF::kTableSize> t{};
    const int last = zorvGOF::kTableSize - 1;
    t[last] = 0.0;
    // Sums trapezoids outwards from the centre at the last slot to 4 sigma at slot 0. The step
    // width is left out because the division by the total cancels it.
    for (int k = last - 1; k >= 0; --k) {
        const double z = (last - k) * c;
        t[k] = t[k + 1] + (phi(z) + phi(z - c)) / 2.0;
    }
    const double total = t[0];
    for (double& v : t) v /= total;
    return t;
}

}  // namespace

zorvGOF::zorvGOF() {
    NormalTableData();
}

const std::array<double, zorvGOF::kTableSize>& zorvGOF::NormalTableData() {
    // The same table for every model; built once.
    static const std::array<double, kTableSize> table = BuildNormalTable();
    return table;
}

double zorvGOF::ProbabilityOfDeviation(double d) const {
    if (!(d < kTableSigmas)) return 0.0;  // also NaN
    const auto& t = NormalTableData();
    // The table runs backwards, so d = 1.96 gives u = 800 - 392 = 408 and a result of about 0.05.
    // At d = 0 the index is 800, where t[i + 1] would lie past the end.
    const double u = (kTableSize - 1) - kTablePointsPerSigma * d;
    const int i = static_cast<int>(u);
    const double f = u - i;
    if (i >= kTableSize - 1) return 1.0 - t[kTableSize - 1];
    return 1.0 - (t[i] + (t[i + 1] - t[i]) * f);
}

double zorvGOF::NormalProbability(double model, double measured, double sigma) const {
    if (sigma < 1e-6) return measured == model ? 1.0 : 0.0;
    return ProbabilityOfDeviation(std::fabs(measured - model) / sigma);
}

double zorvGOF::NormalProbabilityOfDifference(double difference, double sigma) const {
    if (sigma < 1e-6) return difference == 0.0 ? 1.0 : 0.0;
    return ProbabilityOfDeviation(std::fabs(difference / sigma));
}

std::int32_t zorvGOF::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] { out.WriteInt32(recordVersion_); });
}

std::int32_t zorvGOF::LoadFromStream(BinaryReader& in) {
    // The version is dropped but must still be read, to move the stream past it.
    return GuardRecord([&] { in.ReadInt32(); });
}

}  // namespace kavra

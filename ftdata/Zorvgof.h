#pragma once
// Base of the goodness-of-fit objects of all three model kinds: a table of the standard normal
// distribution and the two-sided probability of a difference.

#include <array>
#include <cstdint>

#include "core/BinaryStream.h"

namespace kavra {

class zorvGOF {
public:
    static constexpr std::int32_t kTableSigmas = 4;
    static constexpr std::int32_t kTablePointsPerSigma = 200;
    static constexpr std::int32_t kTableSize = 801;

    zorvGOF();
    virtual ~zorvGOF() = default;

    // Slot 0: compute all fits from the model and its data. Slot 1: the model's overall fit.
    virtual void Calculate() = 0;
    virtual double GetGOF() const = 0;

    // Two-sided probability that a normal deviate exceeds |measured − model| / sigma, cut off at
    // 4 sigma; a sigma below 1e-6 is taken as exact.
    double NormalProbability(double model, double measured, double sigma) const;
    double NormalProbabilityOfDifference(double difference, double sigma) const;

    // Base record: int32 version 1 (read and ignored).
    virtual std::int32_t SaveToStream(BinaryWriter& out) const;
    virtual std::int32_t LoadFromStream(BinaryReader& in);

    const std::array<double, kTableSize>& NormalTable() const { return NormalTableData(); }

protected:
    double ProbabilityOfDeviation(double d) const;
    static const std::array<double, kTableSize>& NormalTableData();
    std::int32_t recordVersion_ = 1;
};

}  // namespace kavra

#pragma once
// Goodness of fit of an AFT model: for every modelled kinetic population, the predicted
// track-length distribution against the measured lengths (Kolmogorov-Smirnov or Kuiper) and the
// predicted age against the pooled age. The lowest of them is the model's fit.

#include <cstdint>
#include <span>
#include <vector>

#include "aft/Zorvaftcalculator.h"
#include "aft/Zorvaftparams.h"
#include "ftdata/Zorvaftdata.h"
#include "ftdata/Zorvgof.h"

namespace kavra {

struct AFTGOFType {
    double lengthGOF = 0.0;
    double ageGOF = 0.0;
    bool operator==(const AFTGOFType&) const = default;
};

inline constexpr std::int32_t kLengthGOFKolmogorovSmirnov = 0;
inline constexpr std::int32_t kLengthGOFKuiper = 1;
inline constexpr const char* kLengthGOFMethodNames[] = {"Kolmogorov-Smirnov Test", "Kuiper's Statistic"};

inline bool IsLengthGOFMethod(std::int32_t m) {
    return m == kLengthGOFKolmogorovSmirnov || m == kLengthGOFKuiper;
}

// The walk of the sorted measured lengths along the model's cumulative distribution: the model
// value at each track, interpolated between the bins. A track at or beyond the last bin (20 µm)
// takes the model's last value, 1: every modelled track is shorter.
std::vector<double> ModelCdfAtTracks(std::span<const double> sortedLengths, std::span<const double> cdf,
                                     double binWidth);
// Probability of the Kolmogorov-Smirnov statistic of the sorted lengths against the model; 0
// without tracks.
double KolmogorovSmirnovProbability(std::span<const double> sortedLengths, std::span<const double> cdf,
                                    double binWidth);
// Probability of Kuiper's statistic; 1 without tracks or for a small statistic.
double KuiperProbability(std::span<const double> sortedLengths, std::span<const double> cdf, double binWidth);

class zorvAFTGOF : public zorvGOF {
public:
    static constexpr double kLambdaPerMa = 0.000155125;

    // The calculator, data and parameters must outlive the fit.
    zorvAFTGOF(const zorvAFTCalculator& calculator, const zorvAFTData& data, const zorvAFTParams& params);

    std::int32_t LengthGOFMethod() const { return lengthGOFMethod_; }
    void SetLengthGOFMethod(std::int32_t method) { lengthGOFMethod_ = method; }

    void Calculate() override;
    double GetGOF() const override { return overallGOF_; }
    // One entry per population slot; those of unmodelled populations are stale.
    const std::vector<AFTGOFType>& Gofs() const { return gofs_; }
    const AFTGOFType& Gof(std::int32_t i) const { return gofs_.at(static_cast<std::size_t>(i)); }

    // The length test of one population under the current method.
    double LengthGOF(std::int32_t population) const;
    double AgeGOF(std::int32_t population) const;

    // The base record, then int32 version 1 and int32 lengthGOFMethod.
    std::int32_t SaveToStream(BinaryWriter& out) const override;
    std::int32_t LoadFromStream(BinaryReader& in) override;

private:
    const zorvAFTCalculator& calculator_;
    const zorvAFTData& data_;
    const zorvAFTParams& params_;
    std::int32_t lengthGOFMethod_ = kLengthGOFKolmogorovSmirnov;
    std::vector<AFTGOFType> gofs_;
    double overallGOF_ = 0.0;
};

}  // namespace kavra

#pragma once
// The AFT forward model: resamples a t-T path into time steps, anneals the tracks of every step by
// the equivalent-time method, and predicts each modelled population's track-length distribution,
// fission-track age and length statistics.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "aft/Zorvaftannealingmodels.h"
#include "aft/Zorvaftparams.h"
#include "core/BinaryStream.h"
#include "core/TTPath.h"
#include "core/Zorvcalculator.h"

namespace kavra {

// Predictions for one kinetic population.
struct ftCalcSummaryType {
    // Density (per um) and cumulative distribution at the bin positions, normalised to end at 1.
    std::vector<double> lengthPdf;
    std::vector<double> lengthCdf;
    // Reduced length, on the population's own scale, of the tracks formed in the time step that
    // starts at each resampled point; the youngest point's entry stays 0.
    std::vector<double> reducedLengths;
    double meanLength = 0.0;
    double lengthSd = 0.0;
    double lengthSkewness = 0.0;
    double lengthKurtosis = 0.0;  // excess
    double meanLengthSe = 0.0;
    double ftAge = 0.0;           // Ma
    double oldestTrackAge = 0.0;  // Ma
    // First time step whose tracks count; older steps are totally annealed.
    std::int32_t firstInterval = 0;
};

// Adds scale * exp(-z^2 / 2), z = (mean - j * step) / sigma, to density[j] for j = first .. end: a
// normal density on evenly spaced bins, with three exponentials per call instead of one per bin.
void AddNormalDensity(std::span<double> density, std::int32_t first, double step, double mean, double sigma,
                      double scale);

class zorvAFTCalculator : public zorvCalculator {
public:
    static constexpr std::int32_t kBinCount = 81;
    static constexpr double kBinWidth = 0.25;
    // Lengths under 2.25 um are never observed.
    static constexpr std::int32_t kFirstCountedBin = 9;
    // The step limit every model shares; paths that may need more are refused before stepping.
    static constexpr std::size_t kMaxResampledPoints = kMaxPathSteps;

    // The parameters must outlive the calculator. Selects annealing model 0.
    explicit zorvAFTCalculator(zorvAFTParams& params);
    // Forget the last result (the model was not calculated on the current path).
    void ClearResults();

    // Selects the parameters' annealing model and copies its constants; an index outside the table
    // keeps the current model.
    void SetAnnealingModel(std::int32_t index);
    // The model whose constants the calculation uses.
    const zorvAFTAnnealingModel& AnnealingModel() const { return model_; }

    double LengthReductionStd() const { return lengthReductionStd_; }
    void SetLengthReductionStd(double value) { lengthReductionStd_ = value; }
    double LengthReductionStdCopy() const { return lengthReductionStdCopy_; }
    bool CfIrradiated() const { return cfIrradiated_; }
    void SetCfIrradiated(bool flag) { cfIrradiated_ = flag; }
    double TimeStepFactor() const { return timeStepFactor_; }

    // Predicts every modelled population on the path; always 1. A path that cannot be calculated
    // (fewer than two points) clears the modelled populations' results. After the first call, a
    // path of the same size is calculated without allocating.
    std::int32_t Calculate(const TTPath& path);

    // population must be below the parameters' population count.
    const ftCalcSummaryType& Summary(std::int32_t population) const {
        return summaries_.at(static_cast<std::size_t>(population));
    }
    std::span<const double> Bins() const { return bins_; }
    double BinWidth() const { return kBinWidth; }
    std::int32_t BinCount() const { return kBinCount; }
    std::int32_t FirstCountedBin() const { return kFirstCountedBin; }
    // Time in seconds before present and temperature in kelvin, oldest point first.
    const TTPath& ResampledPath() const { return resampledPath_; }

    zorvAFTParams& Params() { return params_; }
    const zorvAFTParams& Params() const { return params_; }

    // Record: int32 version 1, float64 length reduction in standard, float64 its copy, uint8 Cf
    // irradiation. Reading re-selects the parameters' current annealing model.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

private:
    void CopyModelConstants();
    void SizeSummaries();
    // False when the path needs more time steps than any real history.
    bool Resample(const TTPath& path);
    void Anneal();
    void LengthDistribution(std::int32_t u);
    void Ages(std::int32_t u);
    void Statistics(std::int32_t u);

    zorvAFTParams& params_;
    double lengthReductionStd_ = 0.893;
    double lengthReductionStdCopy_ = 0.893;
    bool cfIrradiated_ = true;
    double timeStepFactor_ = 1.0;
    zorvAFTAnnealingModel model_;
    std::int32_t modelIndex_ = -1;
    TTPath resampledPath_;
    std::array<double, kBinCount> bins_{};
    std::vector<ftCalcSummaryType> summaries_;
    // Reduced lengths on the most-resistant scale, reused between calculations.
    std::vector<double> rmr_;
};

}  // namespace kavra

#pragma once
// The log-likelihood of a path: how probable the measured data are under the models' predictions.
// Track lengths under the model's length density with a small share of outliers, grain counts
// under the binomial (external detector) or Poisson (LA-ICPMS) law of the model age, and He ages
// and %Ro under Gaussians. The Bayesian search weighs paths by it.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/Zorvthermalmodel.h"
#include "ftdata/Zorvftdata.h"

namespace kavra {

class zorvAFTThermalModel;
class zorvHeThermalModel;
class zorvRoThermalModel;

// Share of the measured lengths allowed to be outliers, spread evenly over the modelled range:
// one odd track cannot make a path impossible.
inline constexpr double kLengthOutlierShare = 0.001;
// The modelled lengths run from 0 to this (µm); the density is 0 beyond it.
inline constexpr double kModelledLengthRange = 20.0;

// The model's length density at `length`, interpolated linearly between the bins (pdf[j] at
// j·binWidth); 0 outside the bins.
double LengthDensityAt(double length, std::span<const double> pdf, double binWidth);
// Σ ln((1 − ε)·f(l) + ε/20) over the lengths.
double LengthLogLikelihood(std::span<const double> lengths, std::span<const double> pdf, double binWidth);

// ln P(ns | n = ns + ni) for a binomial with θ = r/(1 + r), r the expected Ns/Ni; the binomial
// coefficient included. −∞ when r = 0 and ns > 0.
double BinomialLogProbability(std::int32_t ns, std::int32_t ni, double ratio);
// ln P(ns) for a Poisson count of mean `mean`, −ln ns! included.
double PoissonLogProbability(std::int32_t ns, double mean);
// −½((m − o)/σ)² − ln(σ√(2π)), σ² = error² + (φ·o)²; σ is kept above kSmallestSigma so that an
// exact datum stays finite.
double GaussianLogLikelihood(double model, double observed, double error, double modelError);
// The largest value GaussianLogLikelihood can take for this datum (model = observed).
double GaussianLogLikelihoodBound(double observed, double error, double modelError);
inline constexpr double kSmallestSigma = 1e-6;

// The ratio term x of the data's zeta mode that gives the age `ageMa` (the age function inverted).
double RatioTermForAge(const zorvFTData& data, double ageMa);
// ln P of one grain's counts when the model age is `modelAgeMa`: binomial on ns given ns + ni
// (Traditional, Phi) or Poisson on ns (LA-ICPMS). A grain that cannot be dated contributes 0.
double GrainLogProbability(const zorvFTData& data, const ageType& grain, double modelAgeMa);

struct PopulationLogLikelihood {
    std::int32_t index = 0;
    double length = 0.0;
    double age = 0.0;
};

struct ModelLogLikelihood {
    double total = 0.0;
    // AFT only: one entry per modelled population.
    std::vector<PopulationLogLikelihood> populations;
};

// The terms of one model on its last calculation. A model without measured data gives 0;
// `modelError` is φ, the relative model error of the Gaussian terms.
ModelLogLikelihood AftLogLikelihood(const zorvAFTThermalModel& model);
double HeLogLikelihood(const zorvHeThermalModel& model, double modelError);
double RoLogLikelihood(const zorvRoThermalModel& model, double modelError);
ModelLogLikelihood LogLikelihoodOf(const zorvThermalModel& model, double modelError);
// No path can give the model more than this: the Gaussians' maxima; +∞ for a model without a
// closed bound (AFT).
double LogLikelihoodUpperBound(const zorvThermalModel& model, double modelError);

// The sum over the non-passive models of their last calculation; a model that gave no result
// (hasResult[i] == 0) contributes nothing.
double PathLogLikelihood(std::span<const std::unique_ptr<zorvThermalModel>> models,
                         std::span<const std::uint8_t> hasResult, double modelError);

}  // namespace kavra

#pragma once
// The fixed table of empirical annealing models, their equations, and the conversions from reduced
// length to observed track density and length spread.

#include <array>
#include <cstdint>
#include <string>

#include "core/BinaryStream.h"
#include "core/TTPath.h"

namespace kavra {

inline constexpr double kKelvinOffset = 273.15;

// One fanning model of track-length annealing, r = l / l0 after time t (s) at temperature T (K).
struct zorvAFTAnnealingModel {
    std::string name;
    // Per-population kinetics (rmr0, kappa) apply to the reduced length of the most resistant apatite.
    bool populationSupport = false;
    // Calibrated on c-axis projected lengths: projected lengths can be modelled, density uses rho_c.
    bool caxisCapable = false;
    // Distinguishes Cf-irradiated length measurements.
    bool cfCapable = false;
    // 0 fanning Arrhenius (theta = 1/T), 1 fanning curvilinear (theta = ln(1/T)).
    std::int32_t equationKind = 0;
    // Path resampling: threshold temperature = tempCoefficient * rate^tempExponent - tempOffset (K);
    // above it steps of fineTempStep (K), everywhere at most maxTempStep (K).
    double tempOffset = 0.0;
    double fineTempStep = 0.0;
    double maxTempStep = 0.0;
    double tempCoefficient = 0.0;
    double tempExponent = 0.0;
    double c0 = 0.0;
    double c1 = 0.0;
    double c2 = 0.0;
    double c3 = 0.0;
    double alpha = 0.0;
    double beta = 0.0;
    double spare = 0.0;

    // Temperature term of the equation at T (K).
    double Theta(double kelvin) const;
    // Temperature term of a time step between two points, at their mean temperature.
    double ThetaOfStep(double kelvinA, double kelvinB) const;
    // Reduced length after t seconds at temperature term theta; 0 once the tracks are gone.
    double ReducedLength(double seconds, double theta) const;
    // Time (s) that anneals fresh tracks to r at temperature term theta; meaningful for r < 0.999.
    double EquivalentTime(double r, double theta) const;
};

// Reduced length of a population from that of the most resistant apatite: tracks vanish once the
// most resistant ones are down to rmr0.
double PopulationReducedLength(double rmr, double rmr0, double kappa);
// A population's smallest observable reduced length on the most-resistant scale.
double MostResistantCut(double rCut, double rmr0, double kappa);

// Reduced track density from c-axis projected reduced length.
double RhoCaxis(double r);
// Reduced track density from unprojected reduced length.
double RhoMean(double r);
// Standard deviation of reduced lengths about a mean r: c-axis projected and unprojected.
double SigmaCaxis(double r);
double SigmaMean(double r);
// Unprojected reduced mean length from c-axis projected reduced length.
double MeanFromCaxis(double rc, bool cfIrradiated);

// The three models, selected by index. A document stores only the selection.
class zorvAFTAnnealingModels {
public:
    static constexpr std::int32_t kModelCount = 3;

    zorvAFTAnnealingModels();

    std::int32_t Count() const { return kModelCount; }
    // index must be 0 .. Count() - 1.
    const zorvAFTAnnealingModel& Model(std::int32_t index) const;
    std::int32_t Current() const { return current_; }
    const zorvAFTAnnealingModel& CurrentModel() const { return models_[static_cast<std::size_t>(current_)]; }
    // An index outside the table leaves the selection as it was; returns whether it was taken.
    bool SetCurrent(std::int32_t index);

    // Record: int32 version 1, int32 current. A stored index outside the table is refused as a
    // read error, so a damaged file never selects a model that does not exist.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

private:
    std::array<zorvAFTAnnealingModel, kModelCount> models_;
    std::int32_t current_ = 0;
};

}  // namespace kavra

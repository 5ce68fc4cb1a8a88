#pragma once
// Settings of one AFT model shared by its calculator, data, fit and windows: the kinetic parameter,
// the kinetic populations with their annealing constants and initial lengths, and the owned tables
// of kinetics, annealing models and c-axis projections.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "aft/Zorvaftannealingmodels.h"
#include "aft/Zorvaftkinetics.h"
#include "aft/Zorvaftprojection.h"
#include "core/BinaryStream.h"

namespace kavra {

struct AFTPopulation {
    double kpar = 0.0;
    double rmr0 = 0.0;
    double kappa = 0.0;
    // Initial track length (um): mean, or c-axis projected when projected lengths are modelled.
    double l0 = 0.0;
    // Smallest observable reduced length, on the population's own scale and on the
    // most-resistant scale.
    double rCut = 0.0;
    double rmrCut = 0.0;
    bool defined = false;
    friend bool operator==(const AFTPopulation&, const AFTPopulation&) = default;
};

class zorvAFTParams {
public:
    static constexpr std::int32_t kDefaultPopulationCount = 6;
    static constexpr std::int32_t kL0Constant = 0;
    static constexpr std::int32_t kL0FromKpar = 1;

    zorvAFTParams();

    std::int32_t KparKind() const { return kparKind_; }
    std::int32_t PopulationCount() const { return populationCount_; }
    std::int32_t KparRepresentative() const { return kparRepresentative_; }
    void SetKparRepresentative(std::int32_t v) { kparRepresentative_ = v; }
    double AgeKparWeight() const { return ageKparWeight_; }
    void SetAgeKparWeight(double v) { ageKparWeight_ = v; }
    double MinObservableR() const { return minObservableR_; }
    void SetMinObservableR(double v) { minObservableR_ = v; }
    double MinObservableRc() const { return minObservableRc_; }
    void SetMinObservableRc(double v) { minObservableRc_ = v; }
    std::int32_t L0Source() const { return l0Source_; }
    // The constant initial length as entered (unprojected mean).
    double StoredConstantL0() const { return constantL0_; }
    bool CaxisProjection() const { return caxisProjection_; }

    void SetKineticKind(std::int32_t kind);
    void SetL0Source(std::int32_t source);
    void SetConstantL0(double value);
    // The constant initial length on the scale being modelled: projected when projected lengths
    // are modelled.
    double ConstantL0() const;
    // Stores the flag only; the caller follows it with RecomputeL0s.
    void SetCaxisProjection(bool flag) { caxisProjection_ = flag; }
    void RecomputeL0s();

    // Population operations ignore an index outside the slots.
    void SetPopulationKpar(std::int32_t i, double x);
    void SetPopulationKpars(std::span<const double> values);
    void SetPopulationL0(std::int32_t i, double value);
    void SetPopulationModelled(std::int32_t i, bool flag);
    void SetPopulationCount(std::int32_t n);
    void ResetPopulations();

    const std::vector<AFTPopulation>& Populations() const { return populations_; }
    // i must be below PopulationCount().
    const AFTPopulation& Population(std::int32_t i) const { return populations_.at(static_cast<std::size_t>(i)); }
    bool IsModelled(std::int32_t i) const;
    const std::vector<std::int32_t>& Modelled() const { return modelled_; }
    // Indices of the modelled populations, ascending.
    const std::vector<std::int32_t>& ModelledIndices() const { return modelledIndices_; }

    // "-" for a population without a Kpar.
    std::string KparText(std::int32_t i) const;
    std::string L0Text(std::int32_t i) const;

    zorvAFTKinetics& Kinetics() { return kinetics_; }
    const zorvAFTKinetics& Kinetics() const { return kinetics_; }
    zorvAFTAnnealingModels& AnnealingModels() { return annealingModels_; }
    const zorvAFTAnnealingModels& AnnealingModels() const { return annealingModels_; }
    zorvAFTProjection& Projection() { return projection_; }
    const zorvAFTProjection& Projection() const { return projection_; }

    // The 17-field record, ending with the kinetics, annealing-model and projection records.
    // A record holding another number of populations than this object has slots is read whole:
    // extra populations are skipped and missing ones left empty. The modelled list is rebuilt from
    // the modelled flags, so it can never name a population that does not exist.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

private:
    void RebuildModelledIndices();
    bool ValidIndex(std::int32_t i) const { return i >= 0 && i < populationCount_; }

    std::int32_t kparKind_ = zorvAFTKinetics::kNoKind;
    std::int32_t populationCount_ = kDefaultPopulationCount;
    std::int32_t kparRepresentative_ = 0;
    double ageKparWeight_ = 2.0;
    double minObservableR_ = 0.4095;
    double minObservableRc_ = 0.55;
    std::int32_t l0Source_ = kL0FromKpar;
    double constantL0_ = 16.3;
    bool caxisProjection_ = false;
    std::vector<AFTPopulation> populations_;
    std::vector<std::int32_t> modelled_;
    std::vector<std::int32_t> modelledIndices_;
    zorvAFTKinetics kinetics_;
    zorvAFTAnnealingModels annealingModels_;
    zorvAFTProjection projection_;
};

}  // namespace kavra

#pragma once
// The (U-Th)/He age of a spherical grain for a t-T path: the grain is cut into concentric shells
// with their U and Th content and alpha retention; helium produced by decay diffuses out along
// the path (Crank–Nicolson), and what is left at the present gives the ages.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/BinaryStream.h"
#include "core/TTPath.h"
#include "core/Zorvcalculator.h"
#include "he/Zorvheparams.h"
#include "he/Zorvhesteps.h"

namespace kavra {

inline constexpr std::array<const char*, 3> kHePrecisionItems{"Good", "Better", "Best"};

class zorvHeCalculator : public zorvCalculator {
public:
    // Paths that would need more steps than this are refused rather than stepped.
    static constexpr std::size_t kMaxSteps = kMaxPathSteps;

    explicit zorvHeCalculator(zorvHeParams& params);

    // 0 "Good", 1 "Better", 2 "Best"; other values are stored and change nothing else. Re-runs
    // the set-up.
    void SetPrecision(std::int32_t level);
    std::int32_t Precision() const { return precision_; }
    void SetGeometry(std::int32_t geometry);
    std::int32_t Geometry() const { return geometry_; }
    // Record the retention onset age during the next calculations (some model is passive).
    void SetTrackOnset(bool flag) { trackOnset_ = flag; }
    bool TrackOnset() const { return trackOnset_; }
    // Off, the onset is followed with the full helium integral at every step; the same ages.
    void SetOnsetFromWeights(bool flag) { onsetFromWeights_ = flag; }
    // While suspended, set-up and calculation do nothing.
    void SetSuspended(bool flag) { suspended_ = flag; }
    bool Suspended() const { return suspended_; }

    // Radius > 0 (and finite) and 1 < E < 1000 kcal/mol.
    bool CheckValid();
    bool Valid() const { return valid_; }
    // Forget the last result (the model was not calculated on the current path).
    void ClearResults();
    // Grid, composition, alpha factors, parent totals, diffusion constants.
    void Setup();
    void UpdateRetentionFactors();

    // 0 without calculating when suspended or invalid; otherwise 1 (a path of fewer than two
    // points leaves the results as they were).
    std::int32_t CalculateOnPath(const TTPath& path);
    bool PreparePath(const TTPath& path);
    void Solve();
    // Helium now in the grain, on the scale of the parent totals; also fills the profile.
    double IntegrateHelium();
    // The integral of helium per shell (one value per node), as IntegrateHelium takes it.
    double IntegrateShells(std::span<const double> shellHe) const;
    // The measured uncorrected age (Ma) as a corrected age; remembered for the onset threshold.
    float CorrectMeasuredAge(float measuredAge);

    float AgeUncorrected() const { return ageUncorrected_; }
    float AgeCorrected() const { return ageCorrected_; }
    float OnsetAge() const { return onsetAge_; }
    float MeasuredCorrectedAge() const { return measuredCorrectedAge_; }
    double OnsetThreshold() const { return onsetThreshold_; }
    float FtAll() const { return ftAll_; }
    float FtU238() const { return ftU238_; }
    float FtU235() const { return ftU235_; }
    float FtTh232() const { return ftTh232_; }
    const std::vector<float>& Profile() const { return profile_; }
    const std::vector<float>& ProfileRadius() const { return profileRadius_; }

    // Set-up results.
    std::int32_t GridExponent() const { return gridExponent_; }
    double MaxTempStep() const { return maxTempStep_; }
    std::int32_t NodeCount() const { return nodeCount_; }
    double Dr() const { return dr_; }
    double ActivationEnergy() const { return activationEnergy_; }
    double D0() const { return d0_; }
    double ParentU238() const { return parentU238_; }
    double ParentU235() const { return parentU235_; }
    double ParentTh232() const { return parentTh232_; }
    std::int32_t RedistributionSamples() const { return redistributionSamples_; }
    std::span<const double> AlphaU238() const { return alphaU238_; }
    std::span<const double> AlphaU235() const { return alphaU235_; }
    std::span<const double> AlphaTh232() const { return alphaTh232_; }
    std::span<const double> CU238() const { return cU238_; }
    std::span<const double> CU235() const { return cU235_; }
    std::span<const double> CTh232() const { return cTh232_; }
    const std::vector<HeStep>& Steps() const { return steps_; }

    // Radiation-damage kinetics (the model's damageModel 1 or 2). Set-up: the bulk eU (ppm,
    // U + 0.235 Th) and the bulk parents in atoms per gram. After a calculation: the damage at the
    // present day (RDAAM effective track density, tracks/cm²; ZRDAAM annealed dose, alpha/g) and
    // the diffusivity it gives at 20 °C (cm²/s); 0 under a fixed calibration or without a result.
    std::int32_t DamageModel() const { return params_.Damage().damageModel; }
    // Why the damage settings cannot be calculated, or empty.
    std::string DamageProblem() const;
    double EU() const { return eU_; }
    double BulkU238Atoms() const { return bulkAtoms_[0]; }
    double BulkU235Atoms() const { return bulkAtoms_[1]; }
    double BulkTh232Atoms() const { return bulkAtoms_[2]; }
    double PresentDamage() const { return presentDamage_; }
    double Diffusivity20C() const { return diffusivity20C_; }
    // Diffusivity (cm²/s) of each interval of the last calculation, between Steps()[i] and [i + 1],
    // whatever the kinetics; empty without a result.
    const std::vector<double>& DiffusivityHistory() const { return diffusivity_; }
    // The grain radius the diffusivities are scaled by for D/a², cm.
    double GrainRadiusCm() const { return params_.Radius() * 1e-4; }

    // int32 version 1, int32 precision; reading applies the precision.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

private:
    bool ParamsValid() const;
    void SetComposition();
    void SetAlphaFactors();
    void SetDamageComposition();
    // The mineral whose stopping distances the grain uses: apatite under RDAAM, zircon under
    // ZRDAAM, else the current one.
    const zorvHeMineral& GrainMineral() const;
    // The diffusivity of every interval (and its β); false when the damage cannot be followed.
    bool Diffusivities();
    double AlphaEjection(double r, double stop) const;
    double AlphaRedistribution(std::span<const double> c, std::int32_t i, double r, double stop, double h) const;
    // Σ w·u over the nodes with the onset weights, and Σ |w·u|: how far that sum can be trusted.
    struct WeightedHelium {
        double sum = 0.0;
        double magnitude = 0.0;
    };
    // With kWeigh, also the weighted helium of the new level, summed as the nodes are solved.
    template <bool kWeigh>
    WeightedHelium StepCrankNicolson(double beta, const double* pivots, double made238, double made235, double made232);
    WeightedHelium WeighHelium() const;
    // The reciprocal pivots for the step with this β, made together with those of the next steps.
    const double* PivotsFor(std::size_t step);
    void PrepareOnsetWeights();
    bool HeliumAboveThreshold(const WeightedHelium& held);
    void Ages(double helium);
    // Bisection in years: the t at which Σ weight_k·e^(λ_k t) reaches target.
    double SolveAge(double target, double w238, double w235, double w232, double upper) const;

    float ageTolerance_ = 100.0f;
    bool suspended_ = false;
    zorvHeParams& params_;
    std::vector<double> alphaU238_, alphaU235_, alphaTh232_;
    // Solver work: right-hand side, the unknown u = r·C, helium per shell.
    std::vector<double> rhs_, u_, shellHe_;
    // β of each step along the path (infinite where nothing diffuses), and the reciprocal pivots
    // of the Crank–Nicolson matrix for a few β at a time: kPivotLanes rows of nodeCount_.
    static constexpr std::size_t kPivotLanes = 8;
    std::vector<double> betas_;
    std::vector<double> pivots_;
    std::array<double, kPivotLanes> pivotBeta_{};
    std::vector<double> cU238_, cU235_, cTh232_;
    // Per-node terms that stay fixed along a path: radius, helium made per unit decay of each
    // chain (alphas × alpha factor × concentration × r) and the shell surface.
    std::vector<double> radius_, makeU238_, makeU235_, makeTh232_, shellArea_;
    // Weight of u at each node in the helium integral, for the retention onset; rebuilt after a
    // set-up.
    std::vector<double> onsetWeight_;
    bool onsetWeightsReady_ = false;
    bool onsetFromWeights_ = true;
    std::int32_t precision_ = 2;
    std::int32_t gridExponent_ = 9;
    double maxTempStep_ = 2.0;
    double dr_ = 0.0;
    std::int32_t nodeCount_ = 0;
    std::int32_t halfSpan_ = 0;
    std::int32_t span_ = 0;
    std::int32_t setupExponent_ = 0;  // the grid exponent the arrays were built for
    double activationEnergy_ = 0.0;
    double d0_ = 0.0;
    bool trackOnset_ = false;
    std::int32_t geometry_ = 0;
    double parentU238_ = 0.0, parentU235_ = 0.0, parentTh232_ = 0.0;
    double eU_ = 0.0;
    std::array<double, 3> bulkAtoms_{};
    double presentDamage_ = 0.0;
    double diffusivity20C_ = 0.0;
    std::vector<double> diffusivity_;
    std::int32_t redistributionSamples_ = 0;
    std::vector<HeStep> steps_;
    std::vector<float> profile_;
    std::vector<float> profileRadius_;
    float ageUncorrected_ = 0.0f;
    float ageCorrected_ = 0.0f;
    float measuredCorrectedAge_ = 0.0f;
    float onsetAge_ = 0.0f;
    double onsetThreshold_ = 0.0;
    float ftAll_ = 1.0f, ftU238_ = 1.0f, ftU235_ = 1.0f, ftTh232_ = 1.0f;
    bool valid_ = false;
};

}  // namespace kavra

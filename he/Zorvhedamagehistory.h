#pragma once
// Radiation damage along a prepared path: every time step adds a cohort of damage, and every
// cohort anneals step by step (equivalent-time method, fanning-curvilinear law) at the
// temperature the diffusion step uses. What depends on the path alone (the annealed share of
// each parent's decays at every step) is worked out once per path and shared between the He
// models that ask for it; each model then weighs it with its own U and Th in O(steps).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "he/Zorvhedamage.h"
#include "he/Zorvhesteps.h"

namespace kavra {

// Avogadro's number and molar masses, g/mol, for ppm -> atoms per gram.
inline constexpr double kAvogadro = 6.02214076e23;
inline constexpr double kMolarMassU = 238.02891;
inline constexpr double kMolarMassTh = 232.0377;
// eU = U + 0.235 Th (Flowers et al. 2009).
inline constexpr double kEUThoriumWeight = 0.235;
// Apatite's reduced length -> reduced density (r' >= kRdaamDensityKnee: linear, else quadratic),
// after Ketcham's length-density relation as RDAAM uses it.
inline constexpr double kRdaamDensityKnee = 0.765;
inline constexpr double kRdaamLinearSlope = 1.6;
inline constexpr double kRdaamLinearOffset = 0.6;
inline constexpr double kRdaamQuadA = 9.205;
inline constexpr double kRdaamQuadB = 9.157;
inline constexpr double kRdaamQuadC = 2.269;
// The temperature at which the console reports a present-day diffusivity, K.
inline constexpr double kDiffusivityReportKelvin = 293.15;
// Damage is annealed cohort by cohort, O(steps²): a path that needs more steps than this has no
// result under a damage model (a few seconds of work at most).
inline constexpr std::size_t kMaxDamageSteps = 40'000;

// How a damage model anneals and counts its cohorts: the fanning-curvilinear constants and the
// reduced length -> density rule. Two rules are equal when they anneal identically.
struct DamageAnnealingRule {
    std::int32_t model = kDamageRdaam;
    double C0 = 0.0, C1 = 0.0, C2 = 0.0, C3 = 0.0, alpha = 1.0;
    // RDAAM: rmr0, kappa, lengthCut; ZRDAAM: rmin, densityCut.
    double rmr0 = 0.0, kappa = 1.0, lengthCut = 0.0;
    double rmin = 0.0, densityCut = 0.0;
    friend bool operator==(const DamageAnnealingRule&, const DamageAnnealingRule&) = default;

    static DamageAnnealingRule From(const HeDamageSettings& settings);
    // Reduced length after time t (s) at temperature T (K), and the reduced density it counts.
    double ReducedLength(double t, double kelvin) const;
    // The same from f = (ln t − C2) / (ln(1/T) − C3), the temperature-free annealing state.
    double ReducedLength(double f) const;
    double Density(double r) const;
    // Apatite's density of a reduced length r' at or above lengthCut.
    double DensityOfReducedLength(double rr) const;
};

// Present-day reduced density of each cohort born in the given steps (durations in s,
// temperatures in K, oldest first), each annealed through its own and all later steps.
std::vector<double> PresentDensities(std::span<const double> durations, std::span<const double> kelvins,
                                     const DamageAnnealingRule& rule);

// For each interval i of the prepared path (between steps i and i + 1): Σ_(j ≤ i) ρ_ij ΔE_kj, the
// annealed decays of parent k = 238U, 235U, 232Th (e^(λt) differences per atom).
struct AnnealedDecays {
    std::vector<double> u238, u235, th232;
};

// Shared between the models of one thread: the last few paths and rules are remembered, so that
// the He models of a document calculated on one path anneal it once, and a path that shares its
// older steps with a remembered one (a point dragged, a node of a search moved) is annealed only
// from where they part. The same bits as CalculateAnnealedDecays. Empty when the path has too
// many steps.
std::shared_ptr<const AnnealedDecays> AnnealedDecaysOnPath(const std::vector<HeStep>& steps,
                                                           const DamageAnnealingRule& rule);
// The same, always calculated afresh (for checking the shared one).
AnnealedDecays CalculateAnnealedDecays(const std::vector<HeStep>& steps, const DamageAnnealingRule& rule);

// Bulk composition as the damage sees it, atoms per gram.
struct DamageComposition {
    double n238 = 0.0, n235 = 0.0, n232 = 0.0;
};

// The damage in effect during interval i: RDAAM effective track density (tracks/cm²), ZRDAAM
// annealed dose (alpha/g).
double DamageAt(const HeDamageSettings& s, const DamageComposition& c, const AnnealedDecays& decays, std::size_t i);
// Diffusivity (cm²/s) at temperature T (K) for that damage; infinite only through overridden
// constants.
double DamageDiffusivity(const HeDamageSettings& s, double damage, double kelvin);

}  // namespace kavra

/*
 * Turns time and temperature into a reduced track length, and that length into track density,
 * length spread and per-population values. For a time step, ThetaOfStep supplies the temperature
 * term and ReducedLength the shortening; EquivalentTime inverts that equation with the same
 * constants, so earlier annealing can be carried into a step at another temperature. The table
 * class holds the constants and the selected index, which is all that its stream record keeps
 * besides a version.
 */
#include "aft/Zorvaftannealingmodels.h"

#include <cmath>

namespace kavra {

double zorvAFTAnnealingModel::Theta(double kelvin) const {
    return equationKind == 1 ? std::log(1.0 / kelvin) : 1.0 / kelvin;
}

// The temperatures are averaged before inverting, not after: 400 K and 300 K give 2/700, that is
// 1/350.
double zorvAFTAnnealingModel::ThetaOfStep(double kelvinA, double kelvinB) const {
    const double inverseMean = 2.0 / (kelvinA + kelvinB);
    return equationKind == 1 ? std::log(inverseMean) : inverseMean;
}

double zorvAFTAnnealingModel::ReducedLength(double seconds, double theta) const {
    const double x = (std::log(seconds) - c2) / (theta - c3);
    const double u = 1.0 + alpha * (c0 + c1 * x);
    const double s = std::pow(u, 1.0 / alpha);
    // Model 0 has negative alpha and beta, so y stays above 1; extreme annealing instead drives u
    // below zero, the power becomes NaN, the test below fails and the result is 0.
    const double y = 1.0 - beta * s;
    // Below zero the tracks are totally annealed.
    return y >= 0.0 ? std::pow(y, 1.0 / beta) : 0.0;
}

double zorvAFTAnnealingModel::EquivalentTime(double r, double theta) const {
    const double g = (std::pow((1.0 - std::pow(r, beta)) / beta, alpha) - 1.0) / alpha;
    const double x = (g - c0) / c1;
    return std::exp(x * (theta - c3) + c2);
}

double PopulationReducedLength(double rmr, double rmr0, double kappa) {
    // The negated test also catches NaN and keeps the base of the power positive.
    if (!(rmr > rmr0)) return 0.0;
    return std::pow((rmr - rmr0) / (1.0 - rmr0), kappa);
}

// Inverse of PopulationReducedLength: with rmr0 = 0 and kappa = 1 it returns rCut itself.
double MostResistantCut(double rCut, double rmr0, double kappa) {
    return rmr0 + std::pow(rCut, 1.0 / kappa) * (1.0 - rmr0);
}

double RhoCaxis(double r) {
    if (r > 0.757) return 1.6 * r - 0.599;
    if (r >= 0.55) return 9.205 * r * r - 9.157 * r + 2.269;
    return 0.0;
}

double RhoMean(double r) {
    // The divisors are the calibration's own, not the differences of the breakpoints.
    if (r >= 0.66642) return 1.057398 * r - 0.057398;
    if (r >= 0.64402) return 0.54105 + (r - 0.64402) * 0.10622 / 0.02239;
    if (r >= 0.40356) return 0.12628 + (r - 0.40356) * 0.414768 / 0.240467;
    return 0.31292 * r;
}

// Neither this quadratic nor SigmaMean has a real root, so the spread stays positive and can be
// divided by; at r = 1 they give 0.0491 and 0.0704.
double SigmaCaxis(double r) {
    return 0.1081 - 0.1642 * r + 0.1052 * r * r;
}

double SigmaMean(double r) {
    return 0.4572 - 0.8815 * r + 0.4947 * r * r;
}

double MeanFromCaxis(double rc, bool cfIrradiated) {
    if (cfIrradiated) return 1.396 * rc - 0.4017;
    return -1.499 * rc * rc + 4.15 * rc - 1.656;
}

namespace {

// Both arrays are positional, so a swapped pair still compiles: c0 to c3, alpha, beta, then
// offset, fine step, maximum step, coefficient, exponent.
zorvAFTAnnealingModel MakeModel(std::string name, bool population, bool caxis, bool cf, std::int32_t kind,
                                std::array<double, 6> c, std::array<double, 5> resampling) {
    zorvAFTAnnealingModel m;
    m.name = std::move(name);
    m.populationSupport = population;
    m.caxisCapable = caxis;
    m.cfCapable = cf;
    m.equationKind = kind;
    m.c0 = c[0];
    m.c1 = c[1];
    m.c2 = c[2];
    m.c3 = c[3];
    m.alpha = c[4];
    m.beta = c[5];
    m.tempOffset = resampling[0];
    m.fineTempStep = resampling[1];
    m.maxTempStep = resampling[2];
    m.tempCoefficient = resampling[3];
    m.tempExponent = resampling[4];
    return m;
}

}  // namespace

// Saved documents refer to a model by its position here, so reordering the entries would change
// what they select.
zorvAFTAnnealingModels::zorvAFTAnnealingModels()
    : models_{MakeModel("Orsbeck et al., 1999", true, true, true, 1,
                        {-19.844, 0.38951, -51.253, -7.6423, -0.12327, -11.988}, {10.0, 3.5, 8.0, 3.7767, 0.019837}),
              MakeModel("Laslett et al., 1987 (Durango)", false, false, false, 0,
                        {-4.87, 0.000168, -28.12, 0.0, 0.35, 2.7}, {6.0, 1.0, 5.0, 435.34, 0.013793}),
              MakeModel("Crowley et al., 1991 (F-apatite)", false, false, false, 0,
                        {-1.508, 2.076e-05, -10.3227, 0.0009967, 0.76, 4.3}, {6.0, 1.0, 5.0, 435.34, 0.013793})} {}

const zorvAFTAnnealingModel& zorvAFTAnnealingModels::Model(std::int32_t index) const {
    return models_.at(static_cast<std::size_t>(index));
}

bool zorvAFTAnnealingModels::SetCurrent(std::int32_t index) {
    // CurrentModel indexes without a check and relies on this test.
    if (index < 0 || index >= kModelCount) return false;
    current_ = index;
    return true;
}

std::int32_t zorvAFTAnnealingModels::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(1);
        out.WriteInt32(current_);
    });
}

std::int32_t zorvAFTAnnealingModels::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] {
        in.ReadInt32();
        const std::int32_t index = in.ReadInt32();
        if (!SetCurrent(index)) throw StreamError("Annealing model index out of range");
    });
}

}  // namespace kavra

/*
 * Scores measured data against each model's last calculation and adds the terms up for a path.
 * PathLogLikelihood picks the models that count, LogLikelihoodOf dispatches on the model's kind,
 * and the per-kind functions pass measured and calculated values to the plain binomial, Poisson,
 * Gaussian and length-density formulas. Nothing here calculates a model or keeps state, so the
 * calculation has to come first. Two results have a fixed meaning throughout: 0 leaves the sum
 * unchanged where a datum cannot be used, and minus infinity marks data the prediction rules out.
 */
#include "document/Likelihood.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "ftdata/Zorvaftthermalmodel.h"
#include "he/Zorvhethermalmodel.h"
#include "ro/Zorvrothermalmodel.h"

namespace kavra {

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

// The errors add in quadrature, the model error being relative to the observed value: observed
// 100, error 3 and modelError 0.04 give sqrt(9 + 16) = 5. The Gaussian term and its bound share
// this sigma, so they stay comparable.
double Sigma(double observed, double error, double modelError) {
    const double s = std::sqrt(error * error + (modelError * observed) * (modelError * observed));
    return std::isfinite(s) && s > kSmallestSigma ? s : kSmallestSigma;
}

}  // namespace

double LengthDensityAt(double l, std::span<const double> pdf, double h) {
    // The negated comparisons are also true for NaN, so a NaN length or bin width gives 0 before
    // the integer cast below.
    if (pdf.empty() || !(h > 0.0) || !(l >= 0.0) || l > kModelledLengthRange) return 0.0;
    const double u = l / h;
    const std::size_t last = pdf.size() - 1;
    const auto j = static_cast<std::size_t>(u);
    // The last bin has no right neighbour to interpolate towards and counts only when hit exactly:
    // with 3 bins of width 0.5, l = 1.0 gives pdf[2] and l = 1.1 gives 0.
    if (j >= last) return j == last && u == static_cast<double>(last) ? pdf[last] : 0.0;
    const double f = u - static_cast<double>(j);
    return pdf[j] + f * (pdf[j + 1] - pdf[j]);
}

double LengthLogLikelihood(std::span<const double> lengths, std::span<const double> pdf, double h) {
    double sum = 0.0;
    for (const double l : lengths) {
        const double f = std::max(LengthDensityAt(l, pdf, h), 0.0);
        // The outlier term alone is 0.001 / 20 = 5e-5, so a length with zero density adds about
        // -9.9.
        sum += std::log((1.0 - kLengthOutlierShare) * f + kLengthOutlierShare / kModelledLengthRange);
    }
    return sum;
}

double BinomialLogProbability(std::int32_t ns, std::int32_t ni, double r) {
    if (ns < 0 || ni < 0 || !(r >= 0.0)) return 0.0;
    const double s = ns, i = ni;
    double lp = std::lgamma(s + i + 1.0) - std::lgamma(s + 1.0) - std::lgamma(i + 1.0);
    // An infinite ratio means θ = 1, where only ni = 0 is possible; the general formula would
    // subtract infinity from infinity.
    if (std::isinf(r)) return ni == 0 ? lp : kMinusInfinity;
    // ln θ = ln r − ln(1 + r), ln(1 − θ) = −ln(1 + r).
    if (r == 0.0) return ns == 0 ? lp : kMinusInfinity;
    // For ns = ni = 1 and r = 1 this is ln 2 - 2 ln 2 = -ln 2, a probability of one half.
    lp += s * std::log(r) - (s + i) * std::log1p(r);
    return lp;
}

double PoissonLogProbability(std::int32_t ns, double mean) {
    if (ns < 0 || !(mean >= 0.0) || std::isinf(mean)) return ns < 0 ? 0.0 : kMinusInfinity;
    // Kept apart because 0 * log(0) in the general formula is NaN.
    if (mean == 0.0) return ns == 0 ? 0.0 : kMinusInfinity;
    const double s = ns;
    return s * std::log(mean) - mean - std::lgamma(s + 1.0);
}

double GaussianLogLikelihood(double model, double observed, double error, double modelError) {
    const double sigma = Sigma(observed, error, modelError);
    const double z = (model - observed) / sigma;
    // A NaN or infinite prediction counts as ruled out, so no NaN gets into the sum.
    if (!std::isfinite(z)) return kMinusInfinity;
    return -0.5 * z * z - std::log(sigma * std::sqrt(2.0 * std::numbers::pi));
}

double GaussianLogLikelihoodBound(double observed, double error, double modelError) {
    return -std::log(Sigma(observed, error, modelError) * std::sqrt(2.0 * std::numbers::pi));
}

double RatioTermForAge(const zorvFTData& data, double ageMa) {
    const double scale =
        data.GetZetaMode() == kZetaPhi ? zorvFTData::kLambdaD / zorvFTData::kLambdaF : zorvFTData::kLambdaD;
    // expm1 keeps the digits that exp(t) - 1 would lose for young ages. A negative age is taken as
    // 0 and gives x = 0.
    return std::expm1(std::max(ageMa, 0.0) / zorvFTData::kInverseLambdaDMa) / scale;
}

double GrainLogProbability(const zorvFTData& data, const ageType& g, double modelAgeMa) {
    const double zeta = data.GetZeta();
    if (!(zeta > 0.0) || g.ns < 0) return 0.0;
    const double x = RatioTermForAge(data, modelAgeMa);
    // Each mode turns the same x into what its law needs. In the Traditional mode x = 0.03 and
    // zeta * rhoD = 0.12 give an expected ratio of 0.5.
    switch (data.GetZetaMode()) {
        case kZetaTraditional: {
            const double rhoD = data.GetRhoD();
            if (g.ni < 1 || !(rhoD > 0.0)) return 0.0;
            return BinomialLogProbability(g.ns, g.ni, 2.0 * x / (zeta * rhoD));
        }
        case kZetaPhi: {
            // The getter that supplies rhoD in the Traditional mode supplies phi in this one.
            const double phi = data.GetRhoD();
            if (g.ni < 1 || !(phi > 0.0)) return 0.0;
            return BinomialLogProbability(g.ns, g.ni,
                                          x / (zeta * phi * zorvFTData::kCrossSection * zorvFTData::kIsotopeRatio));
        }
        case kZetaLaIcpms:
            if (!(g.area > 0.0) || !(g.ratio > 0.0)) return 0.0;
            return PoissonLogProbability(g.ns, 2.0 * g.area * g.ratio * x / zeta);
        default:
            return 0.0;
    }
}

ModelLogLikelihood AftLogLikelihood(const zorvAFTThermalModel& m) {
    ModelLogLikelihood out;
    const zorvAFTData& data = m.Data();
    const double h = m.Calculator().BinWidth();
    for (const std::int32_t i : m.Params().ModelledIndices()) {
        PopulationLogLikelihood p;
        p.index = i;
        // An index beyond the measured populations still gets an entry, with zero terms, so the
        // entries follow ModelledIndices one for one.
        if (i < data.PopulationCount()) {
            const ftDataSummaryType& d = data.Population(i);
            const ftCalcSummaryType& s = m.Calculator().Summary(i);
            std::vector<double> lengths;
            lengths.reserve(d.lengthIndices.size());
            for (const std::int32_t t : d.lengthIndices) lengths.push_back(data.TrackLength(t));
            p.length = LengthLogLikelihood(lengths, s.lengthPdf, h);
            for (const std::int32_t g : d.ageIndices)
                if (g >= 0 && static_cast<std::size_t>(g) < data.Ages().size())
                    p.age += GrainLogProbability(data, data.Ages()[static_cast<std::size_t>(g)], s.ftAge);
        }
        out.total += p.length + p.age;
        out.populations.push_back(p);
    }
    return out;
}

double HeLogLikelihood(const zorvHeThermalModel& m, double modelError) {
    // The pair the fit compares: the model's uncorrected age against the stored uncorrected age.
    if (!m.Data().HasAge()) return 0.0;
    return GaussianLogLikelihood(m.Calculator().AgeUncorrected(), m.Data().Age(), m.Data().Error(), modelError);
}

double RoLogLikelihood(const zorvRoThermalModel& m, double modelError) {
    // LogLikelihoodUpperBound uses the same 1e-9 threshold for a missing measurement; change both
    // together.
    if (!(m.Data().ro > 1e-9) || m.Calculator().State() == zorvRoCalculator::kNotComputed) return 0.0;
    return GaussianLogLikelihood(static_cast<double>(m.Calculator().Ro()), m.Data().ro, m.Data().error, modelError);
}

ModelLogLikelihood LogLikelihoodOf(const zorvThermalModel& model, double modelError) {
    // The static casts are unchecked and rely on Kind() naming the real derived type.
    switch (model.Kind()) {
        case ModelKind::AFT:
            return AftLogLikelihood(static_cast<const zorvAFTThermalModel&>(model));
        case ModelKind::He:
            return {HeLogLikelihood(static_cast<const zorvHeThermalModel&>(model), modelError), {}};
        case ModelKind::Ro:
            return {RoLogLikelihood(static_cast<const zorvRoThermalModel&>(model), modelError), {}};
    }
    return {};
}

double LogLikelihoodUpperBound(const zorvThermalModel& model, double modelError) {
    switch (model.Kind()) {
        case ModelKind::He: {
            const auto& he = static_cast<const zorvHeThermalModel&>(model);
            return he.Data().HasAge() ? GaussianLogLikelihoodBound(he.Data().Age(), he.Data().Error(), modelError)
                                      : 0.0;
        }
        case ModelKind::Ro: {
            const auto& ro = static_cast<const zorvRoThermalModel&>(model);
            return ro.Data().ro > 1e-9 ? GaussianLogLikelihoodBound(ro.Data().ro, ro.Data().error, modelError) : 0.0;
        }
        default:
            return std::numeric_limits<double>::infinity();
    }
}

double PathLogLikelihood(std::span<const std::unique_ptr<zorvThermalModel>> models,
                         std::span<const std::uint8_t> hasResult, double modelError) {
    double sum = 0.0;
    for (std::size_t i = 0; i < models.size(); ++i) {
        // The index is tested before hasResult[i] is read, so a span shorter than the model list
        // means no result for the rest.
        if (models[i]->IsPassive() || i >= hasResult.size() || !hasResult[i]) continue;
        sum += LogLikelihoodOf(*models[i], modelError).total;
    }
    return sum;
}

}  // namespace kavra

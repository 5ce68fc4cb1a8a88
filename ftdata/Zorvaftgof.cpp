/*
 * Scores how well a model's predicted lengths and ages match the measured populations. Calculate
 * takes a length probability and an age probability for each modelled population and keeps the
 * lowest as the overall fit. Both length tests first read the model's cumulative curve at every
 * track through one shared walk, then turn the largest deviations into a probability by summing a
 * series. The calculator's summaries are only read here, so they must be up to date before
 * Calculate runs.
 */
#include "ftdata/Zorvaftgof.h"

#include <cmath>

namespace kavra {

namespace {

// Sums 2·Σ term(k) until a term is small against the one before or against the sum; a series
// that has not settled after 100 terms gives `unsettled`.
template <typename Term>
double SettledSeries(Term term, double unsettled) {
    // The first pass has no earlier term to compare with, so it can stop only on a term of exactly
    // zero, as when a huge statistic underflows the exponential; the sum is then 0.
    double sum = 0.0;
    double previous = 0.0;
    for (int k = 1; k <= 100; ++k) {
        const double t = term(k);
        sum += t;
        if (std::fabs(t) <= 0.001 * previous || std::fabs(t) < 1e-8 * sum) return sum;
        previous = std::fabs(t);
    }
    return unsettled;
}

}  // namespace

std::vector<double> ModelCdfAtTracks(std::span<const double> v, std::span<const double> cdf, double h) {
    std::vector<double> f(v.size(), 0.0);
    if (cdf.empty() || !(h > 0.0)) return f;
    const std::size_t last = cdf.size() - 1;
    // The bin index carries over from track to track, so lengths out of ascending order would read
    // the wrong bin. With h = 0.5 a track of 1.2 stops at l = 2 and takes cdf[2] plus 0.4 of the
    // step to cdf[3].
    std::size_t l = 0;
    for (std::size_t j = 0; j < v.size(); ++j) {
        while (l < last && !(v[j] < static_cast<double>(l + 1) * h)) ++l;
        if (l == last)
            f[j] = cdf[last];
        else
            f[j] = cdf[l] + (v[j] - static_cast<double>(l) * h) * (cdf[l + 1] - cdf[l]) / h;
    }
    return f;
}

double KolmogorovSmirnovProbability(std::span<const double> v, std::span<const double> cdf, double h) {
    const std::size_t n = v.size();
    if (n == 0) return 0.0;
    const std::vector<double> f = ModelCdfAtTracks(v, cdf, h);
    double d = 0.0;
    for (std::size_t j = 0; j < n; ++j)
        d = std::max(d, std::fabs(static_cast<double>(j) / static_cast<double>(n) - f[j]));
    const double rootN = std::sqrt(static_cast<double>(n));
    // With 100 tracks and d = 0.1, lambda is 10.131 · 0.1 = 1.013 and the series gives about
    // 0.256. When d is 0 the terms alternate between 2 and −2 without settling, which yields the
    // fallback of 1.
    const double lambda = (rootN + 0.12 + 0.11 / rootN) * d;
    const double a = -2.0 * lambda * lambda;
    return SettledSeries(
        [&](int k) {
            return (k % 2 == 1 ? 2.0 : -2.0) * std::exp(a * static_cast<double>(k) * static_cast<double>(k));
        },
        1.0);
}

double KuiperProbability(std::span<const double> v, std::span<const double> cdf, double h) {
    const std::size_t n = v.size();
    if (n == 0) return 1.0;
    const std::vector<double> f = ModelCdfAtTracks(v, cdf, h);
    double above = 0.0, below = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        const double diff = static_cast<double>(j) / static_cast<double>(n) - f[j];
        if (diff > 0.0)
            above = std::max(above, diff);
        else
            below = std::min(below, diff);
    }
    const double rootN = std::sqrt(static_cast<double>(n));
    // The value below is zero or negative, so subtracting it adds the two deviations: 0.06 and
    // −0.04 give 0.1.
    const double lambda = (rootN + 0.155 + 0.24 / rootN) * (above - below);
    if (lambda < 0.4) return 1.0;
    const double l2 = lambda * lambda;
    return SettledSeries(
        [&](int k) {
            const double k2 = static_cast<double>(k) * static_cast<double>(k);
            return 2.0 * (4.0 * k2 * l2 - 1.0) * std::exp(-2.0 * k2 * l2);
        },
        0.0);
}

zorvAFTGOF::zorvAFTGOF(const zorvAFTCalculator& calculator, const zorvAFTData& data, const zorvAFTParams& params)
    : calculator_(calculator),
      data_(data),
      params_(params),
      gofs_(static_cast<std::size_t>(std::max(params.PopulationCount(), 0))) {}

// Without tracks the outcome depends on the method: Kolmogorov-Smirnov gives 0, which pulls the
// overall fit to 0, while Kuiper gives 1 and leaves it alone.
double zorvAFTGOF::LengthGOF(std::int32_t i) const {
    const ftDataSummaryType& p = data_.Population(i);
    std::vector<double> lengths;
    lengths.reserve(p.lengthIndices.size());
    for (const std::int32_t t : p.lengthIndices) lengths.push_back(data_.TrackLength(t));
    const std::vector<double>& cdf = calculator_.Summary(i).lengthCdf;
    if (lengthGOFMethod_ == kLengthGOFKuiper) return KuiperProbability(lengths, cdf, calculator_.BinWidth());
    return KolmogorovSmirnovProbability(lengths, cdf, calculator_.BinWidth());
}

double zorvAFTGOF::AgeGOF(std::int32_t i) const {
    const double modelAge = calculator_.Summary(i).ftAge;
    // Tested before the missing ages, so a zero model age scores 0 even where no age was measured;
    // further down it would put a zero inside the logarithm.
    if (modelAge == 0.0) return 0.0;
    if (data_.PopulationHasNoAges(i)) return 1.0;
    const std::int32_t mode = data_.GetUncertaintyMode();
    if (mode == kUncertainty1SE || mode == kUncertainty2SE) {
        const PopulationAge a = data_.GetPopulationAge(i);
        // The stored error of "2 SE" is two standard errors.
        return NormalProbability(modelAge, a.age, a.plus / (mode == kUncertainty1SE ? 1.0 : 2.0));
    }
    // The 95 % limits were built on the logarithm of the ratio term; compare there.
    const PopulationAgeForFit a = data_.GetPopulationAgeForFit(i);
    // A model age of 100 against a pooled age of 110 gives about −0.096.
    const double difference = std::log(std::expm1(kLambdaPerMa * modelAge) / std::expm1(kLambdaPerMa * a.age));
    return NormalProbabilityOfDifference(difference, a.relError);
}

void zorvAFTGOF::Calculate() {
    if (data_.PopulationCount() == 0) {
        overallGOF_ = 0.0;
        return;
    }
    // The parameters may have gained populations since construction; the list only grows, so older
    // entries stay.
    if (gofs_.size() < static_cast<std::size_t>(std::max(params_.PopulationCount(), 0)))
        gofs_.resize(static_cast<std::size_t>(params_.PopulationCount()));
    overallGOF_ = 1.0;
    for (std::int32_t i = 0; i < params_.PopulationCount(); ++i) {
        if (!params_.IsModelled(i)) continue;
        AFTGOFType& g = gofs_[static_cast<std::size_t>(i)];
        g.lengthGOF = LengthGOF(i);
        g.ageGOF = AgeGOF(i);
        overallGOF_ = std::min({overallGOF_, g.lengthGOF, g.ageGOF});
    }
}

std::int32_t zorvAFTGOF::SaveToStream(BinaryWriter& out) const {
    if (zorvGOF::SaveToStream(out)) return 1;
    return GuardRecord([&] {
        out.WriteInt32(1);
        out.WriteInt32(lengthGOFMethod_);
    });
}

std::int32_t zorvAFTGOF::LoadFromStream(BinaryReader& in) {
    if (zorvGOF::LoadFromStream(in)) return 1;
    return GuardRecord([&] {
        in.ReadInt32();
        const std::int32_t method = in.ReadInt32();
        // Only the two tests exist; any other number is a damaged record.
        if (!IsLengthGOFMethod(method)) throw StreamError("Unknown length GOF method");
        // Assigned after the check, so an unknown number leaves the current method in place.
        lengthGOFMethod_ = method;
    });
}

}  // namespace kavra

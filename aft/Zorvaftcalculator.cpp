#include "aft/Zorvaftcalculator.h"

#include <algorithm>
#include <cmath>

namespace kavra {

namespace {

// Total decay constant of 238U per second (1.55125e-10 per year of 365.24 days).
constexpr double kLambda238 = 4.91575e-18;
constexpr double kSqrtTwoPi = 2.50662827463;
// Above this reduced length a step has hardly annealed; its equivalent time is not carried on.
constexpr double kNearlyUnannealed = 0.999;
// Segment remainders shorter than this (Ma) are joined to the step before them.
constexpr double kJoinRemainder = 0.001;

}  // namespace

void AddNormalDensity(std::span<double> density, std::int32_t first, double step, double mean, double sigma,
                      double scale) {
    const auto n = static_cast<std::int32_t>(density.size());
    if (first < 0 || first >= n) return;
    auto at = [&](std::int32_t j) -> double& { return density[static_cast<std::size_t>(j)]; };
    const double delta = step / sigma;
    const double peak = mean / step;
    if (!std::isfinite(peak) || !std::isfinite(delta) || !(delta > 0.0)) {
        for (std::int32_t j = first; j < n; ++j) {
            const double z = (mean - j * step) / sigma;
            at(j) += std::exp(-z * z / 2.0) * scale;
        }
        return;
    }
    // Outwards from the bin nearest the peak, each bin's value is the last one times a ratio that
    // itself shrinks by exp(-delta^2): no ratio exceeds 1, so nothing overflows, and a value only
    // underflows where the density itself is below the smallest double.
    const auto jp = static_cast<std::int32_t>(std::clamp(std::round(peak), static_cast<double>(first), n - 1.0));
    const double z = (mean - jp * step) / sigma;
    const double g = std::exp(-z * z / 2.0);
    const double shrink = std::exp(-delta * delta);
    at(jp) += g * scale;
    double up = g;
    double upRatio = std::exp(z * delta - delta * delta / 2.0);
    for (std::int32_t j = jp + 1; j < n; ++j) {
        up *= upRatio;
        at(j) += up * scale;
        upRatio *= shrink;
    }
    double down = g;
    double downRatio = std::exp(-z * delta - delta * delta / 2.0);
    for (std::int32_t j = jp - 1; j >= first; --j) {
        down *= downRatio;
        at(j) += down * scale;
        downRatio *= shrink;
    }
}

zorvAFTCalculator::zorvAFTCalculator(zorvAFTParams& params) : params_(params) {
    SetAnnealingModel(0);
    for (std::int32_t j = 0; j < kBinCount; ++j) bins_[static_cast<std::size_t>(j)] = j * kBinWidth;
    SizeSummaries();
}

void zorvAFTCalculator::SetAnnealingModel(std::int32_t index) {
    params_.AnnealingModels().SetCurrent(index);
    CopyModelConstants();
}

void zorvAFTCalculator::CopyModelConstants() {
    model_ = params_.AnnealingModels().CurrentModel();
    modelIndex_ = params_.AnnealingModels().Current();
}

void zorvAFTCalculator::SizeSummaries() {
    const auto count = static_cast<std::size_t>(std::max(0, params_.PopulationCount()));
    if (summaries_.size() == count) return;
    summaries_.resize(count);
    for (auto& s : summaries_) {
        s.lengthPdf.resize(kBinCount, 0.0);
        s.lengthCdf.resize(kBinCount, 0.0);
    }
}

std::int32_t zorvAFTCalculator::Calculate(const TTPath& path) {
    // The constants always belong to the selected model, even if the selection was changed
    // directly on the parameters' table.
    if (modelIndex_ != params_.AnnealingModels().Current()) CopyModelConstants();
    SizeSummaries();
    if (!Resample(path) || resampledPath_.size() < 2) {
        resampledPath_.clear();
        ClearResults();
        return 1;
    }
    Anneal();
    for (const std::int32_t u : params_.ModelledIndices()) {
        LengthDistribution(u);
        Ages(u);
        Statistics(u);
    }
    return 1;
}

void zorvAFTCalculator::ClearResults() {
    for (const std::int32_t u : params_.ModelledIndices()) {
        ftCalcSummaryType& s = summaries_[static_cast<std::size_t>(u)];
        std::fill(s.lengthPdf.begin(), s.lengthPdf.end(), 0.0);
        std::fill(s.lengthCdf.begin(), s.lengthCdf.end(), 0.0);
        s.reducedLengths.clear();
        s.firstInterval = 0;
        s.oldestTrackAge = 0.0;
        s.ftAge = 0.0;
        s.meanLength = 0.0;
        s.lengthSd = 0.0;
        s.lengthSkewness = 0.0;
        s.lengthKurtosis = 0.0;
        s.meanLengthSe = 0.0;
    }
}

bool zorvAFTCalculator::Resample(const TTPath& path) {
    resampledPath_.clear();
    const std::size_t n = path.size();
    if (n < 2) return true;
    if (!IsSteppable(path)) return false;
    const TTPathPoint& oldest = path[n - 1];
    resampledPath_.push_back({oldest.time, oldest.temperature + kKelvinOffset});
    // One hundredth of the age of the oldest point.
    const double maxStep = 0.01 * oldest.time * timeStepFactor_;

    for (std::size_t j = n - 1; j >= 1; --j) {
        const double tOld = path[j].time;
        const double tYoung = path[j - 1].time;
        if (tOld == tYoung) {
            // Two points at one time: a step of no length carries the jump, so the next segment
            // starts from the younger side's temperature.
            const double jumpTo = path[j - 1].temperature + kKelvinOffset;
            if (resampledPath_.back().temperature != jumpTo) resampledPath_.push_back({tYoung, jumpTo});
            continue;
        }
        // Positive when cooling towards the present.
        const double rate = (path[j].temperature - path[j - 1].temperature) / (tOld - tYoung);
        const double a = std::fabs(rate);
        double step = maxStep;
        if (a * maxStep > model_.maxTempStep) step = model_.maxTempStep / a;
        const bool heating = rate <= 0.0;
        const double tEnd = path[j - 1].temperature + kKelvinOffset;
        // Hot parts of fast segments take small temperature steps. Nearly isothermal segments
        // (under 0.1 degC/Ma) never do, whatever their temperature.
        bool fineApplies = false;
        double threshold = 0.0;
        double fineStep = 0.0;
        if (a >= 0.1) {
            threshold = model_.tempCoefficient * std::pow(a, model_.tempExponent) - model_.tempOffset;
            fineStep = model_.fineTempStep / a;
            fineApplies = fineStep < maxStep;
        }
        while (resampledPath_.back().time > tYoung) {
            if (resampledPath_.size() >= kMaxResampledPoints) return false;
            const TTPathPoint last = resampledPath_.back();
            // The hottest temperature the next step can reach.
            double tNext = last.temperature;
            if (heating) tNext += a * maxStep;
            if (rate < 0.0 && tNext > tEnd) tNext = tEnd;
            const double use = fineApplies && threshold < tNext ? fineStep : step;
            // A step that would not move back in time (rounding at huge ages) ends the segment.
            const double newTime = NextStepTime(last.time, tYoung, use, kJoinRemainder);
            if (newTime == tYoung)
                resampledPath_.push_back({tYoung, tEnd});
            else
                resampledPath_.push_back({newTime, last.temperature - rate * use});
        }
    }
    for (auto& p : resampledPath_) p.time *= kSecondsPerMa;
    return true;
}

void zorvAFTCalculator::Anneal() {
    const auto& d = resampledPath_;
    const std::int32_t nPoints = static_cast<std::int32_t>(d.size());
    const auto& modelled = params_.ModelledIndices();
    if (modelled.empty()) return;

    double cut = params_.Population(modelled.front()).rmrCut;
    for (const std::int32_t u : modelled) cut = std::min(cut, params_.Population(u).rmrCut);

    // Backwards from the present: the reduced length reached over the younger steps is carried
    // into each older step as an equivalent time at that step's temperature.
    rmr_.assign(static_cast<std::size_t>(nPoints), 0.0);
    double tEq = 0.0;
    double theta = model_.ThetaOfStep(d[nPoints - 2].temperature, d[nPoints - 1].temperature);
    std::int32_t i = nPoints - 2;
    for (;; --i) {
        const double seconds = d[i].time - d[i + 1].time + tEq;
        double r = 1.0;
        if (seconds > 0.0) {
            r = model_.ReducedLength(seconds, theta);
        } else if (i > 0) {
            // A step of no length (a temperature jump) before anything annealed: nothing
            // anneals in it, and the next older step brings its own temperature.
            theta = model_.ThetaOfStep(d[i - 1].temperature, d[i].temperature);
        }
        if (r < cut) r = 0.0;
        rmr_[static_cast<std::size_t>(i)] = r;
        if (r == 0.0 || i == 0) break;
        if (r < kNearlyUnannealed) {
            theta = model_.ThetaOfStep(d[i - 1].temperature, d[i].temperature);
            tEq = model_.EquivalentTime(r, theta);
        }
    }
    // Tracks count from the step after the youngest totally annealed one.
    const std::int32_t first = rmr_[static_cast<std::size_t>(i)] == 0.0 ? i + 1 : 0;

    if (!model_.populationSupport) {
        // Without population kinetics every population anneals as the model itself does; each
        // differs only by its initial length.
        for (const std::int32_t u : modelled) {
            ftCalcSummaryType& s = summaries_[static_cast<std::size_t>(u)];
            s.reducedLengths.assign(rmr_.begin(), rmr_.end());
            s.firstInterval = first;
        }
        return;
    }
    for (const std::int32_t u : modelled) {
        const AFTPopulation& p = params_.Population(u);
        ftCalcSummaryType& s = summaries_[static_cast<std::size_t>(u)];
        s.reducedLengths.assign(static_cast<std::size_t>(nPoints), 0.0);
        s.firstInterval = first;
        for (std::int32_t k = first; k <= nPoints - 2; ++k) {
            double r = PopulationReducedLength(rmr_[static_cast<std::size_t>(k)], p.rmr0, p.kappa);
            if (r < p.rCut) r = 0.0;
            s.reducedLengths[static_cast<std::size_t>(k)] = r;
            if (r == 0.0) s.firstInterval = k + 1;
        }
    }
}

void zorvAFTCalculator::LengthDistribution(std::int32_t u) {
    const auto& d = resampledPath_;
    const std::int32_t nPoints = static_cast<std::int32_t>(d.size());
    ftCalcSummaryType& s = summaries_[static_cast<std::size_t>(u)];
    const double l0 = params_.Population(u).l0;
    const bool cf = cfIrradiated_ && model_.cfCapable;
    const bool projected = params_.CaxisProjection();

    // Bin spacing in units of the initial length.
    const double reducedStep = kBinWidth / l0;

    auto& pdf = s.lengthPdf;
    std::fill(pdf.begin(), pdf.end(), 0.0);
    double youngerGrowth = 0.0;
    for (std::int32_t i = s.firstInterval; i <= nPoints - 2; ++i) {
        // Spontaneous tracks formed during the step, per unit fission rate.
        const double olderGrowth = i == s.firstInterval ? std::exp(kLambda238 * d[i].time) : youngerGrowth;
        youngerGrowth = std::exp(kLambda238 * d[i + 1].time);
        const double w = (olderGrowth - youngerGrowth) / kLambda238;
        const double r = s.reducedLengths[static_cast<std::size_t>(i)];
        double rm = r;
        double sigma = 0.0;
        double rho = 0.0;
        if (!model_.caxisCapable) {
            sigma = SigmaMean(r);
            rho = RhoMean(r);
        } else if (!projected) {
            // Unprojected lengths predicted from the model's c-axis scale.
            rm = MeanFromCaxis(r, cf);
            sigma = SigmaMean(rm);
            rho = RhoCaxis(r);
        } else {
            sigma = SigmaCaxis(r);
            rho = RhoCaxis(r);
        }
        if (!(rm > 0.0)) continue;
        // Shorter tracks are less likely to be observed: each step is weighted by its density.
        AddNormalDensity(pdf, kFirstCountedBin, reducedStep, rm, sigma, w * rho / (sigma * kSqrtTwoPi));
    }
    auto& cdf = s.lengthCdf;
    cdf[0] = pdf[0];
    for (std::size_t j = 1; j < static_cast<std::size_t>(kBinCount); ++j) cdf[j] = cdf[j - 1] + pdf[j] * kBinWidth;
    if (cdf[kBinCount - 1] > 0.0) {
        const double inv = 1.0 / cdf[kBinCount - 1];
        for (auto& v : pdf) v *= inv;
        for (auto& v : cdf) v *= inv;
    }
}

void zorvAFTCalculator::Ages(std::int32_t u) {
    const auto& d = resampledPath_;
    const std::int32_t nPoints = static_cast<std::int32_t>(d.size());
    ftCalcSummaryType& s = summaries_[static_cast<std::size_t>(u)];
    const std::int32_t first = s.firstInterval;
    if (first >= nPoints - 1) {
        s.ftAge = 0.0;
        s.oldestTrackAge = d[nPoints - 1].time / kSecondsPerMa;
        return;
    }
    s.oldestTrackAge = d[first].time / kSecondsPerMa;
    // The age standard's density is that of the c-axis or the unprojected calibration, whatever
    // lengths are modelled.
    auto rho = model_.caxisCapable ? RhoCaxis : RhoMean;
    const auto& r = s.reducedLengths;
    double sum = 0.0;
    for (std::int32_t i = first; i <= nPoints - 3; ++i) {
        sum += (d[i].time - d[i + 1].time) *
               rho((r[static_cast<std::size_t>(i)] + r[static_cast<std::size_t>(i) + 1]) / 2.0);
    }
    sum += (d[nPoints - 2].time - d[nPoints - 1].time) * rho(r[static_cast<std::size_t>(nPoints - 2)]);
    s.ftAge = sum / (lengthReductionStd_ * kSecondsPerMa);
}

void zorvAFTCalculator::Statistics(std::int32_t u) {
    ftCalcSummaryType& s = summaries_[static_cast<std::size_t>(u)];
    s.meanLength = 0.0;
    s.lengthSd = 0.0;
    s.lengthSkewness = 0.0;
    s.lengthKurtosis = 0.0;
    const std::int32_t n = static_cast<std::int32_t>(resampledPath_.size()) - s.firstInterval;
    if (n <= 0) {
        s.meanLengthSe = 0.0;
        return;
    }
    const auto& p = s.lengthPdf;
    std::array<double, kBinCount> area{};
    double total = 0.0;
    double moment = 0.0;
    for (std::size_t j = 1; j < static_cast<std::size_t>(kBinCount); ++j) {
        area[j] = (bins_[j] - bins_[j - 1]) * (p[j] + p[j - 1]) / 2.0;
        total += area[j];
        moment += area[j] * (bins_[j] + bins_[j - 1]) / 2.0;
    }
    if (total < 1e-9) {
        s.meanLength = moment;
        s.meanLengthSe = 0.0;
        return;
    }
    const double mean = moment / total;
    double variance = 0.0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(kBinCount); ++j) {
        const double dev = bins_[j] - mean;
        variance += area[j] / total * dev * dev;
    }
    const double sd = std::sqrt(variance);
    double skew = 0.0;
    double kurt = 0.0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(kBinCount); ++j) {
        const double z = (bins_[j] - mean) / sd;
        skew += area[j] / total * z * z * z;
        kurt += area[j] / total * z * z * z * z;
    }
    s.meanLength = mean;
    s.lengthSd = sd;
    s.lengthSkewness = skew;
    s.lengthKurtosis = kurt - 3.0;
    s.meanLengthSe = sd / std::sqrt(static_cast<double>(n));
}

std::int32_t zorvAFTCalculator::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(1);
        out.WriteFloat64(lengthReductionStd_);
        out.WriteFloat64(lengthReductionStdCopy_);
        out.WriteBool(cfIrradiated_);
    });
}

std::int32_t zorvAFTCalculator::LoadFromStream(BinaryReader& in) {
    const std::int32_t result = GuardRecord([&] {
        in.ReadInt32();
        lengthReductionStd_ = in.ReadFloat64();
        lengthReductionStdCopy_ = in.ReadFloat64();
        cfIrradiated_ = in.ReadBool();
    });
    // The parameters' record, read before this one, restored the model selection.
    CopyModelConstants();
    return result;
}

}  // namespace kavra

// Time stepping along a path, the diffusion solution, the helium integral and the ages.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "core/Nrutils.h"
#include "he/Zorvhecalculator.h"
#include "he/Zorvhedamagehistory.h"

namespace kavra {

namespace {

constexpr double kGasConstant = 1.98588;  // cal/(mol·K)
constexpr double kKelvin = 273.15;
// 3 / (4π): the integral is a sphere volume, the parent totals are not.
constexpr double kInverseSphereFactor = 0.23873247432778502;
// An age search halves its bracket; this bounds it even for absurd brackets.
constexpr int kMaxBisections = 2000;
// How far along the path the pivots of the coming steps are looked for.
constexpr std::size_t kPivotLookAhead = 64;

}  // namespace

std::int32_t zorvHeCalculator::CalculateOnPath(const TTPath& path) {
    if (suspended_ || !valid_ || nodeCount_ == 0) return 0;
    if (!PreparePath(path)) {
        // A history that cannot be stepped (non-finite values, far too many steps) has no ages;
        // a path of fewer than two points keeps the previous results.
        if (path.size() >= 2) ClearResults();
        return 1;
    }
    Solve();
    return 1;
}

void zorvHeCalculator::ClearResults() {
    ageUncorrected_ = ageCorrected_ = onsetAge_ = 0.0f;
    std::fill(profile_.begin(), profile_.end(), 0.0f);
    presentDamage_ = diffusivity20C_ = 0.0;
    diffusivity_.clear();
}

bool zorvHeCalculator::Diffusivities() {
    const std::size_t intervals = steps_.size() - 1;
    const double dr2 = dr_ * dr_;
    betas_.resize(intervals);
    diffusivity_.resize(intervals);
    const HeDamageSettings& damage = params_.Damage();
    if (damage.damageModel == kDamageFixed) {
        for (std::size_t i = 0; i < intervals; ++i) {
            const HeStep& a = steps_[i];
            const HeStep& b = steps_[i + 1];
            const double d =
                d0_ * std::exp(-activationEnergy_ * 1000.0 / ((a.temperature + b.temperature) * kGasConstant * 0.5));
            const double dt = a.time - b.time;
            diffusivity_[i] = d;
            betas_[i] = 2.0 * dr2 / (d * dt);
        }
        presentDamage_ = diffusivity20C_ = 0.0;
        return true;
    }

    // One bulk diffusivity per interval from the damage in effect, its own cohort included.
    const DamageAnnealingRule rule = DamageAnnealingRule::From(damage);
    std::shared_ptr<const AnnealedDecays> decays;
    if (onsetFromWeights_)
        decays = AnnealedDecaysOnPath(steps_, rule);
    else if (steps_.size() <= kMaxDamageSteps)
        decays = std::make_shared<const AnnealedDecays>(CalculateAnnealedDecays(steps_, rule));
    if (!decays) return false;
    const DamageComposition composition{bulkAtoms_[0], bulkAtoms_[1], bulkAtoms_[2]};
    for (std::size_t i = 0; i < intervals; ++i) {
        const HeStep& a = steps_[i];
        const HeStep& b = steps_[i + 1];
        const double d =
            DamageDiffusivity(damage, DamageAt(damage, composition, *decays, i), (a.temperature + b.temperature) * 0.5);
        const double dt = a.time - b.time;
        diffusivity_[i] = d;
        // No time, no diffusion; an infinite diffusivity (β = 0) empties the grain.
        if (!(dt > 0.0))
            betas_[i] = HUGE_VAL;
        else if (std::isinf(d))
            betas_[i] = 0.0;
        else
            betas_[i] = 2.0 * dr2 / (d * dt);
    }
    presentDamage_ = intervals > 0 ? DamageAt(damage, composition, *decays, intervals - 1) : 0.0;
    diffusivity20C_ = DamageDiffusivity(damage, presentDamage_, kDiffusivityReportKelvin);
    return true;
}

bool zorvHeCalculator::PreparePath(const TTPath& path) {
    steps_.clear();
    if (!IsSteppable(path)) return false;
    const std::size_t last = path.size() - 1;
    const double oldest = path[last].time;

    steps_.push_back({oldest, path[last].temperature + kKelvin});
    const double maxStep = 0.01 * oldest;
    for (std::size_t h = last; h >= 1; --h) {
        const TTPathPoint& older = path[h];
        const TTPathPoint& younger = path[h - 1];
        const double span = older.time - younger.time;
        const double youngerK = younger.temperature + kKelvin;
        if (span == 0.0) {
            // Two points at one time: the jump takes effect here, not at the next point.
            if (steps_.back().temperature != youngerK) steps_.push_back({younger.time, youngerK});
            continue;
        }
        const double rate = (older.temperature - younger.temperature) / span;  // °C per Ma
        double step = maxStep;
        if (std::fabs(rate) * maxStep > maxTempStep_) step = maxTempStep_ / std::fabs(rate);
        // Every segment gets at least 100 steps.
        if (step > 0.01 * span) step = 0.01 * span;
        while (steps_.back().time > younger.time) {
            if (steps_.size() >= kMaxSteps) {
                steps_.clear();
                return false;
            }
            const HeStep previous = steps_.back();
            // The end point closes the segment, also when the step is lost in rounding.
            const double next = NextStepTime(previous.time, younger.time, step, 1e-13);
            if (next == younger.time)
                steps_.push_back({younger.time, youngerK});
            else
                steps_.push_back({next, previous.temperature - rate * step});
        }
    }
    for (HeStep& s : steps_) s.time *= kSecondsPerMa;

    if (trackOnset_) {
        // The helium a closed grain makes in 1 % of the (measured or modelled) history.
        double m = 0.01 * oldest;
        if (measuredCorrectedAge_ > 0.0f)
            m = 0.01 * measuredCorrectedAge_;
        else if (m > 0.1)
            m = 0.1;
        onsetThreshold_ = (std::exp(kLambdaTh232PerMa * m) - 1.0) * parentTh232_ +
                          (std::exp(kLambdaU235PerMa * m) - 1.0) * parentU235_ +
                          (std::exp(kLambdaU238PerMa * m) - 1.0) * parentU238_;
    }
    onsetAge_ = 0.0f;
    return true;
}

void zorvHeCalculator::Solve() {
    if (!Diffusivities()) {
        // Damage that cannot be followed on this path (too many steps): no ages.
        ClearResults();
        return;
    }
    std::fill(u_.begin(), u_.end(), 0.0);
    const auto n = static_cast<std::size_t>(nodeCount_);

    double e238 = std::exp(kLambdaU238PerSecond * steps_[0].time);
    double e235 = std::exp(kLambdaU235PerSecond * steps_[0].time);
    double e232 = std::exp(kLambdaTh232PerSecond * steps_[0].time);
    float onsetSeconds = 0.0f;
    const bool weigh = trackOnset_ && onsetFromWeights_;
    if (weigh && !onsetWeightsReady_) PrepareOnsetWeights();

    const bool damage = params_.Damage().damageModel != kDamageFixed;
    for (std::size_t i = 0; i + 1 < steps_.size(); ++i) {
        const HeStep& b = steps_[i + 1];
        const double beta = betas_[i];
        const double n238 = std::exp(kLambdaU238PerSecond * b.time);
        const double n235 = std::exp(kLambdaU235PerSecond * b.time);
        const double n232 = std::exp(kLambdaTh232PerSecond * b.time);
        const double made238 = e238 - n238;
        const double made235 = e235 - n235;
        const double made232 = e232 - n232;

        WeightedHelium held;
        if (damage && !(beta > 0.0)) {
            // Diffusion without bound: nothing stays in the grain.
            std::fill(u_.begin(), u_.end(), 0.0);
        } else if (beta < HUGE_VAL) {
            held = weigh ? StepCrankNicolson<true>(beta, PivotsFor(i), made238, made235, made232)
                         : StepCrankNicolson<false>(beta, PivotsFor(i), made238, made235, made232);
        } else {
            // No diffusion at all in this interval (D underflows or the interval has no length):
            // the limit of the scheme keeps what is there and adds what was made.
            for (std::size_t j = 0; j < n; ++j)
                u_[j] += makeU238_[j] * made238 + makeTh232_[j] * made232 + makeU235_[j] * made235;
            if (weigh) held = WeighHelium();
        }

        if (trackOnset_) {
            const bool above = HeliumAboveThreshold(held);
            if (onsetSeconds == 0.0f && above)
                onsetSeconds = static_cast<float>(b.time);
            else if (onsetSeconds != 0.0f && !above)
                onsetSeconds = 0.0f;
        }
        e238 = n238;
        e235 = n235;
        e232 = n232;
    }

    const double helium = IntegrateHelium();
    onsetAge_ = trackOnset_ ? static_cast<float>(onsetSeconds * kMaPerSecond) : 0.0f;

    // Normalised profile. Round-off can leave tiny negative values in a grain that has lost
    // nearly all its helium: they show as 0, and only a positive maximum normalises.
    profile_[n] = 0.0f;
    float top = 0.0f;
    for (std::size_t j = 0; j < n; ++j)
        if (profile_[j] > top) top = profile_[j];
    for (std::size_t j = 0; j < n; ++j) profile_[j] = (top > 0.0f && profile_[j] > 0.0f) ? profile_[j] / top : 0.0f;

    Ages(helium);
}

// One Crank–Nicolson step of u = r·C: u_{j−1} + (−β−2) u_j + u_{j+1} on the new level equals
// (2−β) u_j − u_{j−1} − u_{j+1} − β·(helium made)·r on the old one, with a mirror node −u0 below the
// centre (diagonal −β−3 there) and u = 0 on the rim.
//
// The matrix has unit off-diagonals, so elimination needs only its pivots. It runs from both
// ends at once and meets in the middle node: two independent chains of half the length, which
// is what bounds the time of a step. Each chain carries its last value in a register rather than
// reading back what it just stored, and the weighted helium for the onset rides along on the
// way back, where the chains leave the rest of the core idle.
template <bool kWeigh>
zorvHeCalculator::WeightedHelium zorvHeCalculator::StepCrankNicolson(double beta, const double* pivots, double made238,
                                                                     double made235, double made232) {
    const auto n = static_cast<std::size_t>(nodeCount_);
    const double keep = 2.0 - beta;
    double* __restrict u = u_.data();
    double* __restrict rhs = rhs_.data();
    const double* __restrict p = pivots;
    const double* __restrict m238 = makeU238_.data();
    const double* __restrict m235 = makeU235_.data();
    const double* __restrict m232 = makeTh232_.data();
    auto source = [&](std::size_t j) { return beta * (m238[j] * made238 + m232[j] * made232 + m235[j] * made235); };
    rhs[0] = (3.0 - beta) * u[0] - u[1] - source(0);
    for (std::size_t j = 1; j + 1 < n; ++j) rhs[j] = keep * u[j] - u[j + 1] - u[j - 1] - source(j);
    rhs[n - 1] = keep * u[n - 1] - u[n - 2] - source(n - 1);

    // Nodes 0 … m−1 are eliminated from the centre outwards, m+1 … n−1 from the rim inwards.
    const std::size_t m = n / 2;
    double inner = rhs[0];
    double outer = rhs[n - 1];
    u[0] = inner;
    u[n - 1] = outer;
    for (std::size_t j = 1, k = n - 2; j < m; ++j, --k) {
        inner = rhs[j] - inner * p[j - 1];
        outer = rhs[k] - outer * p[k + 1];
        u[j] = inner;
        u[k] = outer;
    }
    const double centre = (rhs[m] - inner * p[m - 1] - outer * p[m + 1]) * p[m];
    u[m] = centre;
    inner = outer = centre;

    const double* __restrict w = onsetWeight_.data();
    double sumInner = 0.0, sumOuter = 0.0, sizeInner = 0.0, sizeOuter = 0.0;
    if constexpr (kWeigh) {
        sumInner = w[m] * centre;
        sizeInner = std::fabs(sumInner);
    }
    for (std::size_t j = m - 1, k = m + 1; k < n; --j, ++k) {
        inner = (u[j] - inner) * p[j];
        outer = (u[k] - outer) * p[k];
        u[j] = inner;
        u[k] = outer;
        if constexpr (kWeigh) {
            const double a = w[j] * inner;
            const double b = w[k] * outer;
            sumInner += a;
            sumOuter += b;
            sizeInner += std::fabs(a);
            sizeOuter += std::fabs(b);
        }
    }
    return {sumInner + sumOuter, sizeInner + sizeOuter};
}

// The pivots depend on β alone and each is a division waiting for the one before: one step's
// two chains leave the divider mostly idle. The pivots of the next few distinct β along the
// path are made side by side instead, one lane each, and kept until a step asks for another β.
const double* zorvHeCalculator::PivotsFor(std::size_t step) {
    const auto n = static_cast<std::size_t>(nodeCount_);
    const double beta = betas_[step];
    for (std::size_t lane = 0; lane < kPivotLanes; ++lane)
        if (pivotBeta_[lane] == beta) return pivots_.data() + lane * n;

    using Lanes = double __attribute__((vector_size(kPivotLanes * sizeof(double))));
    Lanes b{};
    std::size_t found = 0;
    // A lane left over repeats the first β: its pivots are made but cost no extra time.
    for (std::size_t i = step; i < betas_.size() && found < kPivotLanes && i < step + kPivotLookAhead; ++i) {
        const double next = betas_[i];
        if (!(next < HUGE_VAL)) continue;
        bool known = false;
        for (std::size_t lane = 0; lane < found; ++lane) known = known || b[lane] == next;
        if (!known) b[found++] = next;
    }
    for (std::size_t lane = found; lane < kPivotLanes; ++lane) b[lane] = beta;

    const Lanes one = Lanes{} + 1.0;
    const Lanes d = -b - 2.0;
    double* rows[kPivotLanes];
    for (std::size_t lane = 0; lane < kPivotLanes; ++lane) rows[lane] = pivots_.data() + lane * n;
    Lanes inner = one / (-b - 3.0);
    Lanes outer = one / d;
    for (std::size_t lane = 0; lane < kPivotLanes; ++lane) {
        rows[lane][0] = inner[lane];
        rows[lane][n - 1] = outer[lane];
    }
    const std::size_t m = n / 2;
    for (std::size_t j = 1, k = n - 2; j < m; ++j, --k) {
        inner = one / (d - inner);
        outer = one / (d - outer);
        for (std::size_t lane = 0; lane < kPivotLanes; ++lane) {
            rows[lane][j] = inner[lane];
            rows[lane][k] = outer[lane];
        }
    }
    const Lanes centre = one / (d - inner - outer);
    for (std::size_t lane = 0; lane < kPivotLanes; ++lane) {
        rows[lane][m] = centre[lane];
        pivotBeta_[lane] = b[lane];
    }
    return rows[0];
}

double zorvHeCalculator::IntegrateHelium() {
    const auto n = static_cast<std::size_t>(nodeCount_);
    for (std::size_t j = 0; j < n; ++j) {
        profile_[j] = static_cast<float>(u_[j] / radius_[j]);
        shellHe_[j] = profile_[j] * shellArea_[j];
    }
    return IntegrateShells(shellHe_);
}

double zorvHeCalculator::IntegrateShells(std::span<const double> shellHe) const {
    const auto n = static_cast<std::size_t>(nodeCount_);
    const std::int32_t p = setupExponent_;
    // Trapezoid refinements over the node indices, the interval taken as n·dr.
    const double length = static_cast<double>(n) * dr_;
    std::array<double, 32> s{};
    std::array<double, 32> h{};
    s[0] = (shellHe[n - 1] + shellHe[0]) * 0.5 * length;
    h[0] = 1.0;
    for (std::int32_t k = 1; k <= p; ++k) {
        const std::size_t stride = std::size_t{1} << (p - k);
        const std::size_t count = std::size_t{1} << (k - 1);
        double sum = 0.0;
        for (std::size_t m = 0; m < count; ++m) sum += shellHe[(2 * m + 1) * stride];
        s[static_cast<std::size_t>(k)] =
            0.5 * (s[static_cast<std::size_t>(k - 1)] + length / static_cast<double>(count) * sum);
        h[static_cast<std::size_t>(k)] = 0.25 * h[static_cast<std::size_t>(k - 1)];
    }
    // Romberg: extrapolate the last five refinements to a step of 0.
    const auto first = static_cast<std::size_t>(p - 4);
    double total =
        Interpolate(std::span<const double>(h).subspan(first, 5), std::span<const double>(s).subspan(first, 5), 0.0).y;
    // The innermost half node, below the first node.
    total += (55.0 * shellHe[0] - 59.0 * shellHe[1] + 37.0 * shellHe[2] - 9.0 * shellHe[3]) / 24.0 * (dr_ / 2.0);
    return total * kInverseSphereFactor;
}

// The integral is linear in u: its weight per node, taken from the integration of a single unit
// shell. Nodes that enter the same refinement (equal trailing zero bits) and are not among the
// four of the inner half node nor the rim share a weight.
void zorvHeCalculator::PrepareOnsetWeights() {
    const auto n = static_cast<std::size_t>(nodeCount_);
    onsetWeight_.assign(n, 0.0);
    std::vector<double> unit(n, 0.0);
    std::array<double, 64> shared{};
    std::array<bool, 64> known{};
    for (std::size_t j = 0; j < n; ++j) {
        const bool own = j < 4 || j + 1 == n;
        const auto level = static_cast<std::size_t>(std::countr_zero(j | (std::size_t{1} << 63)));
        double c = 0.0;
        if (!own && known[level]) {
            c = shared[level];
        } else {
            unit[j] = 1.0;
            c = IntegrateShells(unit);
            unit[j] = 0.0;
            if (!own) {
                shared[level] = c;
                known[level] = true;
            }
        }
        onsetWeight_[j] = c * shellArea_[j] / radius_[j];
    }
    onsetWeightsReady_ = true;
}

zorvHeCalculator::WeightedHelium zorvHeCalculator::WeighHelium() const {
    WeightedHelium held;
    for (std::size_t j = 0; j < static_cast<std::size_t>(nodeCount_); ++j) {
        const double t = onsetWeight_[j] * u_[j];
        held.sum += t;
        held.magnitude += std::fabs(t);
    }
    return held;
}

// Whether the helium now in the grain exceeds the onset threshold, as IntegrateHelium() >
// onsetThreshold_ says. A weighted sum of u gives the integral to within float rounding of the
// profile (2^-24 of each term) and the few roundings of the refinements, far inside 1e-5 of the
// sum of the terms' magnitudes, in whatever order the terms are added; only a value that close
// to the threshold is integrated in full.
bool zorvHeCalculator::HeliumAboveThreshold(const WeightedHelium& held) {
    if (!onsetFromWeights_) return IntegrateHelium() > onsetThreshold_;
    const double margin = 1e-5 * held.magnitude;
    if (held.sum - onsetThreshold_ > margin) return true;
    if (onsetThreshold_ - held.sum > margin) return false;
    return IntegrateHelium() > onsetThreshold_;
}

double zorvHeCalculator::SolveAge(double target, double w238, double w235, double w232, double upper) const {
    double lo = 0.0;
    double hi = upper;
    for (int i = 0; i < kMaxBisections && hi - lo > ageTolerance_; ++i) {
        const double mid = (hi + lo) * 0.5;
        const double f = w238 * std::exp(kLambdaU238PerYear * mid) + w235 * std::exp(kLambdaU235PerYear * mid) +
                         w232 * std::exp(kLambdaTh232PerYear * mid);
        if (f >= target)
            hi = mid;
        else
            lo = mid;
    }
    return (hi + lo) * 0.5;
}

void zorvHeCalculator::Ages(double helium) {
    const double oldestYears = steps_[0].time * kYearsPerSecond;
    const double uncorrected = SolveAge(parentTh232_ + parentU235_ + parentU238_ + helium, parentU238_, parentU235_,
                                        parentTh232_, oldestYears);
    ageUncorrected_ = static_cast<float>(uncorrected);
    ageUncorrected_ = static_cast<float>(ageUncorrected_ * 1e-6);

    if (params_.AlphaCorrection() == kCorrectionFarley) {
        ageCorrected_ = ftAll_ > 0.0f ? ageUncorrected_ / ftAll_ : ageUncorrected_;
        return;
    }
    // Nuclide-specific retention: only the retained share of each chain's helium counts.
    const double w238 = parentU238_ * ftU238_;
    const double w235 = parentU235_ * ftU235_;
    const double w232 = parentTh232_ * ftTh232_;
    const double corrected = SolveAge(w232 + w235 + w238 + helium, w238, w235, w232, 1.2 * oldestYears);
    ageCorrected_ = static_cast<float>(corrected * 1e-6);
}

float zorvHeCalculator::CorrectMeasuredAge(float measuredAge) {
    if (!(measuredAge > 0.0f)) {
        measuredCorrectedAge_ = 0.0f;
        return 0.0f;
    }
    if (params_.AlphaCorrection() == kCorrectionFarley) {
        const float r = ftAll_ > 0.0f ? measuredAge / ftAll_ : measuredAge;
        measuredCorrectedAge_ = r;
        return r;
    }
    const double x = measuredAge;
    // Helium of a closed grain after x Ma, kept in single precision as the program always did.
    const float made = static_cast<float>((std::exp(kLambdaTh232PerMa * x) - 1.0) * parentTh232_ +
                                          (std::exp(kLambdaU235PerMa * x) - 1.0) * parentU235_ +
                                          (std::exp(kLambdaU238PerMa * x) - 1.0) * parentU238_);
    const double w238 = parentU238_ * ftU238_;
    const double w235 = parentU235_ * ftU235_;
    const double w232 = parentTh232_ * ftTh232_;
    const float target = static_cast<float>(w232 + w235 + w238 + made);
    const float years = static_cast<float>(SolveAge(target, w238, w235, w232, 2.0 * x * 1e6));
    measuredCorrectedAge_ = static_cast<float>(years * 1e-6);
    return measuredCorrectedAge_;
}

}  // namespace kavra

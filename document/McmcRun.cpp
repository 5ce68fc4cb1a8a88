/*
 * Samples time-temperature paths with independent Markov chains whose number of free nodes can
 * change, and condenses the recorded states into a posterior. The constructor resolves the
 * settings and gives each worker its own copies of the models; RunChains hands chain numbers to
 * the threads, RunChain walks one chain, and Finish merges the chain results, in the order given,
 * through Merge. Each chain draws from a stream seeded by its number, so the thread that runs it
 * does not affect its draws. A problem found in the constructor stays in setupError_, which the
 * run methods test first. While running, the chains share the progress state, guarded by
 * progressMutex_, and the stop flag.
 */
#include "document/McmcRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/Nrutils.h"
#include "document/KavraDocument.h"
#include "document/Likelihood.h"
#include "document/McRunEngine.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "he/Zorvhethermalmodel.h"
#include "inverse/McmcDiagnostics.h"
#include "inverse/Zorvpathgen.h"
#include "ro/Zorvrothermalmodel.h"

namespace kavra {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Each move kind is proposed with this probability when it is possible; a perturbation otherwise.
constexpr double kJumpProbability = 1.0 / 3.0;
// The widths adapt after this many proposals of their node, towards this acceptance range.
constexpr std::int64_t kAdaptWindow = 100;
// Below this rate RunChain narrows the steps of a node, above the next one it widens them, and
// between the two it leaves them alone.
constexpr double kAdaptLow = 0.25;
constexpr double kAdaptHigh = 0.45;
constexpr double kAdaptShrink = 0.7;
constexpr double kAdaptGrow = 1.3;
constexpr double kInitialWidth = 0.1;  // of the node's range
// The tempering of the burn-in decays as exp(−kTemperingDecay · n / burnIn).
constexpr double kTemperingDecay = 7.0;
// The warning text in Merge spells this number out, so the two must change together.
constexpr double kRhatWarning = 1.05;
constexpr std::uint64_t kChainStreamKey = 0x4d434d4320727621ULL;
// Steps a chain takes between two progress reports; batching them keeps the chains from competing
// for the progress lock on every step.
constexpr std::int64_t kProgressEvery = 200;

// Read from the steady clock, so that elapsed times do not jump when the system time is set.
double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Strict, as upper_bound and merge require: points of equal time count as equivalent and keep
// their relative order.
bool ByTime(const TTPathPoint& a, const TTPathPoint& b) {
    return a.time < b.time;
}

// `nodes` must already be sorted by time. A point with the same time as existing ones goes after
// them.
void InsertSorted(std::vector<TTPathPoint>& nodes, TTPathPoint p) {
    nodes.insert(std::upper_bound(nodes.begin(), nodes.end(), p, ByTime), p);
}

// Type-7 quantile of sorted values.
double Quantile(const std::vector<double>& sorted, double p) {
    // Interpolates between the two neighbours of position h. For {10, 20, 30, 40} and p = 0.5, h =
    // 1.5 and the result is 20 + 0.5 · 10 = 25. No values give NaN, and a single value is returned
    // for every p.
    if (sorted.empty()) return kNaN;
    const double h = (static_cast<double>(sorted.size()) - 1.0) * p;
    const auto lo = static_cast<std::size_t>(std::floor(h));
    if (lo + 1 >= sorted.size()) return sorted.back();
    return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[lo + 1] - sorted[lo]);
}

// The temperature of a path at `time`, held at its oldest value beyond its end.
double TemperatureHeld(const TTPath& path, double time) {
    // Merge needs one value per recorded state for its diagnostics, even where the oldest node of
    // a path is younger than `time`; there the oldest temperature stands in. An empty path gives
    // NaN.
    if (path.empty()) return kNaN;
    if (time >= path.back().time) return path.back().temperature;
    return TemperatureAt(path, time).value_or(path.front().temperature);
}

// The cells of the posterior density: time bins over [0, the oldest box's time], temperature bins
// over [tempLow, tempHigh]. The map that grows during a run and the posterior bin alike.
class DensityBinning {
public:
    // Needs resolved settings: a NaN limit would spread into every centre, and an empty range
    // would make Visit divide by 0. With 4 time bins up to 100 Ma the centres are 12.5, 37.5, 62.5
    // and 87.5.
    DensityBinning(const McmcSettings& s, double tEnd)
        : tempLow_(s.tempLow),
          tempRange_(s.tempHigh - s.tempLow),
          nt_(static_cast<std::size_t>(s.timeBins)),
          nT_(static_cast<std::size_t>(s.tempBins)) {
        for (std::size_t i = 0; i < nt_; ++i)
            times_.push_back((static_cast<double>(i) + 0.5) * tEnd / static_cast<double>(nt_));
        for (std::size_t j = 0; j < nT_; ++j)
            temperatures_.push_back(tempLow_ + (static_cast<double>(j) + 0.5) * tempRange_ / static_cast<double>(nT_));
    }
    const std::vector<double>& Times() const { return times_; }
    const std::vector<double>& Temperatures() const { return temperatures_; }
    std::size_t TempBins() const { return nT_; }
    // Calls f(i, T, j) for each time bin i the path reaches, T its temperature at the bin's centre
    // and j the temperature bin, TempBins() when T is outside the range.
    template <typename F>
    void Visit(const TTPath& path, F&& f) const {
        for (std::size_t i = 0; i < nt_; ++i) {
            const std::optional<double> T = TemperatureAt(path, times_[i]);
            // The oldest box node may sit younger than the end of its box, so the oldest bins can
            // lie beyond a path. They are skipped, and those bins later hold fewer values than
            // there are recorded paths.
            if (!T) continue;
            // The range is tested before the cast, since a negative double has no defined size_t
            // value. With 50 bins over 0 to 200 °C, 103 °C gives x = 25.75 and bin 25, 200 °C
            // gives x = 50 and is pulled back to bin 49, and −1 °C gives 50, the mark for outside.
            const double x = (*T - tempLow_) / tempRange_ * static_cast<double>(nT_);
            const std::size_t j =
                x < 0.0 || x > static_cast<double>(nT_) ? nT_ : std::min(static_cast<std::size_t>(x), nT_ - 1);
            f(i, *T, j);
        }
    }

private:
    double tempLow_, tempRange_;
    std::size_t nt_, nT_;
    std::vector<double> times_, temperatures_;
};

// Relies on the constraints being in time order, the oldest last. This is the far edge of the box,
// not the time of a particular path's oldest node, so all chains share the same bins.
double OldestBoxTime(std::span<const zorvConstraint> constraints) {
    return constraints.empty() ? 0.0 : constraints.back().timeMax;
}

// Point index of each constraint's node in a path the generator draws.
std::vector<std::size_t> BoxPointIndices(std::span<const zorvConstraint> constraints) {
    // A segment with h halvings has 2^h steps, and segment i leads from box i − 1 to box i.
    // Halvings of 2 and 3 give the indices 0, 4 and 12. The clamp keeps the shift defined;
    // CheckRunnable refuses values outside 0 to 5.
    std::vector<std::size_t> idx(constraints.size(), 0);
    for (std::size_t i = 1; i < constraints.size(); ++i)
        idx[i] = idx[i - 1] + (std::size_t{1} << std::clamp(constraints[i].segment.halvings, 0, 5));
    return idx;
}

// Whether the points of one segment (in time order) obey its type and rate limit.
bool SegmentAllowed(std::span<const TTPathPoint> pts, const SegmentParams& seg, bool cooling) {
    // The limit is compared as a product, so two points of equal time cause no division by zero;
    // they fail if their temperatures differ. At a rate of 10 °C/Ma, 2 Ma allow 20 °C, and a
    // change of 25 °C is refused.
    if (seg.imposeMaxRate)
        for (std::size_t j = 1; j < pts.size(); ++j)
            if (std::fabs(pts[j].temperature - pts[j - 1].temperature) > seg.maxRate * (pts[j].time - pts[j - 1].time))
                return false;
    // The other segment types restrict nothing beyond the rate.
    if (seg.segmentType != SegmentParams::kMonotonic && seg.segmentType != SegmentParams::kMonotonicConsistent)
        return true;
    bool up = true, down = true;  // temperature rising / falling with age
    for (std::size_t j = 1; j < pts.size(); ++j) {
        if (pts[j].temperature < pts[j - 1].temperature) up = false;
        if (pts[j].temperature > pts[j - 1].temperature) down = false;
    }
    // `cooling` means that the older box is the hotter one, so temperature must rise with age.
    // Equal neighbours clear neither flag, which lets a segment of constant temperature pass both
    // monotonic types.
    if (seg.segmentType == SegmentParams::kMonotonicConsistent) return cooling ? up : down;
    return up || down;
}

}  // namespace

// The key separates the chains' streams from those of the Monte Carlo paths: without it, chain 3
// would draw from the same stream as path 3 of a run with the same seed. Changing the key changes
// the result of every seeded search.
std::int32_t ChainStreamSeed(std::uint64_t runSeed, std::int32_t chain) {
    return PathStreamSeed(runSeed ^ kChainStreamKey, chain);
}

// Folds x back at the walls as often as needed, by way of a period of twice the width. In 0 to
// 100, 130 becomes 200 − 130 = 70, and −20 becomes 180 and then 20. Folding keeps a step from a to
// b as likely as one from b to a, which is why the perturbations in RunChain need no proposal
// correction. An empty range returns `lo`.
double ReflectInto(double x, double lo, double hi) {
    const double w = hi - lo;
    if (!(w > 0.0)) return lo;
    double y = std::fmod(x - lo, 2.0 * w);
    if (y < 0.0) y += 2.0 * w;
    if (y > w) y = 2.0 * w - y;
    return lo + y;
}

// Returns the first rule broken, or "". It expects settings that went through ResolveMcmcSettings,
// since NaN temperature limits fail the range test.
std::string CheckMcmcSettings(const McmcSettings& s) {
    auto n = [](auto v) { return std::to_string(v); };
    if (s.chains < 1 || s.chains > kMcmcMaxChains)
        return "The number of chains must be 1 to " + n(kMcmcMaxChains) + ", not " + n(s.chains) + ".";
    if (s.burnIn < 0 || s.burnIn > kMcmcMaxSteps) return "The burn-in must be 0 to " + n(kMcmcMaxSteps) + " steps.";
    if (s.steps < 1 || s.steps > kMcmcMaxSteps) return "The steps must be 1 to " + n(kMcmcMaxSteps) + ".";
    // Must come before the two tests below, which divide by the thinning.
    if (s.thin < 1) return "The thinning must be at least 1, not " + n(s.thin) + ".";
    // Integer division: 100 steps thinned by 150 give 0 recorded states.
    if (s.steps / s.thin < 1) return "The thinning records no state: it must not exceed the steps.";
    if ((s.steps / s.thin) * static_cast<std::int64_t>(s.chains) > kMcmcMaxRecorded)
        return "The run would record more than " + n(kMcmcMaxRecorded) + " states: raise the thinning.";
    if (s.minNodes < 0 || s.maxNodes < s.minNodes || s.maxNodes > kMcmcMaxNodes)
        return "The free nodes must satisfy 0 <= minimum <= maximum <= " + n(kMcmcMaxNodes) + ".";
    if (!std::isfinite(s.tempLow) || !std::isfinite(s.tempHigh) || !(s.tempHigh > s.tempLow))
        return "The temperature range of the free nodes must be finite and not empty.";
    if (!std::isfinite(s.modelError) || s.modelError < 0.0) return "The model error must be 0 or positive.";
    if (!std::isfinite(s.initialTemperature) || s.initialTemperature < 1.0)
        return "The initial tempering must be at least 1.";
    if (s.timeBins < 1 || s.timeBins > kMcmcMaxBins || s.tempBins < 1 || s.tempBins > kMcmcMaxBins)
        return "The density needs 1 to " + n(kMcmcMaxBins) + " bins in time and in temperature.";
    if (s.keepPaths < 0 || s.keepPaths > kMcmcMaxRecorded) return "The number of kept paths is out of range.";
    return "";
}

McmcSettings ResolveMcmcSettings(McmcSettings s, const KavraDocument& document) {
    // The lower limit has to be settled first, because the upper one is compared with it and may
    // be built on it. With a lower limit of 150 and an axis ending at 120, the upper limit becomes
    // 350. Limits that are already set stay, so resolving twice changes nothing, and CheckRunnable
    // can be given resolved settings.
    if (std::isnan(s.tempLow)) s.tempLow = 0.0;
    if (std::isnan(s.tempHigh)) {
        const double top = document.Display().temperatureAxis.maximum;
        s.tempHigh = std::isfinite(top) && top > s.tempLow ? top : s.tempLow + 200.0;
    }
    return s;
}

// Both lists must be sorted by time. At equal times the merge puts the box node first, which
// agrees with how McmcLogPrior assigns free nodes to segments.
TTPath McmcJoinNodes(std::span<const TTPathPoint> boxes, std::span<const TTPathPoint> free) {
    TTPath path;
    path.reserve(boxes.size() + free.size());
    std::merge(boxes.begin(), boxes.end(), free.begin(), free.end(), std::back_inserter(path), ByTime);
    return path;
}

// Gives −∞ for a state that breaks any rule, otherwise a log density that depends on just the
// number of free nodes and the time of the oldest box node. Where the box nodes lie inside their
// boxes adds no term of its own. RunChain relies on this test to turn down proposals, so the moves
// themselves need not respect every rule.
double McmcLogPrior(std::span<const zorvConstraint> constraints, const McmcSettings& s,
                    std::span<const TTPathPoint> boxes, std::span<const TTPathPoint> free) {
    if (boxes.size() != constraints.size() || boxes.size() < 2) return -kInf;
    const auto k = static_cast<std::int64_t>(free.size());
    if (k < s.minNodes || k > s.maxNodes) return -kInf;
    // An exact comparison, which works because RunChain sets the first node's time to 0 and gives
    // it no time range to move in.
    if (boxes[0].time != 0.0) return -kInf;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const zorvConstraint& c = constraints[i];
        if (boxes[i].temperature < c.tempMin || boxes[i].temperature > c.tempMax) return -kInf;
        // Box 0 is left out because its time was tested above. The order must be strict, so
        // overlapping boxes cannot swap their nodes or put two at one time.
        if (i > 0 && (boxes[i].time < c.timeMin || boxes[i].time > c.timeMax || !(boxes[i].time > boxes[i - 1].time)))
            return -kInf;
    }
    const double tOld = boxes.back().time;
    for (std::size_t j = 0; j < free.size(); ++j) {
        // Also catches free nodes stranded beyond the end of the path when the oldest box node has
        // moved to a younger time.
        if (!(free[j].time > 0.0 && free[j].time < tOld)) return -kInf;
        if (free[j].temperature < s.tempLow || free[j].temperature > s.tempHigh) return -kInf;
        if (j > 0 && free[j].time < free[j - 1].time) return -kInf;
    }
    // Segment by segment: the box node, the free nodes between, the next box node.
    std::vector<TTPathPoint> pts;
    // Runs on across the segments, so each free node is used once. One at exactly the time of a
    // box node falls into the next, older segment.
    std::size_t f = 0;
    for (std::size_t i = 1; i < boxes.size(); ++i) {
        pts.clear();
        pts.push_back(boxes[i - 1]);
        while (f < free.size() && free[f].time < boxes[i].time) pts.push_back(free[f++]);
        pts.push_back(boxes[i]);
        // Taken from the middles of the boxes and not from the drawn nodes, so the required
        // direction stays the same for the whole run.
        const bool cooling = constraints[i - 1].MidTemperature() < constraints[i].MidTemperature();
        if (!SegmentAllowed(pts, constraints[i].segment, cooling)) return -kInf;
    }
    // k ~ uniform; the k free nodes, an unordered set of uniform points: k! / (tOld·ΔT)^k.
    const double kd = static_cast<double>(k);
    // With k = 2, tOld = 100 Ma, a range of 200 °C and 0 to 9 nodes allowed: ln 2 − 2 · ln 20000 −
    // ln 10 ≈ 0.69 − 19.81 − 2.30 = −21.42. The k! accounts for the nodes being stored sorted,
    // although they are an unordered set.
    return std::lgamma(kd + 1.0) - kd * std::log(tOld * (s.tempHigh - s.tempLow)) -
           std::log(static_cast<double>(s.maxNodes - s.minNodes + 1));
}

// What one thread needs to score paths. Scoring leaves its results inside the models, so two
// threads must not use the same worker at once. `suffixBound` has one entry more than `order`, the
// last being 0 for nothing left to add.
struct McmcRunEngine::Worker {
    ModelList models;
    std::vector<std::size_t> order;   // active models, those without a closed bound first
    std::vector<double> suffixBound;  // the most the models after position i can add
};

// Resolves the settings before checking them, so callers may pass NaN temperature limits.
std::string McmcRunEngine::CheckRunnable(const KavraDocument& document, const McmcSettings& settings) {
    const zorvInverseModeler& m = document.Modeler();
    if (!m.HasEnoughConstraints()) return "The run needs at least one constraint besides the present-day box.";
    if (m.subsegmentSpacing != kSpacingRandom && m.subsegmentSpacing != kSpacingEven)
        return "Unknown subsegment spacing " + std::to_string(m.subsegmentSpacing) + ".";
    if (PathPointCount(m.Constraints()) == 0) return "A segment has a number of halvings outside 0 to 5.";
    return CheckMcmcSettings(ResolveMcmcSettings(settings, document));
}

McmcRunEngine::McmcRunEngine(const KavraDocument& document, McmcSettings settings, McmcRunOptions options)
    : settings_(ResolveMcmcSettings(settings, document)), options_(std::move(options)) {
    options_.workers = std::clamp(options_.workers, 1, kMaxWorkers);
    const zorvInverseModeler& modeler = document.Modeler();
    constraints_.assign(modeler.Constraints().begin(), modeler.Constraints().end());
    // Sets the direction on the engine's own copy of the constraints, from box middles as
    // McmcLogPrior does, so that the starting path is generated under the directions the prior
    // later tests.
    for (std::size_t i = 1; i < constraints_.size(); ++i)
        constraints_[i].segment.direction = constraints_[i - 1].MidTemperature() < constraints_[i].MidTemperature();
    spacing_ = modeler.subsegmentSpacing;
    setupError_ = CheckRunnable(document, settings_);
    if (!setupError_.empty()) return;
    // A chain runs on one worker from start to end, so more copies than chains would sit idle: 8
    // workers and 3 chains make 3 copies.
    const int copies = std::min(options_.workers, settings_.chains);
    for (int w = 0; w < copies; ++w) {
        auto worker = std::make_unique<Worker>();
        if (options_.copyModel) {
            // The loop ends at the first model that cannot be copied. The null copy does get into
            // the list, but the return below drops this worker before anything uses it.
            for (std::size_t i = 0; i < document.ModelCount() && setupError_.empty(); ++i) {
                auto copy = options_.copyModel(document.Model(i));
                if (!copy)
                    setupError_ = "The model \"" + document.Model(i).GetName() + "\" cannot be copied for a run.";
                worker->models.push_back(std::move(copy));
            }
        } else {
            worker->models = document.CopyModels(setupError_);
        }
        if (!setupError_.empty()) return;
        for (const auto& m : worker->models) {
            m->SetNoRefresh(true);
            if (!options_.shortcuts) m->SetCalculationShortcuts(false);
        }
        // The models without a closed bound (AFT) first: the others' maxima then decide early.
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < worker->models.size(); ++i) {
                // A passive model enters neither `order` nor the predictions, so it has no
                // influence on the search.
                const zorvThermalModel& m = *worker->models[i];
                if (m.IsPassive()) continue;
                const bool unbounded = std::isinf(LogLikelihoodUpperBound(m, settings_.modelError));
                if (unbounded == (pass == 0)) worker->order.push_back(i);
            }
        worker->suffixBound.assign(worker->order.size() + 1, 0.0);
        // Built from the back. For bounds of +∞, −2 and −3 the entries are +∞, −5, −3 and 0, so
        // after the first model Evaluate knows that the others add at most −5.
        for (std::size_t p = worker->order.size(); p-- > 0;)
            worker->suffixBound[p] = worker->suffixBound[p + 1] +
                                     LogLikelihoodUpperBound(*worker->models[worker->order[p]], settings_.modelError);
        workers_.push_back(std::move(worker));
    }
    // The measured values the run predicts, in model order.
    const ModelList& models = workers_.front()->models;
    // Predict walks the models with the same conditions in the same order, and Merge pairs
    // measured and predicted values by position alone. A change to a condition here must be made
    // there too, or values end up under the wrong datum.
    for (const auto& mp : models) {
        const zorvThermalModel& m = *mp;
        if (m.IsPassive()) continue;
        if (m.Kind() == ModelKind::AFT) {
            const auto& aft = static_cast<const zorvAFTThermalModel&>(m);
            for (const std::int32_t i : aft.Params().ModelledIndices()) {
                // Modelled indices may point past the populations the data hold; these are
                // skipped, here and in Predict.
                if (i >= aft.Data().PopulationCount()) continue;
                const ftDataSummaryType& d = aft.Data().Population(i);
                if (!d.ageIndices.empty()) data_.push_back({m.GetName(), "ftAge", i, d.pooledAge});
                if (!d.lengthIndices.empty()) data_.push_back({m.GetName(), "meanLength", i, d.meanLength});
            }
        } else if (m.Kind() == ModelKind::He) {
            const auto& he = static_cast<const zorvHeThermalModel&>(m);
            if (he.Data().HasAge()) data_.push_back({m.GetName(), "heAge", -1, he.Data().Age()});
        } else if (m.Kind() == ModelKind::Ro) {
            const auto& ro = static_cast<const zorvRoThermalModel&>(m);
            // A measured value of 1e-9 or less counts as no measurement.
            if (ro.Data().ro > 1e-9) data_.push_back({m.GetName(), "ro", -1, ro.Data().ro});
        }
    }
}

// Defaulted here and not in the header because destroying the workers needs the complete Worker
// type.
McmcRunEngine::~McmcRunEngine() = default;

// Reads whatever the calculators hold from their last path. It must therefore follow directly on
// the Evaluate of the path it is to describe: after a rejected proposal the models hold the
// rejected path, not the chain's state.
void McmcRunEngine::Predict(const Worker& worker, std::vector<double>& values) const {
    values.clear();
    for (const auto& mp : worker.models) {
        const zorvThermalModel& m = *mp;
        if (m.IsPassive()) continue;
        if (m.Kind() == ModelKind::AFT) {
            const auto& aft = static_cast<const zorvAFTThermalModel&>(m);
            for (const std::int32_t i : aft.Params().ModelledIndices()) {
                if (i >= aft.Data().PopulationCount()) continue;
                const ftDataSummaryType& d = aft.Data().Population(i);
                if (!d.ageIndices.empty()) values.push_back(aft.Calculator().Summary(i).ftAge);
                if (!d.lengthIndices.empty()) values.push_back(aft.Calculator().Summary(i).meanLength);
            }
        } else if (m.Kind() == ModelKind::He) {
            const auto& he = static_cast<const zorvHeThermalModel&>(m);
            if (he.Data().HasAge()) values.push_back(he.Calculator().AgeUncorrected());
        } else if (m.Kind() == ModelKind::Ro) {
            const auto& ro = static_cast<const zorvRoThermalModel&>(m);
            if (ro.Data().ro > 1e-9) values.push_back(static_cast<double>(ro.Calculator().Ro()));
        }
    }
}

// Returns the log-likelihood of the path, or −∞ once it cannot exceed `need`; a caller that wants
// the true value passes −∞. With need = −12, a total of −9 after the first model and a bound of −4
// on the rest, the best possible is −13 and the remaining models are not run.
double McmcRunEngine::Evaluate(Worker& worker, const TTPath& path, double need) {
    // With a hook the models are not calculated at all, which is why RunChain skips Predict in
    // that case.
    if (options_.logLikelihoodHook) {
        const double l = options_.logLikelihoodHook(path);
        return std::isnan(l) ? -kInf : l;
    }
    double total = 0.0;
    try {
        for (std::size_t p = 0; p < worker.order.size(); ++p) {
            zorvThermalModel& m = *worker.models[worker.order[p]];
            // A model that gives no result on the path has nothing to compare.
            if (m.CalculateOnPath(path) != 0) total += LogLikelihoodOf(m, settings_.modelError).total;
            // A NaN would make every later comparison false, so it is turned into a plain
            // rejection here.
            if (std::isnan(total)) return -kInf;
            // Exact: even the best the remaining models can give leaves the proposal below.
            if (options_.shortcuts && total + worker.suffixBound[p + 1] <= need) return -kInf;
        }
    } catch (const std::exception&) {
        // A path a model cannot calculate is not a path the data allow.
        return -kInf;
    }
    return total;
}

void McmcRunEngine::AppendLiveCells(const TTPath& path, std::vector<std::size_t>& cells) const {
    const DensityBinning binning(settings_, OldestBoxTime(constraints_));
    const std::size_t nT = binning.TempBins();
    binning.Visit(path, [&](std::size_t i, double, std::size_t j) {
        // Without the test, a temperature outside the range (j = nT) would be counted in the first
        // cell of the next time bin. Flat indices run row by row: time bin 3 and temperature bin
        // 25 of 50 give 175.
        if (j < nT) cells.push_back(i * nT + j);
    });
    // A path's end: the recorded count goes with its cells.
    cells.push_back(std::numeric_limits<std::size_t>::max());
}

// Takes in what one chain did since its last report, not its totals, and passes on the sum over
// all chains.
void McmcRunEngine::ReportProgress(std::int64_t steps, std::int64_t proposals, std::int64_t accepts, std::int32_t chain,
                                   std::span<const double> newRecords, std::span<const std::size_t> newCells) {
    if (!options_.onProgress) return;
    // Held until the callback returns, so callbacks come one at a time and each sees consistent
    // sums. A slow callback holds up the other chains at their next report.
    std::lock_guard<std::mutex> lock(progressMutex_);
    for (const std::size_t cell : newCells) {
        // The end-of-path mark from AppendLiveCells is larger than any cell index, so it lands in
        // the other branch and counts a recorded path.
        if (cell < liveCounts_.size())
            ++liveCounts_[cell];
        else
            ++liveRecorded_;
    }
    stepsDone_ += steps;
    proposals_ += proposals;
    accepts_ += accepts;
    auto& trace = progressTraces_.at(static_cast<std::size_t>(chain));
    trace.insert(trace.end(), newRecords.begin(), newRecords.end());
    const std::int64_t total = static_cast<std::int64_t>(settings_.chains) * (settings_.burnIn + settings_.steps);
    // R-hat so far, over the chains that have recorded, cut to a common length.
    if (stepsDone_ - lastRhatAt_ >= total / 50 + 1) {
        lastRhatAt_ = stepsDone_;
        std::size_t len = std::numeric_limits<std::size_t>::max();
        ChainDraws draws;
        // Chains with fewer than 8 records sit out, so one that has just started does not shorten
        // the rest. Traces of 12, 5 and 20 values give two chains of 12.
        for (const auto& t : progressTraces_)
            if (t.size() >= 8) len = std::min(len, t.size());
        for (const auto& t : progressTraces_)
            if (t.size() >= 8) draws.emplace_back(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(len));
        if (!draws.empty()) lastRhat_ = SplitRankRhat(draws);
    }
    McmcProgress p;
    p.stepsDone = stepsDone_;
    p.stepsTotal = total;
    p.acceptance = proposals_ > 0 ? static_cast<double>(accepts_) / static_cast<double>(proposals_) : 0.0;
    p.rhat = lastRhat_;
    p.progress = total > 0 ? static_cast<float>(static_cast<double>(stepsDone_) / static_cast<double>(total)) : 1.0f;
    const double now = NowMs();
    p.remainingTime = RemainingTimeText(p.progress, now - startMs_);
    // Sending the map is limited by time, except that the last report of a complete run carries it
    // regardless. RunChains sets the last sending time to −∞, so the first report has it too. An
    // empty liveCounts_ means that no live map is kept.
    if (!liveCounts_.empty() && (now - lastDensityMs_ >= kMcmcLiveDensityEveryMs || stepsDone_ >= total)) {
        lastDensityMs_ = now;
        const DensityBinning binning(settings_, OldestBoxTime(constraints_));
        p.recorded = liveRecorded_;
        p.densityTimes = binning.Times();
        p.densityTemperatures = binning.Temperatures();
        const std::size_t nT = binning.TempBins();
        p.density.resize(p.densityTimes.size());
        for (std::size_t i = 0; i < p.density.size(); ++i)
            p.density[i].assign(liveCounts_.begin() + static_cast<std::ptrdiff_t>(i * nT),
                                liveCounts_.begin() + static_cast<std::ptrdiff_t>((i + 1) * nT));
    }
    options_.onProgress(p);
}

// Walks one chain from a drawn start through burn-in and collection. Every deviate comes from the
// chain's own stream, so adding, dropping or reordering a draw changes all later states for a
// given seed. Between steps `boxes`, `free`, `prior`, `logL` and `prediction` describe the same
// state and must be changed together.
McmcChainResult McmcRunEngine::RunChain(std::int32_t chain, std::size_t workerIndex) {
    McmcChainResult r;
    r.chain = chain;
    if (!setupError_.empty()) {
        r.error = setupError_;
        return r;
    }
    Worker& worker = *workers_.at(workerIndex);
    const McmcSettings& s = settings_;
    UniformGenerator generator;
    DeviateSource rng(generator, ChainStreamSeed(options_.seed, chain));
    auto uniform = [&rng] { return rng.Next(); };
    NormalDeviates normal;
    const std::size_t n = constraints_.size();
    const double tempRange = s.tempHigh - s.tempLow;
    const double oldestBoxTime = constraints_.back().timeMax;

    // The start: a path the Monte Carlo generator draws in this chain's stream, its box points as
    // box nodes and as many of its other points as the node range allows as free nodes.
    std::vector<TTPathPoint> boxes(n), free;
    double prior = -kInf;
    const std::vector<std::size_t> boxIndex = BoxPointIndices(constraints_);
    // A drawn path can still break the prior, for instance when thinning its points spoils a rate
    // limit, so up to 100 paths are tried.
    for (int attempt = 0; attempt < 100 && std::isinf(prior); ++attempt) {
        TTPath drawn;
        if (!GenerateRandomPath(constraints_, spacing_, rng, drawn)) {
            r.error = kImpossiblePathMessage;
            return r;
        }
        for (std::size_t i = 0; i < n; ++i) boxes[i] = drawn.at(boxIndex[i]);
        // The prior demands exactly 0 here.
        boxes[0].time = 0.0;
        const double tOld = boxes.back().time;
        std::vector<TTPathPoint> candidates;
        for (std::size_t j = 0; j < drawn.size(); ++j) {
            if (std::find(boxIndex.begin(), boxIndex.end(), j) != boxIndex.end()) continue;
            const TTPathPoint& p = drawn[j];
            if (p.time > 0.0 && p.time < tOld && p.temperature >= s.tempLow && p.temperature <= s.tempHigh)
                candidates.push_back(p);
        }
        free.clear();
        // Picks evenly spread candidates when there are more than allowed: 14 candidates and room
        // for 5 give the indices 0, 2, 5, 8 and 11.
        const std::size_t m = std::min(candidates.size(), static_cast<std::size_t>(s.maxNodes));
        for (std::size_t j = 0; j < m; ++j) InsertSorted(free, candidates[j * candidates.size() / m]);
        // Fills up to the minimum with uniform points, keeping those the prior permits. If 1000
        // tries are not enough, the prior below comes out as −∞ and the next attempt draws a new
        // path.
        for (int tries = 0; static_cast<std::int32_t>(free.size()) < s.minNodes && tries < 1000; ++tries) {
            const TTPathPoint p{uniform() * tOld, s.tempLow + uniform() * tempRange};
            std::vector<TTPathPoint> more = free;
            InsertSorted(more, p);
            // Until the minimum is reached, only the segment rules decide.
            McmcSettings relaxed = s;
            relaxed.minNodes = 0;
            if (std::isfinite(McmcLogPrior(constraints_, relaxed, boxes, more))) free = std::move(more);
        }
        prior = McmcLogPrior(constraints_, s, boxes, free);
    }
    if (std::isinf(prior)) {
        r.error = "The constraints and the node range leave no path the search can start from.";
        return r;
    }
    // With −∞ as the threshold, the bounds cannot cut the starting value short.
    double logL = Evaluate(worker, McmcJoinNodes(boxes, free), -kInf);
    std::vector<double> prediction;
    // Under a hook the prediction stays empty, and Merge then finds no values for the datum.
    if (!options_.logLikelihoodHook) Predict(worker, prediction);

    // Step widths per box node and one pair for the free nodes: time, temperature.
    const std::size_t freeClass = n;
    std::vector<double> timeRange(n + 1), tempRangeOf(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        // The present-day node has no time range, so it moves in temperature at most.
        timeRange[i] = i == 0 ? 0.0 : constraints_[i].timeMax - constraints_[i].timeMin;
        tempRangeOf[i] = constraints_[i].tempMax - constraints_[i].tempMin;
    }
    timeRange[freeClass] = oldestBoxTime;
    tempRangeOf[freeClass] = tempRange;
    std::vector<double> timeWidth(n + 1), tempWidth(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        // A box from 60 to 100 Ma thus starts with time steps of 4 Ma. A range of 0 gives a width
        // of 0, which the adaptation leaves at 0.
        timeWidth[i] = kInitialWidth * timeRange[i];
        tempWidth[i] = kInitialWidth * tempRangeOf[i];
    }
    std::vector<std::int64_t> windowTried(n + 1, 0), windowAccepted(n + 1, 0);
    std::vector<std::size_t> movable;
    // A box that is a single point is no target for a perturbation, which would propose the same
    // state again.
    for (std::size_t i = 0; i < n; ++i)
        if (timeRange[i] > 0.0 || tempRangeOf[i] > 0.0) movable.push_back(i);

    const std::int64_t total = s.burnIn + s.steps;
    std::int64_t reportSteps = 0, reportProposals = 0, reportAccepts = 0;
    std::vector<double> newRecords;
    std::vector<std::size_t> newCells;
    bool live = false;
    if (options_.onProgress) {
        // Chains start on several threads, and the first to arrive makes room for the traces of
        // all of them.
        std::lock_guard<std::mutex> lock(progressMutex_);
        if (progressTraces_.size() < static_cast<std::size_t>(s.chains))
            progressTraces_.resize(static_cast<std::size_t>(s.chains));
        live = !liveCounts_.empty();
    }
    std::vector<TTPathPoint> newBoxes, newFree;
    for (std::int64_t step = 0; step < total; ++step) {
        // Looked at before each step, so a stopped chain keeps its complete records up to here.
        // The flag carries no other data, so relaxed ordering is enough.
        if (stop_.load(std::memory_order_relaxed)) {
            r.stopped = true;
            break;
        }
        const bool collecting = step >= s.burnIn;
        // Flattens the likelihood early in the burn-in so that the chain can leave a poor start.
        // From an initial value of 10 it falls to 1 + 9 · exp(−3.5) ≈ 1.27 halfway. Without a
        // burn-in every step collects, so the division by 0 steps is not reached.
        const double tau =
            collecting ? 1.0
                       : 1.0 + (s.initialTemperature - 1.0) * std::exp(-kTemperingDecay * static_cast<double>(step) /
                                                                       static_cast<double>(s.burnIn));
        const auto k = static_cast<std::int32_t>(free.size());
        // A jump that would leave the node range gets probability 0, and its share goes to the
        // perturbations: at the maximum they take two thirds of the steps.
        const double pBirth = k < s.maxNodes ? kJumpProbability : 0.0;
        const double pDeath = k > s.minNodes ? kJumpProbability : 0.0;
        const double tOld = boxes.back().time;
        newBoxes = boxes;
        newFree = free;
        double logQ = 0.0;  // ln q(reverse) − ln q(forward)
        McmcMove move;
        std::size_t widthClass = freeClass;
        bool proposed = true;
        const double u = uniform();
        if (u < pBirth) {
            move = McmcMove::Birth;
            const TTPathPoint p{uniform() * tOld, s.tempLow + uniform() * tempRange};
            // This correction cancels the change of the prior exactly: the prior gains ln(k + 1) −
            // ln(tOld · ΔT), and logQ is the negative of that. An allowed birth is therefore
            // decided by the likelihood alone. Changing one formula without the other biases the
            // number of nodes.
            InsertSorted(newFree, p);
            // Forward: birth, then the point from the prior; reverse: death of one of k + 1.
            logQ = std::log(kJumpProbability) - std::log(static_cast<double>(k + 1)) - std::log(pBirth) +
                   std::log(tOld * tempRange);
        } else if (u < pBirth + pDeath) {
            move = McmcMove::Death;
            // There is a node to remove, because a death needs k above a minimum of at least 0.
            // The min below keeps the index valid should the product reach k.
            const auto j = static_cast<std::size_t>(uniform() * k);
            newFree.erase(newFree.begin() + static_cast<std::ptrdiff_t>(std::min(j, free.size() - 1)));
            // The mirror image of the birth, and it cancels against the prior in the same way.
            logQ = std::log(kJumpProbability) - std::log(tOld * tempRange) - std::log(pDeath) +
                   std::log(static_cast<double>(k));
        } else {
            // Movable boxes and free nodes are equally likely targets. A perturbation leaves their
            // number unchanged, so the way back is as likely and logQ stays 0.
            const std::size_t targets = movable.size() + free.size();
            if (targets == 0) {
                move = McmcMove::PerturbBox;
                // Nothing can move. The state still counts as a step and may be recorded again,
                // but it enters no acceptance statistics.
                proposed = false;
            } else {
                const auto j =
                    std::min(static_cast<std::size_t>(uniform() * static_cast<double>(targets)), targets - 1);
                if (j < movable.size()) {
                    move = McmcMove::PerturbBox;
                    const std::size_t i = movable[j];
                    widthClass = i;
                    const zorvConstraint& c = constraints_[i];
                    if (timeRange[i] > 0.0)
                        newBoxes[i].time =
                            ReflectInto(newBoxes[i].time + timeWidth[i] * normal.Next(uniform), c.timeMin, c.timeMax);
                    if (tempRangeOf[i] > 0.0)
                        newBoxes[i].temperature = ReflectInto(
                            newBoxes[i].temperature + tempWidth[i] * normal.Next(uniform), c.tempMin, c.tempMax);
                } else {
                    move = McmcMove::PerturbFree;
                    const std::size_t f = j - movable.size();
                    // Taken out and inserted again, because the new time may carry the point past
                    // its neighbours and the list must stay sorted.
                    TTPathPoint p = newFree[f];
                    newFree.erase(newFree.begin() + static_cast<std::ptrdiff_t>(f));
                    p.time = ReflectInto(p.time + timeWidth[freeClass] * normal.Next(uniform), 0.0, tOld);
                    p.temperature =
                        ReflectInto(p.temperature + tempWidth[freeClass] * normal.Next(uniform), s.tempLow, s.tempHigh);
                    InsertSorted(newFree, p);
                }
            }
        }
        // Drawn before the proposal is scored, so that scoring can stop as soon as it must fail.
        const double logU = std::log(1.0 - uniform());
        bool accepted = false;
        if (proposed) {
            // The prior is cheap compared with the models, so forbidden proposals are dropped
            // before any model is calculated.
            const double newPrior = McmcLogPrior(constraints_, s, newBoxes, newFree);
            if (std::isfinite(newPrior)) {
                const double logR = newPrior - prior + logQ;
                // Accept when (L' − L)/τ + logR > ln u.
                const double need = logL + tau * (logU - logR);
                const double newLogL = Evaluate(worker, McmcJoinNodes(newBoxes, newFree), need);
                if (newLogL > need) {
                    accepted = true;
                    boxes.swap(newBoxes);
                    free.swap(newFree);
                    prior = newPrior;
                    logL = newLogL;
                    // The models still hold the accepted path at this point; the next Evaluate
                    // overwrites it.
                    if (!options_.logLikelihoodHook) Predict(worker, prediction);
                }
            }
        }
        // Widths adapt during the burn-in alone. Steps that kept adjusting to the chain's own past
        // while collecting could distort the distribution being sampled.
        if (!collecting) {
            if (proposed && (move == McmcMove::PerturbBox || move == McmcMove::PerturbFree)) {
                ++windowTried[widthClass];
                windowAccepted[widthClass] += accepted ? 1 : 0;
                if (windowTried[widthClass] >= kAdaptWindow) {
                    const double rate =
                        static_cast<double>(windowAccepted[widthClass]) / static_cast<double>(windowTried[widthClass]);
                    // 15 of 100 accepted is below 0.25 and multiplies both widths by 0.7; 50 of
                    // 100 is above 0.45 and multiplies them by 1.3. The clamps keep a width
                    // between a millionth of its range and the full range.
                    const double scale = rate < kAdaptLow ? kAdaptShrink : rate > kAdaptHigh ? kAdaptGrow : 1.0;
                    timeWidth[widthClass] =
                        std::clamp(timeWidth[widthClass] * scale, 1e-6 * timeRange[widthClass], timeRange[widthClass]);
                    tempWidth[widthClass] = std::clamp(tempWidth[widthClass] * scale, 1e-6 * tempRangeOf[widthClass],
                                                       tempRangeOf[widthClass]);
                    windowTried[widthClass] = windowAccepted[widthClass] = 0;
                }
            }
        } else {
            if (proposed) {
                ++r.proposed[static_cast<std::size_t>(move)];
                r.accepted[static_cast<std::size_t>(move)] += accepted ? 1 : 0;
            }
            // Every collected state competes for the most probable paths; the earliest wins ties.
            const double logPosterior = logL + prior;
            if (r.mapPath.empty() || logPosterior > r.mapLogPosterior) {
                r.mapLogPosterior = logPosterior;
                r.mapLogLikelihood = logL;
                r.mapPath = McmcJoinNodes(boxes, free);
            }
            if (r.mlPath.empty() || logL > r.mlLogLikelihood) {
                r.mlLogLikelihood = logL;
                r.mlPath = McmcJoinNodes(boxes, free);
            }
            // Records at the end of each thinning interval: after a burn-in of 1000 with a
            // thinning of 10, the first record is step 1009. This gives the steps / thin states
            // that CheckMcmcSettings counted.
            if ((step - s.burnIn + 1) % s.thin == 0) {
                // These four lists grow together, and Merge relies on index r meaning the same
                // state in each. After a rejected proposal the old state is recorded again, as the
                // sampling requires.
                r.paths.push_back(McmcJoinNodes(boxes, free));
                r.logLikelihood.push_back(logL);
                r.nodeCount.push_back(static_cast<std::int32_t>(free.size()));
                r.predictions.push_back(prediction);
                newRecords.push_back(logL);
                if (live) AppendLiveCells(r.paths.back(), newCells);
            }
        }
        ++r.stepsDone;
        ++reportSteps;
        if (proposed) {
            ++reportProposals;
            reportAccepts += accepted ? 1 : 0;
        }
        // The second condition hands over the remainder, so that the counts of a completed run add
        // up to its total.
        if (reportSteps >= kProgressEvery || step + 1 == total) {
            ReportProgress(reportSteps, reportProposals, reportAccepts, chain, newRecords, newCells);
            reportSteps = reportProposals = reportAccepts = 0;
            newRecords.clear();
            newCells.clear();
        }
    }
    return r;
}

McmcOutcome McmcRunEngine::Run() {
    McmcOutcome outcome;
    if (!setupError_.empty()) {
        outcome.error = setupError_;
        return outcome;
    }
    std::vector<std::int32_t> all(static_cast<std::size_t>(settings_.chains));
    for (std::size_t c = 0; c < all.size(); ++c) all[c] = static_cast<std::int32_t>(c);
    return Finish(RunChains(all));
}

// Runs the chains named, in any selection; results[i] belongs to chains[i], whichever thread took
// it.
std::vector<McmcChainResult> McmcRunEngine::RunChains(const std::vector<std::int32_t>& chains) {
    startMs_ = NowMs();
    if (options_.liveDensity && options_.onProgress && setupError_.empty()) {
        const std::lock_guard<std::mutex> lock(progressMutex_);
        const auto cells = static_cast<std::size_t>(settings_.timeBins) * static_cast<std::size_t>(settings_.tempBins);
        // A grid beyond the cell limit gets no live map at all. The posterior's density in Merge
        // is not affected by this.
        liveCounts_.assign(cells <= kMcmcMaxLiveCells ? cells : 0, 0);
        liveRecorded_ = 0;
        lastDensityMs_ = -kInf;
    }
    std::vector<McmcChainResult> results(chains.size());
    if (!setupError_.empty()) {
        for (auto& r : results) r.error = setupError_;
        return results;
    }
    std::atomic<std::size_t> next{0};
    auto work = [&](std::size_t w) {
        // The shared counter gives each position to one thread, so the results need no lock.
        for (std::size_t i = next++; i < chains.size(); i = next++) results[i] = RunChain(chains[i], w);
    };
    std::vector<std::thread> threads;
    // The calling thread works as worker 0, so extra threads begin at 1: with 3 workers and 3
    // chains, two are started.
    for (std::size_t w = 1; w < workers_.size() && w < chains.size(); ++w) threads.emplace_back(work, w);
    work(0);
    for (auto& t : threads) t.join();
    return results;
}

// One failed chain fails the run: the first error in the list is returned and nothing is merged.
McmcOutcome McmcRunEngine::Finish(std::vector<McmcChainResult> chains) const {
    McmcOutcome outcome;
    bool stopped = false;
    for (const auto& r : chains) {
        if (!r.error.empty()) {
            outcome.error = r.error;
            return outcome;
        }
        stopped = stopped || r.stopped;
    }
    outcome.posterior = Merge(chains);
    // A stop request marks the run as terminated even if it came after the last chain had finished
    // its steps.
    outcome.status = stopped || stop_.load() ? 2 : 1;
    outcome.chains = std::move(chains);
    return outcome;
}

McmcRunResult MakeMcmcRunResult(const McmcOutcome& outcome, std::uint64_t seed, const McmcSettings& settings) {
    McmcRunResult r;
    r.status = outcome.status;
    r.seed = seed;
    r.settings = settings;
    r.posterior = outcome.posterior;
    r.traces.reserve(outcome.chains.size());
    // The values fill the trace's fields by position. `proposed` and `accepted` have the same
    // type, so swapping them would still compile. The recorded paths are not copied; those kept
    // are in the posterior.
    for (const McmcChainResult& c : outcome.chains)
        r.traces.push_back({c.chain, c.proposed, c.accepted, c.logLikelihood, c.nodeCount});
    return r;
}

McmcPosterior McmcRunEngine::Merge(const std::vector<McmcChainResult>& chains) const {
    const McmcSettings& s = settings_;
    McmcPosterior post;
    const double tEnd = OldestBoxTime(constraints_);
    const DensityBinning binning(s, tEnd);
    const auto nt = static_cast<std::size_t>(s.timeBins);
    const auto nT = binning.TempBins();
    post.times = binning.Times();
    post.temperatures = binning.Temperatures();
    post.density.assign(nt, std::vector<std::int64_t>(nT, 0));
    post.nodeCounts.assign(static_cast<std::size_t>(s.maxNodes) + 1, 0);
    std::vector<std::vector<double>> atTime(nt);
    std::int64_t recorded = 0;
    for (const auto& c : chains) recorded += static_cast<std::int64_t>(c.paths.size());
    for (auto& v : atTime) v.reserve(static_cast<std::size_t>(recorded));
    for (const auto& c : chains) {
        for (std::size_t r = 0; r < c.paths.size(); ++r) {
            const TTPath& path = c.paths[r];
            binning.Visit(path, [&](std::size_t i, double T, std::size_t j) {
                // A temperature outside the range is missing from the density but still counts in
                // the quantiles and the mean. Box nodes are bound by their boxes and not by this
                // range, so a path can leave it.
                atTime[i].push_back(T);
                if (j < nT) ++post.density[i][j];
            });
            const auto k = static_cast<std::size_t>(c.nodeCount[r]);
            if (k < post.nodeCounts.size()) ++post.nodeCounts[k];
        }
    }
    post.recorded = recorded;
    for (std::size_t i = 0; i < nt; ++i) {
        std::vector<double>& v = atTime[i];
        double sum = 0.0;
        for (const double x : v) sum += x;
        // A bin that no recorded path reaches has no values, and its mean and quantiles become
        // NaN.
        post.expected.push_back(v.empty() ? kNaN : sum / static_cast<double>(v.size()));
        std::sort(v.begin(), v.end());
        post.q025.push_back(Quantile(v, 0.025));
        post.q50.push_back(Quantile(v, 0.5));
        post.q975.push_back(Quantile(v, 0.975));
    }

    // The most probable paths, the earliest chain winning ties.
    double bestPost = -kInf, bestL = -kInf;
    for (const auto& c : chains) {
        if (!c.mapPath.empty() && (post.mapPath.empty() || c.mapLogPosterior > bestPost)) {
            bestPost = c.mapLogPosterior;
            post.mapPath = c.mapPath;
            post.mapLogLikelihood = c.mapLogLikelihood;
        }
        if (!c.mlPath.empty() && (post.maxLikelihoodPath.empty() || c.mlLogLikelihood > bestL)) {
            bestL = c.mlLogLikelihood;
            post.maxLikelihoodPath = c.mlPath;
            post.maxLikelihoodLogLikelihood = c.mlLogLikelihood;
        }
    }

    // Pools the counts instead of averaging the chains' rates, so a chain that proposed a move
    // more often weighs more.
    for (std::size_t m = 0; m < kMcmcMoveKinds; ++m) {
        std::int64_t p = 0, a = 0;
        for (const auto& c : chains) {
            p += c.proposed[m];
            a += c.accepted[m];
        }
        post.acceptance[m] = p > 0 ? static_cast<double>(a) / static_cast<double>(p) : kNaN;
    }

    // Diagnostics on chains cut to a common length (a stopped run's chains may differ).
    std::size_t len = chains.empty() ? 0 : std::numeric_limits<std::size_t>::max();
    for (const auto& c : chains) len = std::min(len, c.paths.size());
    // `value` picks one number from recorded state r of a chain; each quantity goes through the
    // same two statistics under its name.
    auto diagnose = [&](const std::string& name, auto value) {
        ChainDraws draws;
        for (const auto& c : chains) {
            std::vector<double> d;
            for (std::size_t r = 0; r < len; ++r) d.push_back(value(c, r));
            draws.push_back(std::move(d));
        }
        const double rh = SplitRankRhat(draws);
        post.rhat.push_back({name, rh});
        post.ess.push_back({name, BulkEss(draws)});
        // A NaN R-hat fails this comparison and adds no warning.
        if (rh >= kRhatWarning) {
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          "R-hat of %s is %.3f (1.05 or more): the chains have not converged; run longer.",
                          name.c_str(), rh);
            post.warnings.emplace_back(buf);
        }
    };
    diagnose("logLikelihood", [](const McmcChainResult& c, std::size_t r) { return c.logLikelihood[r]; });
    diagnose("k", [](const McmcChainResult& c, std::size_t r) { return static_cast<double>(c.nodeCount[r]); });
    for (const int pct : {25, 50, 75}) {
        // Follows the temperature at a quarter, half and three quarters of the time to the oldest
        // box: 25, 50 and 75 Ma when it ends at 100.
        const double t = tEnd * pct / 100.0;
        diagnose("T" + std::to_string(pct),
                 [t](const McmcChainResult& c, std::size_t r) { return TemperatureHeld(c.paths[r], t); });
    }

    // The position d links the measured value to the predictions. States without predictions
    // contribute none, and without any the quantiles are NaN.
    for (std::size_t d = 0; d < data_.size(); ++d) {
        std::vector<double> v;
        for (const auto& c : chains)
            for (const auto& p : c.predictions)
                if (d < p.size()) v.push_back(p[d]);
        std::sort(v.begin(), v.end());
        post.predictive.push_back({data_[d], Quantile(v, 0.025), Quantile(v, 0.5), Quantile(v, 0.975)});
    }

    // Evenly thinned recorded paths, in chain and step order.
    const auto keep = std::min<std::int64_t>(recorded, s.keepPaths);
    std::int64_t index = 0, nextKeep = 0, kept = 0;
    for (const auto& c : chains)
        for (const auto& p : c.paths) {
            // With 10 recorded paths and 4 to keep, the indices are 0, 2, 5 and 7. When none is to
            // be kept the condition fails at once, so the division by `keep` is not reached.
            if (kept < keep && index == nextKeep) {
                post.keptPaths.push_back(p);
                ++kept;
                nextKeep = kept * recorded / keep;
            }
            ++index;
        }
    return post;
}

}  // namespace kavra

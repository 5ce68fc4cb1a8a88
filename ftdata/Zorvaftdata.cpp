/*
 * Splits tracks and grains into populations by kinetic value and keeps a summary of each. After
 * the records change, UpdateKparRange finds the range and calls AssignPopulations; SetDividers
 * goes there directly with the range as it stands. AssignPopulations fills the index lists first,
 * then derives length statistics, pooled ages and kinetic summaries from them and hands the
 * representative values to params_. The lists index into lengths and ages, so they are out of date
 * once those vectors change, until the next UpdateKparRange. Streams carry the summaries as well,
 * and loading takes them as stored without recomputing.
 */
#include "ftdata/Zorvaftdata.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Nrutils.h"

namespace kavra {

namespace {

// Eighteen float64 values and three empty lists.
constexpr std::size_t kMinPopulationBlock = 18 * sizeof(double) + 3 * sizeof(std::uint32_t);

// A static object, so that Population can return a reference for an index that has no population.
const ftDataSummaryType& EmptySummary() {
    static const ftDataSummaryType empty;
    return empty;
}

void WriteIndexList(BinaryWriter& out, const std::vector<std::int32_t>& list) {
    out.WriteUInt32(static_cast<std::uint32_t>(list.size()));
    for (const std::int32_t v : list) out.WriteInt32(v);
}

std::vector<std::int32_t> ReadIndexList(BinaryReader& in) {
    // The count comes first, as WriteIndexList puts it; ReadCount is given the size one entry
    // takes in the stream.
    std::vector<std::int32_t> list(static_cast<std::size_t>(in.ReadCount(sizeof(std::int32_t))));
    for (std::int32_t& v : list) v = in.ReadInt32();
    return list;
}

}  // namespace

// Boundaries hold the range's lower end, the dividers in ascending order and the upper end, so n
// is the number of populations. Only the dividers are compared, and the first one not below the
// value decides. With {0, 1.5, 3, 5}, 1.5 falls in population 0, 2 in 1 and 3.2 in 2. Values
// beyond the outer ends land in the first or last population.
std::int32_t PopulationOfKpar(double kpar, const std::vector<double>& boundaries) {
    const std::int32_t n = static_cast<std::int32_t>(boundaries.size()) - 1;
    if (n <= 1) return 0;
    // Dividers are compared with the value as the grid held it, in single precision: 1.7 lies
    // above a divider placed at 1.7.
    const double v = static_cast<float>(kpar);
    for (std::int32_t j = 1; j < n; ++j)
        if (v <= boundaries[static_cast<std::size_t>(j)]) return j - 1;
    return n - 1;
}

zorvAFTData::zorvAFTData(zorvAFTParams& params) : params_(params) {}

// Sorting, histogram and length statistics all take their lengths from here, so they agree on
// whether the projected or the measured length counts. Switching the projection reaches the
// summaries only when the populations are assigned again.
double zorvAFTData::TrackLength(std::int32_t i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= lengths.size()) return 0.0;
    const tlType& t = lengths[static_cast<std::size_t>(i)];
    return params_.CaxisProjection() ? t.lengthC : t.length;
}

void zorvAFTData::UpdateKparRange() {
    SetChanged(true);
    if (lengths.empty() && ages.empty()) {
        kparMax_ = kparMin_ = 0.0;
    } else {
        // Starting values beyond any expected kinetic value, so that the first record replaces
        // both.
        kparMax_ = -1e30;
        kparMin_ = 1e30;
        for (const tlType& t : lengths) {
            kparMin_ = std::min(kparMin_, t.kpar);
            kparMax_ = std::max(kparMax_, t.kpar);
        }
        for (const ageType& a : ages) {
            kparMin_ = std::min(kparMin_, a.kpar);
            kparMax_ = std::max(kparMax_, a.kpar);
        }
    }
    // Comes after the range is set, because the two ends become the outer boundaries of the
    // populations.
    AssignPopulations();
}

// The dividers are not sorted here, and PopulationOfKpar relies on ascending order. One divider
// makes two populations, an empty list makes one.
void zorvAFTData::SetDividers(std::vector<double> dividers) {
    dividers_ = std::move(dividers);
    AssignPopulations();
}

const ftDataSummaryType& zorvAFTData::Population(std::int32_t i) const {
    if (i < 0 || i >= PopulationCount()) return EmptySummary();
    return populations_[static_cast<std::size_t>(i)];
}

void zorvAFTData::SortByLength(std::vector<std::int32_t>& idx) const {
    // The pairwise exchange takes quadratic time, so long lists go to stable_sort, which keeps
    // equal lengths in their incoming order. The exchange may not: for tracks 0, 1, 2 with lengths
    // 12, 12, 10 it swaps 0 with 2 and ends with 2, 1, 0, where a stable sort gives 2, 0, 1.
    if (idx.size() > kExchangeSortLimit) {
        std::stable_sort(idx.begin(), idx.end(),
                         [&](std::int32_t a, std::int32_t b) { return TrackLength(a) < TrackLength(b); });
        return;
    }
    // Pairwise exchange, which fixes the order of tracks of equal length as documents hold it.
    for (std::size_t l = 0; l < idx.size(); ++l)
        for (std::size_t m = l + 1; m < idx.size(); ++m)
            if (TrackLength(idx[l]) > TrackLength(idx[m])) std::swap(idx[l], idx[m]);
}

void zorvAFTData::AssignPopulations() {
    const bool anyData = !lengths.empty() || !ages.empty();
    // Going from no populations to some resets the population settings in params_. This has to be
    // tested before the resize below, which makes the list non-empty.
    if (populations_.empty() && anyData) params_.ResetPopulations();
    // Clearing the list here also means that the next data to arrive triggers the reset above
    // again.
    if (!anyData) {
        populations_.clear();
        return;
    }
    // With dividers 2 and 3 and a range of 1 to 5 this becomes {1, 2, 3, 5}; population k lies
    // between b[k] and b[k + 1].
    std::vector<double> b;
    b.reserve(dividers_.size() + 2);
    b.push_back(kparMin_);
    b.insert(b.end(), dividers_.begin(), dividers_.end());
    b.push_back(kparMax_);
    const std::size_t n = dividers_.size() + 1;
    // Resizing keeps the summaries already there, so the index lists have to be emptied before
    // they are filled again. The other fields are overwritten by the steps below.
    populations_.resize(n);
    for (ftDataSummaryType& p : populations_) {
        p.lengthIndices.clear();
        p.ageIndices.clear();
    }

    for (std::size_t t = 0; t < lengths.size(); ++t) {
        const std::int32_t k = n == 1 ? 0 : PopulationOfKpar(lengths[t].kpar, b);
        populations_[static_cast<std::size_t>(k)].lengthIndices.push_back(static_cast<std::int32_t>(t));
    }
    for (ftDataSummaryType& p : populations_) {
        SortByLength(p.lengthIndices);
        LengthStatistics(p);
    }

    for (std::size_t g = 0; g < ages.size(); ++g) {
        const std::int32_t k = n == 1 ? 0 : PopulationOfKpar(ages[g].kpar, b);
        populations_[static_cast<std::size_t>(k)].ageIndices.push_back(static_cast<std::int32_t>(g));
    }
    for (ftDataSummaryType& p : populations_) {
        PooledAge(p);
        // Zeroed on each assignment, so alt ages set or loaded earlier do not outlast the next
        // UpdateKparRange or SetDividers.
        p.altAge = p.altAgePlus = p.altAgeMinus = 0.0;
    }

    std::vector<double> kpars;
    kpars.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        // The two boundaries matter only for a population without members, which has no values of
        // its own to summarize.
        KineticSummary(populations_[k], b[k], b[k + 1]);
        kpars.push_back(populations_[k].kpar);
    }
    // Handed over once all are known, in population order, one value per population.
    params_.SetPopulationKpars(kpars);
}

void zorvAFTData::LengthStatistics(ftDataSummaryType& p) const {
    const std::size_t n = p.lengthIndices.size();
    // Summaries are reused between assignments, so everything is reset before the early returns;
    // otherwise a population that lost its tracks would keep old figures.
    p.meanLength = p.sdLength = p.skewness = p.kurtosis = p.seLength = p.meanLo = 0.0;
    p.histogram.assign(static_cast<std::size_t>(histogramBins), 0.0);
    if (n == 0) return;

    // A track outside 0 … 20 µm is counted in the end bin nearest to it, so that the histogram
    // still holds every track of the population.
    const double share = 1.0 / static_cast<double>(n);
    for (const std::int32_t i : p.lengthIndices) {
        const double v = TrackLength(i);
        // A NaN would pass through clamp unchanged and has no valid bin index. Infinite lengths
        // are left out of the histogram as well.
        if (!std::isfinite(v)) continue;
        // Bins are one unit wide: 12.7 goes to bin 12, and -0.3, whose floor is -1, to bin 0.
        const double bin = std::clamp(std::floor(v), 0.0, static_cast<double>(histogramBins - 1));
        p.histogram[static_cast<std::size_t>(bin)] += share;
    }

    // A single track has no spread, and the formulas below would divide by n - 1 = 0.
    if (n == 1) {
        p.meanLength = TrackLength(p.lengthIndices[0]);
        return;
    }
    double sum = 0.0, sum2 = 0.0, loSum = 0.0;
    for (const std::int32_t i : p.lengthIndices) {
        const double v = TrackLength(i);
        sum += v;
        sum2 += v * v;
        const tlType& t = lengths[static_cast<std::size_t>(i)];
        loSum += params_.CaxisProjection() ? t.loC : t.lo;
    }
    const double dn = static_cast<double>(n);
    p.meanLength = sum / dn;
    p.meanLo = loSum / dn;
    // Rounding can leave a tiny negative sum of squares for equal lengths.
    p.sdLength = std::sqrt(std::max(0.0, (sum2 - p.meanLength * p.meanLength * dn) / (dn - 1.0)));
    // With equal lengths the deviation is 0 and z would divide by it, so skewness and kurtosis
    // stay 0.
    if (p.sdLength > 0.0) {
        double s3 = 0.0, s4 = 0.0;
        for (const std::int32_t i : p.lengthIndices) {
            const double z = (TrackLength(i) - p.meanLength) / p.sdLength;
            s3 += z * z * z;
            s4 += z * z * z * z;
        }
        p.skewness = s3 / dn;
        // Subtracting 3 makes this the excess kurtosis, which is 0 for a normal distribution.
        p.kurtosis = s4 / dn - 3.0;
    }
    p.seLength = p.sdLength / std::sqrt(dn - 1.0);
}

void zorvAFTData::PooledAge(ftDataSummaryType& p) const {
    p.pooledAge = p.pooledAgePlus = p.pooledAgeMinus = p.pooledRelError = 0.0;
    std::vector<const ageType*> members;
    members.reserve(p.ageIndices.size());
    for (const std::int32_t i : p.ageIndices)
        if (i >= 0 && static_cast<std::size_t>(i) < ages.size()) members.push_back(&ages[static_cast<std::size_t>(i)]);
    if (members.empty()) return;

    if (members.size() == 1) {
        const ageType& g = *members.front();
        p.pooledAge = g.age;
        p.pooledAgeMinus = g.errMinus;
        p.pooledAgePlus = g.errPlus;
        // A lone grain keeps its stored age and errors. The calculation runs on a copy only to
        // obtain the relative error, which the record does not supply.
        ageType copy = g;
        CalculateAge(copy, p.pooledRelError);
    } else {
        ageType pooled;
        ClearAgeRecord(pooled);
        double ratio = 0.0, sigma2 = 0.0;
        // Summed in 64 bits so that adding many int32 counts cannot overflow before the clamp
        // below.
        std::int64_t ns = 0, ni = 0;
        for (const ageType* g : members) {
            ns += g->ns;
            ni += g->ni;
            // Each ratio is weighted by its area, and the pooled record then takes area 1. Ratios
            // 0.1 and 0.2 on areas 2 and 3 give 0.2 + 0.6 = 0.8.
            ratio += g->ratio * g->area;
            // Errors add in quadrature: 0.01 on each of those two ratios gives 0.02 and 0.03, and
            // the root of 0.0013 is about 0.036.
            sigma2 += (g->ratioSigma * g->area) * (g->ratioSigma * g->area);
        }
        // Counts are bounded by the 200 grid rows in practice; a record with absurd counts is
        // held at the int32 range rather than wrapped.
        pooled.ns = static_cast<std::int32_t>(std::clamp<std::int64_t>(ns, INT32_MIN, INT32_MAX));
        if (zetaMode == kZetaLaIcpms) {
            pooled.area = 1.0;
            pooled.ratio = ratio;
            pooled.ratioSigma = std::sqrt(sigma2);
        } else {
            pooled.ni = static_cast<std::int32_t>(std::clamp<std::int64_t>(ni, INT32_MIN, INT32_MAX));
        }
        CalculateAge(pooled, p.pooledRelError);
        p.pooledAge = pooled.age;
        p.pooledAgePlus = pooled.errPlus;
        p.pooledAgeMinus = pooled.errMinus;
    }
    // Turns distances into bounds: 20 and 25 around an age of 100 become 80 and 125.
    if (uncertaintyMode == kUncertainty95Interval) {
        p.pooledAgeMinus = p.pooledAge - p.pooledAgeMinus;
        p.pooledAgePlus = p.pooledAge + p.pooledAgePlus;
    }
}

// Needs index lists that match lengths and ages, since it uses them without a bounds check;
// AssignPopulations has just built them when it calls this.
void zorvAFTData::KineticSummary(ftDataSummaryType& p, double lo, double hi) const {
    if (p.lengthIndices.empty() && p.ageIndices.empty()) {
        p.kparMin = lo;
        p.kparMax = hi;
        p.kparMid = (lo + hi) / 2.0;
        p.kparMean = p.kparMid;
    } else {
        // Minimum and maximum start from a real member, a track if there is one and otherwise a
        // grain.
        double first = p.lengthIndices.empty() ? ages[static_cast<std::size_t>(p.ageIndices.front())].kpar
                                               : lengths[static_cast<std::size_t>(p.lengthIndices.front())].kpar;
        p.kparMin = p.kparMax = first;
        double trackSum = 0.0, grainSum = 0.0;
        for (const std::int32_t i : p.lengthIndices) {
            const double v = lengths[static_cast<std::size_t>(i)].kpar;
            p.kparMin = std::min(p.kparMin, v);
            p.kparMax = std::max(p.kparMax, v);
            trackSum += v;
        }
        for (const std::int32_t i : p.ageIndices) {
            const double v = ages[static_cast<std::size_t>(i)].kpar;
            p.kparMin = std::min(p.kparMin, v);
            p.kparMax = std::max(p.kparMax, v);
            grainSum += v;
        }
        p.kparMid = (p.kparMin + p.kparMax) / 2.0;
        // A grain's value weighs as much as ageKparWeight tracks'.
        const double w = params_.AgeKparWeight();
        const double weight =
            w * static_cast<double>(p.ageIndices.size()) + static_cast<double>(p.lengthIndices.size());
        // Tracks at 1 and 2 and one grain at 4 with w = 2 give (3 + 8) / 4 = 2.75, while the
        // middle is 2.5. The weight is 0 when w is 0 and the population holds only grains; the
        // middle then stands in.
        p.kparMean = weight != 0.0 ? (trackSum + w * grainSum) / weight : p.kparMid;
    }
    p.kpar = params_.KparRepresentative() != 0 ? p.kparMean : p.kparMid;
}

std::string zorvAFTData::KparRangeText(std::int32_t i) const {
    if (i < 0 || i >= PopulationCount()) return "-";
    const ftDataSummaryType& p = populations_[static_cast<std::size_t>(i)];
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.2f - %.2f", p.kparMin, p.kparMax);
    return buf;
}

PopulationAge zorvAFTData::GetPopulationAge(std::int32_t i) const {
    const ftDataSummaryType& p = Population(i);
    if (altAgeSelected_ != 0) return {p.altAge, p.altAgePlus, p.altAgeMinus};
    return {p.pooledAge, p.pooledAgePlus, p.pooledAgeMinus};
}

PopulationAgeForFit zorvAFTData::GetPopulationAgeForFit(std::int32_t i) const {
    const ftDataSummaryType& p = Population(i);
    // The relative error is the one set along with the pooled age, and it accompanies either
    // choice of age.
    return {altAgeSelected_ != 0 ? p.altAge : p.pooledAge, p.pooledRelError};
}

bool zorvAFTData::PopulationHasNoAges(std::int32_t i) const {
    return Population(i).ageIndices.empty();
}

ChiSquareResult zorvAFTData::CalcChiSquare(std::int32_t i) const {
    std::vector<const ageType*> counted;
    for (const std::int32_t g : Population(i).ageIndices) {
        // Index lists can also come straight from a stream, so an index outside ages is passed
        // over.
        if (g < 0 || static_cast<std::size_t>(g) >= ages.size()) continue;
        const ageType& a = ages[static_cast<std::size_t>(g)];
        if (a.ns > 0) counted.push_back(&a);
    }
    ChiSquareResult r;
    // One less than the grains with spontaneous tracks, and -1 when there are none.
    r.degreesOfFreedom = static_cast<std::int32_t>(counted.size()) - 1;
    double s = 0.0, in = 0.0;
    for (const ageType* a : counted) {
        s += a->ns;
        in += a->ni;
    }
    const double total = s + in;
    if (total == 0.0) return r;
    for (const ageType* a : counted) {
        const double m = static_cast<double>(a->ns) + static_cast<double>(a->ni);
        // The counts expected if all grains shared one ratio. Grains with Ns 10, Ni 20 and Ns 20,
        // Ni 10 have 30 tracks each and expect 15 and 15; the four terms of 25 / 15 add up to
        // about 6.67.
        const double es = s * m / total;
        const double ei = in * m / total;
        // No induced tracks at all (LA-ICPMS grains): that term has nothing to compare.
        if (ei > 0.0) r.chiSquare += (a->ni - ei) * (a->ni - ei) / ei;
        if (es > 0.0) r.chiSquare += (a->ns - es) * (a->ns - es) / es;
    }
    return r;
}

bool zorvAFTData::PassesChiSquareTest(std::int32_t i) const {
    const ChiSquareResult r = CalcChiSquare(i);
    // Fewer than two counted grains leave nothing to compare, which counts as passing.
    if (r.degreesOfFreedom < 1) return true;
    // Written as a negation, so exactly 0.95 passes and so does a NaN.
    return !(ChiSquareProbability(r.chiSquare, r.degreesOfFreedom) > 0.95);
}

// The base record goes first, and the order of the fields after it is the format: LoadFromStream
// reads them back by position alone.
std::int32_t zorvAFTData::SaveToStream(BinaryWriter& out) const {
    if (zorvFTData::SaveToStream(out)) return 1;
    return GuardRecord([&] {
        out.WriteInt32(kExtendedRecordVersion);
        out.WriteInt32(altAgeSelected_);
        out.WriteFloat64(kparMax_);
        out.WriteFloat64(kparMin_);
        out.WriteUInt32(static_cast<std::uint32_t>(dividers_.size()));
        for (const double d : dividers_) out.WriteFloat64(d);
        out.WriteUInt32(static_cast<std::uint32_t>(populations_.size()));
        for (const ftDataSummaryType& p : populations_) {
            for (const double v : {p.meanLength, p.sdLength, p.skewness, p.kurtosis, p.seLength, p.meanLo, p.pooledAge,
                                   p.pooledAgePlus, p.pooledAgeMinus, p.altAge, p.altAgePlus, p.altAgeMinus,
                                   p.pooledRelError, p.kpar, p.kparMin, p.kparMax, p.kparMid, p.kparMean})
                out.WriteFloat64(v);
            WriteIndexList(out, p.lengthIndices);
            WriteIndexList(out, p.ageIndices);
            out.WriteUInt32(static_cast<std::uint32_t>(p.histogram.size()));
            for (const double h : p.histogram) out.WriteFloat64(h);
        }
    });
}

std::int32_t zorvAFTData::LoadFromStream(BinaryReader& in) {
    if (zorvFTData::LoadFromStream(in)) return 1;
    return GuardRecord([&] {
        in.ReadInt32();  // version, not tested
        altAgeSelected_ = in.ReadInt32();
        kparMax_ = in.ReadFloat64();
        kparMin_ = in.ReadFloat64();
        // Read into a local list, so dividers_ is replaced only when all values have been read.
        std::vector<double> dividers(static_cast<std::size_t>(in.ReadCount(sizeof(double))));
        for (double& d : dividers) d = in.ReadFloat64();
        dividers_ = std::move(dividers);
        // The least one population can occupy is 18 * 8 + 3 * 4 = 156 bytes, namely its values and
        // three list lengths.
        const std::int32_t count = in.ReadCount(kMinPopulationBlock);
        populations_.assign(static_cast<std::size_t>(count), ftDataSummaryType{});
        for (ftDataSummaryType& p : populations_) {
            // Must name the fields in the same order as SaveToStream; two exchanged entries would
            // swap their values without any error.
            for (double* v :
                 {&p.meanLength, &p.sdLength, &p.skewness, &p.kurtosis, &p.seLength, &p.meanLo, &p.pooledAge,
                  &p.pooledAgePlus, &p.pooledAgeMinus, &p.altAge, &p.altAgePlus, &p.altAgeMinus, &p.pooledRelError,
                  &p.kpar, &p.kparMin, &p.kparMax, &p.kparMid, &p.kparMean})
                *v = in.ReadFloat64();
            p.lengthIndices = ReadIndexList(in);
            p.ageIndices = ReadIndexList(in);
            // The length comes from the stream and may differ from histogramBins until
            // LengthStatistics lays the histogram out again.
            p.histogram.assign(static_cast<std::size_t>(in.ReadCount(sizeof(double))), 0.0);
            for (double& h : p.histogram) h = in.ReadFloat64();
        }
    });
}

}  // namespace kavra

/*
 * Keeps a set of population slots and derives what each holds from a kinetic parameter value:
 * annealing constants and observable cuts from the current annealing model, and an initial length
 * from either a constant or the kinetics table. Setting a value computes the constants but leaves
 * l0 as it was until the lengths are recomputed. The slots and the modelled flags are parallel
 * lists whose length must equal populationCount_, and the list of modelled indices is rebuilt from
 * the flags whenever they change.
 */
#include "aft/Zorvaftparams.h"

#include <cmath>
#include <cstdio>

namespace kavra {

namespace {

// Seven zero bytes after the one-byte flag bring a record to 6 * 8 + 1 + 7 = 56 bytes. Saving and
// loading must use the same padding, or the fields after the first population shift.
constexpr std::size_t kPopulationPadding = 7;
constexpr std::size_t kPopulationRecordSize = 6 * sizeof(double) + 1 + kPopulationPadding;

}  // namespace

zorvAFTParams::zorvAFTParams()
    : populations_(static_cast<std::size_t>(kDefaultPopulationCount)),
      modelled_(static_cast<std::size_t>(kDefaultPopulationCount), 0) {
    populations_[0].defined = true;
    modelled_[0] = 1;
    RebuildModelledIndices();
}

// Refreshes initial lengths only. rmr0, kappa and rmrCut are worked out from the kind in
// SetPopulationKpar, so they keep their values here.
void zorvAFTParams::SetKineticKind(std::int32_t kind) {
    kparKind_ = kind;
    // Every population with a Kpar follows the new kind, modelled or not, so a population that is
    // modelled later does not carry an initial length of the previous kind.
    if (l0Source_ == kL0FromKpar) {
        for (auto& p : populations_) {
            if (p.defined) p.l0 = kinetics_.InitialLength(kparKind_, caxisProjection_, p.kpar);
        }
    }
}

void zorvAFTParams::SetL0Source(std::int32_t source) {
    l0Source_ = source;
    RecomputeL0s();
}

void zorvAFTParams::SetConstantL0(double value) {
    constantL0_ = value;
    if (l0Source_ == kL0Constant) RecomputeL0s();
}

// With the default 16.3 and projection on, the result is (16.3 + 6.655) / 1.381, about 16.62.
// constantL0_ itself stays unprojected, so switching the flag back and forth loses nothing.
double zorvAFTParams::ConstantL0() const {
    // Empirical relation between mean and c-axis projected initial lengths.
    return caxisProjection_ ? (constantL0_ + 6.655) / 1.381 : constantL0_;
}

// Overwrites lengths put in by SetPopulationL0. A source other than kL0Constant takes the kinetics
// path, and undefined slots keep their old number.
void zorvAFTParams::RecomputeL0s() {
    for (auto& p : populations_) {
        if (!p.defined) continue;
        p.l0 = l0Source_ == kL0Constant ? ConstantL0() : kinetics_.InitialLength(kparKind_, caxisProjection_, p.kpar);
    }
}

// Uses the kind, the current annealing model and the two observable limits as they are now; a
// later change to these does not reach the slot's constants until its value is set again.
void zorvAFTParams::SetPopulationKpar(std::int32_t i, double x) {
    if (!ValidIndex(i)) return;
    const zorvAFTAnnealingModel& model = annealingModels_.CurrentModel();
    AFTPopulation& p = populations_[static_cast<std::size_t>(i)];
    p.rCut = model.caxisCapable ? minObservableRc_ : minObservableR_;
    p.kpar = x;
    if (model.populationSupport) {
        const KparKinetics k = zorvAFTKinetics::KineticsFromKpar(kparKind_, x);
        p.rmr0 = k.rmr0;
        p.kappa = k.kappa;
        p.rmrCut = MostResistantCut(p.rCut, p.rmr0, p.kappa);
    } else {
        // Without population support there is one scale: rmr0 = 0 and kappa = 1 stand for no
        // conversion, and both cuts are equal.
        p.rmr0 = 0.0;
        p.kappa = 1.0;
        p.rmrCut = p.rCut;
    }
    p.defined = true;
}

// Values past the last slot are ignored. Slots past the last value become undefined but keep their
// numbers and modelled flags: with six slots and two values, slots 2 to 5 are undefined.
void zorvAFTParams::SetPopulationKpars(std::span<const double> values) {
    for (std::int32_t i = 0; i < populationCount_; ++i) {
        if (static_cast<std::size_t>(i) < values.size())
            SetPopulationKpar(i, values[static_cast<std::size_t>(i)]);
        else
            populations_[static_cast<std::size_t>(i)].defined = false;
    }
}

void zorvAFTParams::SetPopulationL0(std::int32_t i, double value) {
    if (ValidIndex(i)) populations_[static_cast<std::size_t>(i)].l0 = value;
}

void zorvAFTParams::SetPopulationModelled(std::int32_t i, bool flag) {
    if (!ValidIndex(i)) return;
    modelled_[static_cast<std::size_t>(i)] = flag ? 1 : 0;
    RebuildModelledIndices();
}

void zorvAFTParams::SetPopulationCount(std::int32_t n) {
    if (n < 0) return;
    // The count and both lists change together because ValidIndex tests only the count before the
    // lists are indexed unchecked. Added slots are undefined and not modelled.
    populationCount_ = n;
    populations_.resize(static_cast<std::size_t>(n));
    modelled_.resize(static_cast<std::size_t>(n), 0);
    RebuildModelledIndices();
}

void zorvAFTParams::ResetPopulations() {
    for (std::size_t i = 0; i < populations_.size(); ++i) {
        populations_[i].defined = i == 0;
        modelled_[i] = i == 0 ? 1 : 0;
    }
    RebuildModelledIndices();
}

bool zorvAFTParams::IsModelled(std::int32_t i) const {
    return ValidIndex(i) && modelled_[static_cast<std::size_t>(i)] != 0;
}

void zorvAFTParams::RebuildModelledIndices() {
    modelledIndices_.clear();
    for (std::size_t i = 0; i < modelled_.size(); ++i) {
        if (modelled_[i] != 0) modelledIndices_.push_back(static_cast<std::int32_t>(i));
    }
}

std::string zorvAFTParams::KparText(std::int32_t i) const {
    if (!ValidIndex(i) || !populations_[static_cast<std::size_t>(i)].defined) return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", populations_[static_cast<std::size_t>(i)].kpar);
    return buf;
}

std::string zorvAFTParams::L0Text(std::int32_t i) const {
    if (!ValidIndex(i) || !populations_[static_cast<std::size_t>(i)].defined) return "-";
    // At least two integer digits, as in 09.50; the sign stays in front of the digits.
    const double v = populations_[static_cast<std::size_t>(i)].l0;
    char buf[64];
    // The width of five pads 9.5 to 09.50. Formatting the absolute value keeps a minus sign from
    // using up one of those places, so -9.5 gives -09.50, and the zero test drops the sign of
    // negative zero.
    std::snprintf(buf, sizeof buf, "%s%05.2f", std::signbit(v) && v != 0.0 ? "-" : "", std::fabs(v));
    return buf;
}

std::int32_t zorvAFTParams::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(1);
        out.WriteInt32(kparKind_);
        out.WriteInt32(populationCount_);
        out.WriteInt32(kparRepresentative_);
        out.WriteFloat64(ageKparWeight_);
        out.WriteBool(caxisProjection_);
        out.WriteFloat64(minObservableRc_);
        out.WriteFloat64(minObservableR_);
        out.WriteInt32(l0Source_);
        out.WriteFloat64(constantL0_);
        // The reader expects as many slots and flags as the count in the header, so both lists
        // must match populationCount_ in length.
        for (const auto& p : populations_) {
            out.WriteFloat64(p.kpar);
            out.WriteFloat64(p.rmr0);
            out.WriteFloat64(p.kappa);
            out.WriteFloat64(p.l0);
            out.WriteFloat64(p.rCut);
            out.WriteFloat64(p.rmrCut);
            out.WriteBool(p.defined);
            out.WriteZeros(kPopulationPadding);
        }
        for (const auto m : modelled_) out.WriteInt32(m);
        out.WriteInt32(static_cast<std::int32_t>(modelledIndices_.size()));
        for (const auto i : modelledIndices_) out.WriteInt32(i);
        if (kinetics_.SaveToStream(out)) throw StreamError("kinetics record");
        if (annealingModels_.SaveToStream(out)) throw StreamError("annealing model record");
        if (projection_.SaveToStream(out)) throw StreamError("projection record");
    });
}

std::int32_t zorvAFTParams::LoadFromStream(BinaryReader& in) {
    const std::int32_t result = GuardRecord([&] {
        in.ReadInt32();
        kparKind_ = in.ReadInt32();
        const std::int32_t count = in.ReadInt32();
        // Tested before the cast to size_t, where a negative number would turn into a huge one.
        if (count < 0) throw StreamError("Negative population count");
        kparRepresentative_ = in.ReadInt32();
        ageKparWeight_ = in.ReadFloat64();
        caxisProjection_ = in.ReadBool();
        minObservableRc_ = in.ReadFloat64();
        minObservableR_ = in.ReadFloat64();
        l0Source_ = in.ReadInt32();
        constantL0_ = in.ReadFloat64();
        // Both population lists must be in the file before any slot changes.
        in.RequireRemaining(static_cast<std::size_t>(count) * (kPopulationRecordSize + sizeof(std::int32_t)));
        // The object keeps its own number of slots. With six slots, a file of eight has records 6
        // and 7 read and dropped, and a file of four leaves slots 4 and 5 reset and unmodelled.
        const std::size_t slots = populations_.size();
        for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
            AFTPopulation p;
            p.kpar = in.ReadFloat64();
            p.rmr0 = in.ReadFloat64();
            p.kappa = in.ReadFloat64();
            p.l0 = in.ReadFloat64();
            p.rCut = in.ReadFloat64();
            p.rmrCut = in.ReadFloat64();
            p.defined = in.ReadBool();
            in.Skip(kPopulationPadding);
            if (k < slots) populations_[k] = p;
        }
        for (std::size_t k = static_cast<std::size_t>(count); k < slots; ++k) populations_[k] = AFTPopulation{};
        for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
            const std::int32_t m = in.ReadInt32();
            if (k < slots) modelled_[k] = m;
        }
        for (std::size_t k = static_cast<std::size_t>(count); k < slots; ++k) modelled_[k] = 0;
        // The stored list of modelled indices repeats the flags; it is rebuilt from them.
        const std::int32_t indexCount = in.ReadCount(sizeof(std::int32_t));
        in.Skip(static_cast<std::size_t>(indexCount) * sizeof(std::int32_t));
        if (kinetics_.LoadFromStream(in)) throw StreamError("kinetics record");
        if (annealingModels_.LoadFromStream(in)) throw StreamError("annealing model record");
        if (projection_.LoadFromStream(in)) throw StreamError("projection record");
    });
    // Runs after the guarded block, so the index list matches the flags even when loading stopped
    // part way.
    RebuildModelledIndices();
    return result;
}

}  // namespace kavra

// Grain set-up: shells, composition, alpha retention and redistribution, parent totals,
// retention factors and the calculator record.

#include "he/Zorvhecalculator.h"

#include <algorithm>
#include <cmath>

#include "he/Zorvhedamagehistory.h"

namespace kavra {

namespace {

constexpr double kPi = 3.1415926535;
// Total U splits by the natural 238U/235U ratio of 137.88.
constexpr double kU235PerU = 0.00725268349289237;
constexpr double kU238PerU = 0.9927473165071077;

// Linear interpolation of a profile at fractions of the radius that only grow, with one running
// node index. Positions beyond the end nodes extrapolate the end segments; an empty profile
// gives `fallback` and a single node its own value.
class ProfileWalker {
public:
    ProfileWalker(const std::vector<zoningNodeType>& nodes, double fallback) : nodes_(nodes), fallback_(fallback) {}

    double At(double x) {
        if (nodes_.empty()) return fallback_;
        if (nodes_.size() == 1) return nodes_[0].ppm;
        while (j_ + 2 < nodes_.size() && x > nodes_[j_ + 1].position) ++j_;
        const zoningNodeType& a = nodes_[j_];
        const zoningNodeType& b = nodes_[j_ + 1];
        const double width = b.position - a.position;
        if (!(width > 0.0)) return x <= a.position ? a.ppm : b.ppm;
        return a.ppm + (x - a.position) / width * (b.ppm - a.ppm);
    }

private:
    const std::vector<zoningNodeType>& nodes_;
    double fallback_;
    std::size_t j_ = 0;
};

}  // namespace

zorvHeCalculator::zorvHeCalculator(zorvHeParams& params) : params_(params) {
    SetPrecision(2);
    CheckValid();
    Setup();
    UpdateRetentionFactors();
}

void zorvHeCalculator::SetPrecision(std::int32_t level) {
    precision_ = level;
    switch (level) {
        case 0:
            gridExponent_ = 7;
            maxTempStep_ = 10.0;
            break;
        case 1:
            gridExponent_ = 8;
            maxTempStep_ = 5.0;
            break;
        case 2:
            gridExponent_ = 9;
            maxTempStep_ = 2.0;
            break;
        default:
            break;
    }
    Setup();
}

void zorvHeCalculator::SetGeometry(std::int32_t geometry) {
    geometry_ = geometry;
    Setup();
}

bool zorvHeCalculator::ParamsValid() const {
    const double radius = params_.Radius();
    // An infinite radius would make every node position meaningless.
    if (!(radius > 0.0 && std::isfinite(radius))) return false;
    // Damage kinetics replace the calibration's E and D0.
    if (params_.Damage().damageModel != kDamageFixed) return DamageProblem().empty();
    const double e = params_.Calibrations().Current().activationEnergy;
    return e > 1.0 && e < 1000.0;
}

std::string zorvHeCalculator::DamageProblem() const {
    return CheckDamageSettings(params_.Damage());
}

const zorvHeMineral& zorvHeCalculator::GrainMineral() const {
    const zorvHeMinerals& minerals = params_.Minerals();
    switch (params_.Damage().damageModel) {
        case kDamageRdaam:
            return minerals.Mineral(zorvHeMinerals::kApatite);
        case kDamageZrdaam:
            return minerals.Mineral(zorvHeMinerals::kZircon);
        default:
            return minerals.Current();
    }
}

// Volume averages on the grain's own grid (the parent totals over R³ and the alpha count), as
// atoms per gram; for an unzoned grain these are the typed ppm.
void zorvHeCalculator::SetDamageComposition() {
    const double grid = (nodeCount_ + 0.5) * dr_;
    const double volume = grid * grid * grid;
    const double u238 = parentU238_ / 8.0 / volume;
    const double u235 = parentU235_ / 7.0 / volume;
    const double th232 = parentTh232_ / 6.0 / volume;
    eU_ = u238 + u235 + kEUThoriumWeight * th232;
    const double perPpmU = 1e-6 * kAvogadro / kMolarMassU;
    bulkAtoms_ = {u238 * perPpmU, u235 * perPpmU, th232 * 1e-6 * kAvogadro / kMolarMassTh};
}

bool zorvHeCalculator::CheckValid() {
    valid_ = ParamsValid();
    return valid_;
}

void zorvHeCalculator::Setup() {
    // `valid` can be stale after a document was read; the set-up never runs on parameters that
    // would put nodes at nonsensical radii.
    if (suspended_ || !valid_ || !ParamsValid()) return;

    const std::int32_t n = (1 << gridExponent_) + 1;
    const auto nodes = static_cast<std::size_t>(n);
    nodeCount_ = n;
    span_ = n - 1;
    halfSpan_ = (n - 1) / 2;
    setupExponent_ = gridExponent_;
    for (auto* a : {&alphaU238_, &alphaU235_, &alphaTh232_, &rhs_, &u_, &shellHe_, &cU238_, &cU235_, &cTh232_, &radius_,
                    &makeU238_, &makeU235_, &makeTh232_, &shellArea_})
        a->assign(nodes, 0.0);
    pivots_.assign(kPivotLanes * nodes, 0.0);
    pivotBeta_.fill(std::nan(""));  // the pivots belong to the old grid
    onsetWeightsReady_ = false;

    SetComposition();
    const double radiusMicrons = params_.Radius();
    dr_ = radiusMicrons * 0.0001 / (n + 0.5);
    SetAlphaFactors();

    // Parent totals: shell volumes without 4π/3, the outer half shell closed with the last node.
    parentU238_ = parentU235_ = parentTh232_ = 0.0;
    double v = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double x = (i + 1) * dr_;
        const double x3 = x * x * x;
        parentU238_ += (x3 - v) * cU238_[i];
        parentU235_ += (x3 - v) * cU235_[i];
        parentTh232_ += (x3 - v) * cTh232_[i];
        v = x3;
    }
    {
        const double x = n * dr_ + 0.5 * dr_;
        const double x3 = x * x * x;
        parentU238_ += (x3 - v) * cU238_[nodes - 1];
        parentU235_ += (x3 - v) * cU235_[nodes - 1];
        parentTh232_ += (x3 - v) * cTh232_[nodes - 1];
    }
    parentU238_ *= 8.0;
    parentU235_ *= 7.0;
    parentTh232_ *= 6.0;
    SetDamageComposition();

    const zorvHeCalibrations& calibrations = params_.Calibrations();
    activationEnergy_ = calibrations.Current().activationEnergy;
    d0_ = calibrations.CurrentD0(radiusMicrons);

    // What each node makes per unit decay of each chain stays fixed along every path.
    for (std::size_t j = 0; j < nodes; ++j) {
        const double r = (static_cast<double>(j) + 0.5) * dr_;
        radius_[j] = r;
        makeU238_[j] = 8.0 * alphaU238_[j] * cU238_[j] * r;
        makeTh232_[j] = 6.0 * alphaTh232_[j] * cTh232_[j] * r;
        makeU235_[j] = 7.0 * alphaU235_[j] * cU235_[j] * r;
        shellArea_[j] = 4.0 * kPi * r * r;
    }

    profile_.resize(nodes + 1, 0.0f);
    profileRadius_.resize(nodes + 1, 0.0f);
    for (std::size_t j = 0; j <= nodes; ++j)
        profileRadius_[j] = static_cast<float>((static_cast<double>(j) + 0.5) / (n + 0.5));
}

void zorvHeCalculator::SetComposition() {
    const std::int32_t n = nodeCount_;
    if (!params_.Zoned()) {
        const double u = params_.Uppm();
        const double th = params_.Thppm();
        for (std::int32_t i = 0; i < n; ++i) {
            cU238_[i] = u * 136.88 * kU235PerU;
            cU235_[i] = u * kU235PerU;
            cTh232_[i] = th;
        }
        return;
    }
    ProfileWalker u(params_.UZoning(), params_.Uppm());
    ProfileWalker th(params_.ThZoning(), params_.Thppm());
    for (std::int32_t k = 0; k < n; ++k) {
        const double x = (k + 0.5) / (n + 0.5);
        cTh232_[k] = th.At(x);
        const double total = u.At(x);
        cU238_[k] = total * kU238PerU;
        cU235_[k] = total * kU235PerU;
    }
}

double zorvHeCalculator::AlphaEjection(double r, double stop) const {
    const double radius = params_.Radius();
    if (radius - stop >= r) return 1.0;
    // Share of the alphas emitted at radius r that stop inside the sphere.
    const double f = (r * r + radius * radius - stop * stop) / (2.0 * r);
    const double factor = (f - r) / (2.0 * stop) + 0.5;
    return factor < 0.0 ? 0.0 : factor;
}

double zorvHeCalculator::AlphaRedistribution(std::span<const double> c, std::int32_t i, double r, double stop,
                                             double h) const {
    if (c[static_cast<std::size_t>(i)] == 0.0) return 1.0;
    const double radius = params_.Radius();
    const std::int32_t n = nodeCount_;
    const std::int32_t g = redistributionSamples_;
    const double perNode = 1.0 / (dr_ * 10000.0);  // node index per µm
    const double last = c[static_cast<std::size_t>(n - 1)];
    const double base = stop * stop - r * r;
    double sum = 0.0;
    for (std::int32_t k = -g; k <= g; ++k) {
        const double e = k * h + r;
        // Where an alpha emitted at r in the direction cos θ = k h / S comes to rest.
        const double rho = std::sqrt(base + 2.0 * e * r);
        // rho grows with k: once one sample left the grain every later one does too. In small
        // grains that is nearly all of the up to 40 001 samples per node.
        if (rho > radius) break;
        if (!(rho <= radius)) continue;  // below the root's domain by rounding
        const double hIndex = rho * perNode - 0.5;
        if (hIndex >= n - 1) {
            sum += last;
        } else if (hIndex < 0.0) {
            // Inside the innermost half node: the profile is symmetric about the centre, so the
            // mirror node below the centre holds the same concentration as node 0.
            sum += c[0];
        } else {
            const auto l = static_cast<std::size_t>(hIndex);  // floor, hIndex being ≥ 0
            const double f = hIndex - static_cast<double>(l);
            sum += c[l] * (1.0 - f) + c[l + 1] * f;
        }
    }
    return sum / (2 * g + 1) / c[static_cast<std::size_t>(i)];
}

void zorvHeCalculator::SetAlphaFactors() {
    const std::int32_t n = nodeCount_;
    const double radius = params_.Radius();
    const zorvHeMineral& mineral = GrainMineral();
    // More samples for small grains, so that they still resolve the shells; grains below
    // 0.1 µm (no real grain) keep the count of 0.1 µm.
    const double perRadius = std::min(std::ceil(20.0 / radius), 200.0);
    const std::int32_t g = 100 * static_cast<std::int32_t>(perRadius);
    redistributionSamples_ = g;
    const std::int32_t mode = params_.AlphaMode();
    struct Chain {
        std::vector<double>* alpha;
        const std::vector<double>* c;
        double stop;
    };
    const Chain chains[] = {{&alphaU238_, &cU238_, mineral.stopU238},
                            {&alphaU235_, &cU235_, mineral.stopU235},
                            {&alphaTh232_, &cTh232_, mineral.stopTh232}};
    for (const Chain& chain : chains) {
        const double h = 2.0 * chain.stop / (2 * g + 1);
        std::vector<double>& alpha = *chain.alpha;
        for (std::int32_t i = 0; i < n; ++i) {
            const double r = (i + 0.5) * dr_ * 10000.0;
            switch (mode) {
                case kAlphaEjection:
                    alpha[static_cast<std::size_t>(i)] = AlphaEjection(r, chain.stop);
                    break;
                case kAlphaRedistribution:
                    alpha[static_cast<std::size_t>(i)] = AlphaRedistribution(*chain.c, i, r, chain.stop, h);
                    break;
                default:
                    alpha[static_cast<std::size_t>(i)] = 1.0;
                    break;
            }
        }
    }
}

void zorvHeCalculator::UpdateRetentionFactors() {
    if (!valid_) {
        ftAll_ = ftU238_ = ftU235_ = ftTh232_ = 1.0f;
        return;
    }
    constexpr double p238 = 3.9326e-17, p235 = 2.184623e-16, p232 = 9.40686e-18;
    double all = 0.0, allDen = 0.0, u238 = 0.0, u238Den = 0.0, u235 = 0.0, u235Den = 0.0, th = 0.0, thDen = 0.0;
    const std::size_t n = alphaU238_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double outer = (static_cast<double>(i) + 1.0) * dr_;
        const double inner = static_cast<double>(i) * dr_;
        const double w = outer * outer * outer - inner * inner * inner;
        all += w * (alphaU238_[i] * cU238_[i] * p238 + alphaU235_[i] * cU235_[i] * p235 +
                    alphaTh232_[i] * cTh232_[i] * p232);
        allDen += w * (cU238_[i] * p238 + cU235_[i] * p235 + cTh232_[i] * p232);
        u238 += w * alphaU238_[i] * cU238_[i];
        u238Den += w * cU238_[i];
        u235 += w * alphaU235_[i] * cU235_[i];
        u235Den += w * cU235_[i];
        th += w * alphaTh232_[i] * cTh232_[i];
        thDen += w * cTh232_[i];
    }
    auto ratio = [](double num, double den) { return den == 0.0 ? 0.0f : static_cast<float>(num / den); };
    ftAll_ = ratio(all, allDen);
    ftU238_ = ratio(u238, u238Den);
    ftU235_ = ratio(u235, u235Den);
    ftTh232_ = ratio(th, thDen);
}

std::int32_t zorvHeCalculator::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(1);
        out.WriteInt32(precision_);
    });
}

std::int32_t zorvHeCalculator::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] {
        in.ReadInt32();
        const std::int32_t precision = in.ReadInt32();
        SetPrecision(precision);
    });
}

}  // namespace kavra

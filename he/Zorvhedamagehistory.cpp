// Damage cohorts along a path and the diffusivity they give.
//
// A cohort's annealing state is kept as f = (ln t − C2) / (ln(1/T) − C3), the part of the
// fanning-curvilinear law that does not depend on temperature: at the next step's temperature its
// equivalent time is exp(C2 + a·f) with a = ln(1/T) − C3, and after the step f becomes
// (ln(teq + Δt) − C2) / a. This is the equivalent-time method without going through r and back.

#include "he/Zorvhedamagehistory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace kavra {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// x^y for x ≥ 0 by way of the logarithm: several times faster than pow for these exponents, and
// within a few units in the last place of it.
double Power(double x, double y) {
    return std::exp(y * std::log(x));
}

// The live cohorts before one interval of a path.
struct CohortState {
    std::size_t interval = 0;
    std::vector<double> f, rho;
    std::vector<std::size_t> id;
};

// Cohorts that still count, oldest first, annealed one step at a time.
class CohortAnnealer {
public:
    explicit CohortAnnealer(const DamageAnnealingRule& rule) : rule_(rule) {}

    // Anneals every live cohort through a step of dt seconds at `kelvin`, then adds the cohort
    // born in it (unless `born` is false: it carries nothing).
    void Step(double dt, double kelvin, std::size_t id, bool born) {
        if (!(dt > 0.0)) {
            // A jump: no time passes, nothing anneals; a cohort of no duration is unannealed.
            if (born) Add(-kInfinity, id);
            return;
        }
        const double a = -std::log(kelvin) - rule_.C3;
        if (!(a > 0.0) || !std::isfinite(a)) {
            // Beyond the law's range of temperature (thousands of kelvin): everything anneals.
            Clear();
            return;
        }
        const double y = std::log(dt);
        const double inverseA = 1.0 / a;
        const std::size_t n = f_.size();
        std::size_t kept = 0;
        for (std::size_t k = 0; k < n; k += kBlock) {
            Block& block = block_;
            block.size = std::min(kBlock, n - k);
            for (std::size_t l = 0; l < block.size; ++l) {
                block.f[l] = f_[k + l];
                block.rho[l] = rho_[k + l];
            }
            Anneal(block, a, y, inverseA);
            for (std::size_t l = 0; l < block.size; ++l) {
                if (!block.keep[l]) continue;
                f_[kept] = block.next[l];
                rho_[kept] = block.rho[l];
                id_[kept] = id_[k + l];
                ++kept;
            }
        }
        Resize(kept);
        if (born) Add((y - rule_.C2) * inverseA, id);
    }

    std::size_t Size() const { return f_.size(); }
    double Rho(std::size_t k) const { return rho_[k]; }
    std::size_t Id(std::size_t k) const { return id_[k]; }

    // The live cohorts, to take up the annealing again from here on another path.
    std::shared_ptr<const CohortState> Save(std::size_t interval) const {
        return std::make_shared<const CohortState>(CohortState{interval, f_, rho_, id_});
    }
    void Restore(const CohortState& state) {
        f_ = state.f;
        rho_ = state.rho;
        id_ = state.id;
    }

private:
    // Each cohort's annealing is a chain of exp and log calls, every one waiting for the one
    // before; a few cohorts are taken stage by stage side by side, so that their independent
    // calls overlap in the processor. Each cohort's arithmetic is exactly that of Count().
    static constexpr std::size_t kBlock = 8;
    struct Block {
        std::size_t size = 0;
        std::array<double, kBlock> f{}, rho{}, next{}, top{}, gap{}, term{};
        std::array<bool, kBlock> keep{}, open{};
    };
    void Anneal(Block& b, double a, double y, double inverseA) const {
        const std::size_t m = b.size;
        // ln(teq + Δt): unannealed damage (r = 1) has no equivalent time.
        for (std::size_t l = 0; l < m; ++l) {
            double hi = Unannealed(b.f[l]) ? -kInfinity : rule_.C2 + a * b.f[l];
            double lo = y;
            if (hi < lo) std::swap(hi, lo);
            b.top[l] = hi;
            b.open[l] = lo != -kInfinity;
            b.gap[l] = lo - hi;
        }
        for (std::size_t l = 0; l < m; ++l)
            if (b.open[l]) b.term[l] = std::exp(b.gap[l]);
        for (std::size_t l = 0; l < m; ++l) {
            const double sum = b.open[l] ? b.top[l] + std::log1p(b.term[l]) : b.top[l];
            b.next[l] = (sum - rule_.C2) * inverseA;
            // A state that has not moved keeps its density.
            b.keep[l] = true;
        }
        // The reduced length of the states that moved.
        for (std::size_t l = 0; l < m; ++l) {
            const double bracket = rule_.C0 + rule_.C1 * b.next[l];
            b.open[l] = b.next[l] != b.f[l] && bracket > 0.0;
            if (b.open[l]) b.term[l] = std::log(bracket);
        }
        for (std::size_t l = 0; l < m; ++l)
            if (b.open[l]) b.term[l] = std::exp((1.0 / rule_.alpha) * b.term[l]);
        for (std::size_t l = 0; l < m; ++l) {
            if (b.next[l] == b.f[l]) continue;
            // r in term from here on.
            if (b.open[l])
                b.term[l] = 1.0 / (b.term[l] + 1.0);
            else
                b.term[l] = rule_.alpha > 0.0 ? 1.0 : 0.0;
        }
        if (rule_.model != kDamageRdaam) {
            for (std::size_t l = 0; l < m; ++l) {
                if (b.next[l] == b.f[l]) continue;
                const double density = (b.term[l] - rule_.rmin) / (1.0 - rule_.rmin);
                b.rho[l] = density;
                b.keep[l] = density > rule_.densityCut;
            }
            return;
        }
        // Apatite: r -> r' -> density, with the same cuts as Count().
        for (std::size_t l = 0; l < m; ++l) {
            b.open[l] = false;
            if (b.next[l] == b.f[l]) continue;
            if (b.term[l] < rule_.rmr0) {
                b.keep[l] = false;
                continue;
            }
            b.open[l] = true;
            b.term[l] = std::log((b.term[l] - rule_.rmr0) / (1.0 - rule_.rmr0));
        }
        for (std::size_t l = 0; l < m; ++l)
            if (b.open[l]) b.term[l] = std::exp(rule_.kappa * b.term[l]);
        for (std::size_t l = 0; l < m; ++l) {
            if (!b.open[l]) continue;
            if (b.term[l] < rule_.lengthCut) {
                b.keep[l] = false;
                continue;
            }
            b.rho[l] = rule_.DensityOfReducedLength(b.term[l]);
        }
    }

    bool Unannealed(double f) const { return rule_.alpha > 0.0 && !(rule_.C0 + rule_.C1 * f > 0.0); }
    // The density of a cohort in state f; false once it has annealed past counting, which it
    // never comes back from (r only falls).
    bool Count(double f, double& rho) const {
        const double r = rule_.ReducedLength(f);
        if (rule_.model != kDamageRdaam) {
            const double density = (r - rule_.rmin) / (1.0 - rule_.rmin);
            rho = density;
            return density > rule_.densityCut;
        }
        if (r < rule_.rmr0) return false;
        const double rr = Power((r - rule_.rmr0) / (1.0 - rule_.rmr0), rule_.kappa);
        if (rr < rule_.lengthCut) return false;
        rho = rule_.DensityOfReducedLength(rr);
        return true;
    }
    void Add(double f, std::size_t id) {
        double rho = 0.0;
        if (!Count(f, rho)) return;
        f_.push_back(f);
        rho_.push_back(rho);
        id_.push_back(id);
    }
    void Resize(std::size_t n) {
        f_.resize(n);
        rho_.resize(n);
        id_.resize(n);
    }
    void Clear() { Resize(0); }

    const DamageAnnealingRule& rule_;
    Block block_;  // scratch, kept so that it is not cleared for every few cohorts
    std::vector<double> f_, rho_;
    std::vector<std::size_t> id_;
};

}  // namespace

DamageAnnealingRule DamageAnnealingRule::From(const HeDamageSettings& s) {
    DamageAnnealingRule rule;
    rule.model = s.damageModel;
    if (s.damageModel == kDamageZrdaam) {
        const ZrdaamParams& z = s.zrdaam;
        rule.C0 = z.C0;
        rule.C1 = z.C1;
        rule.C2 = z.C2;
        rule.C3 = z.C3;
        rule.alpha = z.alpha;
        rule.rmin = z.rmin;
        rule.densityCut = z.densityCut;
    } else {
        const RdaamParams& p = s.rdaam;
        rule.C0 = p.C0;
        rule.C1 = p.C1;
        rule.C2 = p.C2;
        rule.C3 = p.C3;
        rule.alpha = p.alpha;
        rule.rmr0 = s.rmr0;
        rule.kappa = s.Kappa();
        rule.lengthCut = p.lengthCut;
    }
    return rule;
}

// r(t, T) through f = (ln t − C2) / (ln(1/T) − C3); a bracket ≤ 0 is no annealing for α > 0 and
// complete annealing for α < 0.
double DamageAnnealingRule::ReducedLength(double f) const {
    const double bracket = C0 + C1 * f;
    if (!(bracket > 0.0)) return alpha > 0.0 ? 1.0 : 0.0;
    return 1.0 / (Power(bracket, 1.0 / alpha) + 1.0);
}

double DamageAnnealingRule::ReducedLength(double t, double kelvin) const {
    return ReducedLength((std::log(t) - C2) / (-std::log(kelvin) - C3));
}

double DamageAnnealingRule::Density(double r) const {
    if (model == kDamageZrdaam) {
        const double rho = (r - rmin) / (1.0 - rmin);
        return rho > densityCut ? rho : 0.0;
    }
    if (r < rmr0) return 0.0;
    const double rr = Power((r - rmr0) / (1.0 - rmr0), kappa);
    return rr >= lengthCut ? DensityOfReducedLength(rr) : 0.0;
}

double DamageAnnealingRule::DensityOfReducedLength(double rr) const {
    if (rr >= kRdaamDensityKnee) return kRdaamLinearSlope * rr - kRdaamLinearOffset;
    return std::max(0.0, (kRdaamQuadA * rr - kRdaamQuadB) * rr + kRdaamQuadC);
}

std::vector<double> PresentDensities(std::span<const double> durations, std::span<const double> kelvins,
                                     const DamageAnnealingRule& rule) {
    const std::size_t n = std::min(durations.size(), kelvins.size());
    CohortAnnealer cohorts(rule);
    for (std::size_t i = 0; i < n; ++i) cohorts.Step(durations[i], kelvins[i], i, true);
    std::vector<double> out(n, 0.0);
    for (std::size_t k = 0; k < cohorts.Size(); ++k) out[cohorts.Id(k)] = cohorts.Rho(k);
    return out;
}

namespace {

// At most this many cohorts (24 bytes each) are kept in the checkpoints of one path.
constexpr std::size_t kCheckpointCohorts = 1 << 17;

// A path annealed once: its sums, and the live cohorts before every few intervals, from which a
// later path that shares its oldest steps takes up the annealing.
struct AnnealingRecord {
    AnnealedDecays decays;
    std::vector<std::shared_ptr<const CohortState>> checkpoints;  // by increasing interval
};

// The annealing of `steps`; with `from`, the intervals before `resume` are those of `from`, whose
// path has the same steps up to and including step `resume` (so the same cohorts before interval
// `resume`). Each interval is worked out exactly as it would be afresh: the same bits.
void Anneal(const std::vector<HeStep>& steps, const DamageAnnealingRule& rule, const AnnealingRecord* from,
            const CohortState* resume, AnnealingRecord& out, bool checkpoints) {
    out.decays = {};
    out.checkpoints.clear();
    if (steps.size() < 2) return;
    const std::size_t intervals = steps.size() - 1;
    AnnealedDecays& sums = out.decays;
    sums.u238.assign(intervals, 0.0);
    sums.u235.assign(intervals, 0.0);
    sums.th232.assign(intervals, 0.0);
    // Decays per atom of each parent in each interval, as the diffusion step makes its helium.
    std::vector<std::array<double, 3>> made(intervals);
    double e238 = std::exp(kLambdaU238PerSecond * steps[0].time);
    double e235 = std::exp(kLambdaU235PerSecond * steps[0].time);
    double e232 = std::exp(kLambdaTh232PerSecond * steps[0].time);
    for (std::size_t i = 0; i < intervals; ++i) {
        const double n238 = std::exp(kLambdaU238PerSecond * steps[i + 1].time);
        const double n235 = std::exp(kLambdaU235PerSecond * steps[i + 1].time);
        const double n232 = std::exp(kLambdaTh232PerSecond * steps[i + 1].time);
        made[i] = {e238 - n238, e235 - n235, e232 - n232};
        e238 = n238;
        e235 = n235;
        e232 = n232;
    }
    CohortAnnealer cohorts(rule);
    std::size_t first = 0;
    if (from != nullptr && resume != nullptr && resume->interval <= intervals) {
        first = resume->interval;
        cohorts.Restore(*resume);
        std::copy_n(from->decays.u238.begin(), first, sums.u238.begin());
        std::copy_n(from->decays.u235.begin(), first, sums.u235.begin());
        std::copy_n(from->decays.th232.begin(), first, sums.th232.begin());
        for (const auto& c : from->checkpoints)
            if (c->interval <= first) out.checkpoints.push_back(c);
    }
    // About 32 checkpoints a path, never closer than 16 intervals, and no more cohorts kept in
    // them than kCheckpointCohorts.
    const std::size_t spacing = std::max<std::size_t>(16, intervals / 32);
    std::size_t kept = 0;
    for (const auto& c : out.checkpoints) kept += c->f.size();
    for (std::size_t i = first; i < intervals; ++i) {
        if (checkpoints && i > first && i % spacing == 0 && kept + cohorts.Size() <= kCheckpointCohorts) {
            out.checkpoints.push_back(cohorts.Save(i));
            kept += cohorts.Size();
        }
        const HeStep& a = steps[i];
        const HeStep& b = steps[i + 1];
        const bool born = made[i][0] != 0.0 || made[i][1] != 0.0 || made[i][2] != 0.0;
        cohorts.Step(a.time - b.time, (a.temperature + b.temperature) * 0.5, i, born);
        double s238 = 0.0, s235 = 0.0, s232 = 0.0;
        for (std::size_t k = 0; k < cohorts.Size(); ++k) {
            const double rho = cohorts.Rho(k);
            const std::array<double, 3>& m = made[cohorts.Id(k)];
            s238 += rho * m[0];
            s235 += rho * m[1];
            s232 += rho * m[2];
        }
        sums.u238[i] = s238;
        sums.u235[i] = s235;
        sums.th232[i] = s232;
    }
}

}  // namespace

AnnealedDecays CalculateAnnealedDecays(const std::vector<HeStep>& steps, const DamageAnnealingRule& rule) {
    AnnealingRecord record;
    Anneal(steps, rule, nullptr, nullptr, record, false);
    return std::move(record.decays);
}

std::shared_ptr<const AnnealedDecays> AnnealedDecaysOnPath(const std::vector<HeStep>& steps,
                                                           const DamageAnnealingRule& rule) {
    if (steps.size() > kMaxDamageSteps) return nullptr;
    struct Entry {
        std::vector<HeStep> steps;
        DamageAnnealingRule rule;
        std::shared_ptr<const AnnealedDecays> decays;
        std::vector<std::shared_ptr<const CohortState>> checkpoints;
        std::uint64_t used = 0;
    };
    // A document's He models run one after the other on one thread; a few entries cover models
    // of different precisions (different steps) or kinetics. A path that differs from a known one
    // only in its younger part (a point dragged, a node of a search moved) takes up the annealing
    // where they part; the least recently used entry makes way for a new one.
    constexpr std::size_t kEntries = 6;
    thread_local std::array<Entry, kEntries> cache;
    thread_local std::uint64_t tick = 0;
    ++tick;
    // Number of leading steps two paths share.
    auto shared = [&](const std::vector<HeStep>& s) {
        const auto end = s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), steps.size()));
        const auto mismatch = std::mismatch(s.begin(), end, steps.begin(), [](const HeStep& x, const HeStep& y) {
            return x.time == y.time && x.temperature == y.temperature;
        });
        return static_cast<std::size_t>(mismatch.first - s.begin());
    };
    Entry* base = nullptr;
    const CohortState* resume = nullptr;
    for (Entry& e : cache) {
        if (!e.decays || !(e.rule == rule)) continue;
        const std::size_t common = shared(e.steps);
        if (common == steps.size() && e.steps.size() == steps.size()) {
            e.used = tick;
            return e.decays;
        }
        // The cohorts before interval c depend on steps 0 … c alone.
        for (auto c = e.checkpoints.rbegin(); c != e.checkpoints.rend(); ++c) {
            if ((*c)->interval + 1 > common) continue;
            if (resume == nullptr || (*c)->interval > resume->interval) {
                resume = c->get();
                base = &e;
            }
            break;
        }
    }
    AnnealingRecord record;
    AnnealingRecord from;
    if (base != nullptr) {
        base->used = tick;
        from.decays = *base->decays;
        from.checkpoints = base->checkpoints;
    }
    Anneal(steps, rule, base != nullptr ? &from : nullptr, resume, record, true);
    Entry* e = &cache[0];
    for (Entry& candidate : cache)
        if (candidate.used < e->used) e = &candidate;
    e->decays = std::make_shared<const AnnealedDecays>(std::move(record.decays));
    e->checkpoints = std::move(record.checkpoints);
    e->steps = steps;
    e->rule = rule;
    e->used = tick;
    return e->decays;
}

double DamageAt(const HeDamageSettings& s, const DamageComposition& c, const AnnealedDecays& d, std::size_t i) {
    if (s.damageModel == kDamageZrdaam) {
        const ZrdaamParams& z = s.zrdaam;
        return z.alphas238 * c.n238 * d.u238[i] + z.alphas235 * c.n235 * d.u235[i] + z.alphas232 * c.n232 * d.th232[i];
    }
    const RdaamParams& p = s.rdaam;
    const double dose = p.rhoAp * (p.doseWeight238 * c.n238 * d.u238[i] + p.doseWeight235 * c.n235 * d.u235[i] +
                                   p.doseWeight232 * c.n232 * d.th232[i]);
    return p.etaq * p.L * (p.lambdaF / p.lambdaD) * dose;
}

double DamageDiffusivity(const HeDamageSettings& s, double damage, double kelvin) {
    const double rt = s.gasConstant * kelvin;
    if (s.damageModel == kDamageZrdaam) {
        const ZrdaamParams& z = s.zrdaam;
        const double dz = z.D0z * std::exp(-z.Ez / rt);
        if (damage < z.doseFloor) return dz;
        const double fa = -std::expm1(-z.Ba * damage);
        const double di = -std::expm1(-z.phi * z.Ba * damage);
        const double lint = z.lintA / (fa * z.SV) - z.lintB;
        const double tau = (z.lint0 / lint) * (z.lint0 / lint);
        const double dn17 = z.D0N17 * std::exp(-z.EN17 / rt);
        const double crystalline = 1.0 - di;
        return 1.0 / (di * di * di / dn17 + crystalline * crystalline * crystalline * tau / dz);
    }
    const RdaamParams& p = s.rdaam;
    const double trapping = (p.psi * damage + p.omega * damage * damage * damage) * std::exp(p.Etrap / rt);
    return p.D0L * std::exp(-p.EL / rt) / (trapping + 1.0);
}

}  // namespace kavra

/*
 * Ties the text names of the damage constants to the members of HeDamageSettings that hold them,
 * so that callers can list, read, write and check them by name. One static table per model pairs
 * each name and default with a pointer to member, and the listing, lookup and checking functions
 * all work from these tables. Writing stores a value unchecked; the settings are judged as a whole
 * afterwards, reading each value back through the same lookup.
 */
#include "he/Zorvhedamage.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kavra {

namespace {

// At most one of the two pointers is set, and it picks the parameter struct to read or write. Both
// null marks gasConstant, which lives in HeDamageSettings itself and is shared by both models.
struct Entry {
    DamageParamInfo info;
    double RdaamParams::*rdaam = nullptr;
    double ZrdaamParams::*zrdaam = nullptr;
};

// Default-constructed settings supply the default values in the tables, so they must stay defined
// above them.
const RdaamParams kR{};
const ZrdaamParams kZ{};
const HeDamageSettings kS{};

// The member's identifier is also turned into its text name, so renaming a member renames the
// constant that callers ask for.
#define R_ENTRY(name)                                               \
    Entry {                                                         \
        {#name, kDamageRdaam, kR.name}, &RdaamParams::name, nullptr \
    }
#define Z_ENTRY(name)                                                 \
    Entry {                                                           \
        {#name, kDamageZrdaam, kZ.name}, nullptr, &ZrdaamParams::name \
    }

const std::array kRdaamEntries{R_ENTRY(C0),
                               R_ENTRY(C1),
                               R_ENTRY(C2),
                               R_ENTRY(C3),
                               R_ENTRY(alpha),
                               R_ENTRY(kappa),
                               R_ENTRY(lengthCut),
                               R_ENTRY(etaq),
                               R_ENTRY(L),
                               R_ENTRY(lambdaF),
                               R_ENTRY(lambdaD),
                               R_ENTRY(rhoAp),
                               R_ENTRY(doseWeight238),
                               R_ENTRY(doseWeight235),
                               R_ENTRY(doseWeight232),
                               R_ENTRY(D0L),
                               R_ENTRY(EL),
                               R_ENTRY(Etrap),
                               R_ENTRY(psi),
                               R_ENTRY(omega),
                               Entry{{"gasConstant", kDamageFixed, kS.gasConstant}, nullptr, nullptr}};

const std::array kZrdaamEntries{
    Z_ENTRY(C0),         Z_ENTRY(C1),
    Z_ENTRY(C2),         Z_ENTRY(C3),
    Z_ENTRY(alpha),      Z_ENTRY(rmin),
    Z_ENTRY(densityCut), Z_ENTRY(alphas238),
    Z_ENTRY(alphas235),  Z_ENTRY(alphas232),
    Z_ENTRY(Ba),         Z_ENTRY(phi),
    Z_ENTRY(SV),         Z_ENTRY(lintA),
    Z_ENTRY(lintB),      Z_ENTRY(lint0),
    Z_ENTRY(doseFloor),  Z_ENTRY(D0z),
    Z_ENTRY(Ez),         Z_ENTRY(D0N17),
    Z_ENTRY(EN17),       Entry{{"gasConstant", kDamageFixed, kS.gasConstant}, nullptr, nullptr}};

#undef R_ENTRY
#undef Z_ENTRY

// Copies the public part of each entry into an array of its own, because a span needs the
// DamageParamInfo objects side by side.
template <std::size_t N>
std::array<DamageParamInfo, N> Infos(const std::array<Entry, N>& entries) {
    std::array<DamageParamInfo, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = entries[i].info;
    return out;
}

const auto kRdaamInfos = Infos(kRdaamEntries);
const auto kZrdaamInfos = Infos(kZrdaamEntries);

// Exact, case-sensitive match within one model's table; null for an unknown name or for any model
// other than the two, kDamageFixed included.
const Entry* Find(std::int32_t model, std::string_view name) {
    auto search = [&](const auto& entries) -> const Entry* {
        for (const Entry& e : entries)
            if (e.info.name == name) return &e;
        return nullptr;
    };
    if (model == kDamageRdaam) return search(kRdaamEntries);
    if (model == kDamageZrdaam) return search(kZrdaamEntries);
    return nullptr;
}

}  // namespace

// The span views static arrays, so it stays valid after the call; any other model gives an empty
// one.
std::span<const DamageParamInfo> DamageParameters(std::int32_t model) {
    if (model == kDamageRdaam) return kRdaamInfos;
    if (model == kDamageZrdaam) return kZrdaamInfos;
    return {};
}

std::optional<double> GetDamageParameter(const HeDamageSettings& s, std::int32_t model, std::string_view name) {
    const Entry* e = Find(model, name);
    if (e == nullptr) return std::nullopt;
    // kappa must be caught before the general member read, since the stored member is ignored
    // until kappaGiven is set. With rmr0 = 0.80 and no explicit kappa this gives 0.24, not the
    // stored 0.21.
    if (e->rdaam == &RdaamParams::kappa) return s.Kappa();
    if (e->rdaam != nullptr) return s.rdaam.*(e->rdaam);
    if (e->zrdaam != nullptr) return s.zrdaam.*(e->zrdaam);
    return s.gasConstant;
}

bool SetDamageParameter(HeDamageSettings& s, std::int32_t model, std::string_view name, double value) {
    const Entry* e = Find(model, name);
    if (e == nullptr) return false;
    // From here on a change of rmr0 leaves kappa alone, even if the value stored equals the
    // derived one.
    if (e->rdaam == &RdaamParams::kappa) s.kappaGiven = true;
    if (e->rdaam != nullptr)
        s.rdaam.*(e->rdaam) = value;
    else if (e->zrdaam != nullptr)
        s.zrdaam.*(e->zrdaam) = value;
    else
        s.gasConstant = value;
    return true;
}

std::string CheckDamageSettings(const HeDamageSettings& s) {
    if (s.damageModel == kDamageFixed) return {};
    if (s.damageModel != kDamageRdaam && s.damageModel != kDamageZrdaam)
        return "Unknown diffusion-kinetics model " + std::to_string(s.damageModel) + ".";
    // Written as a negated range so that NaN fails too. The bound also keeps a derived kappa
    // positive, above 0.04.
    if (s.damageModel == kDamageRdaam && !(s.rmr0 >= 0.0 && s.rmr0 < 1.0)) return "rmr0 must lie in [0, 1).";
    for (const DamageParamInfo& p : DamageParameters(s.damageModel)) {
        // The dereference holds because the names come from the same model's table that the lookup
        // searches.
        const double v = *GetDamageParameter(s, s.damageModel, p.name);
        // Needed ahead of the range checks: infinity would pass "greater than 0", and C0 to C3
        // have no other check.
        if (!std::isfinite(v)) return "The damage parameter " + std::string(p.name) + " is not a finite number.";
    }
    // What the physics needs of each constant: a rate, a length, an energy or a count is positive;
    // weights, floors and offsets may be 0; the annealing exponent may have either sign, never 0.
    static constexpr std::string_view kPositive[] = {"kappa", "etaq", "L",  "lambdaF", "lambdaD", "rhoAp",
                                                     "D0L",   "EL",   "Ba", "phi",     "SV",      "lintA",
                                                     "lint0", "D0z",  "Ez", "D0N17",   "EN17",    "gasConstant"};
    static constexpr std::string_view kNonNegative[] = {"doseWeight238", "doseWeight235", "doseWeight232", "Etrap",
                                                        "psi",           "omega",         "alphas238",     "alphas235",
                                                        "alphas232",     "lintB",         "doseFloor"};
    // 1 is excluded because rmin enters the density as a divisor, 1 - rmin.
    static constexpr std::string_view kFraction[] = {"lengthCut", "rmin", "densityCut"};
    for (const DamageParamInfo& p : DamageParameters(s.damageModel)) {
        const double v = *GetDamageParameter(s, s.damageModel, p.name);
        const std::string name(p.name);
        auto in = [&](const auto& list) {
            return std::find(std::begin(list), std::end(list), p.name) != std::end(list);
        };
        // The lists mix both models' names, but only names in the chosen model's table are tested.
        // A new constant missing from them is checked for finiteness alone.
        if (in(kPositive) && !(v > 0.0)) return "The damage parameter " + name + " must be greater than 0.";
        if (in(kNonNegative) && !(v >= 0.0)) return "The damage parameter " + name + " must not be negative.";
        if (in(kFraction) && !(v >= 0.0 && v < 1.0)) return "The damage parameter " + name + " must lie in [0, 1).";
        // The annealing law raises to the power 1 / alpha.
        if (p.name == "alpha" && v == 0.0) return "The damage parameter alpha must not be 0.";
    }
    return {};
}

}  // namespace kavra

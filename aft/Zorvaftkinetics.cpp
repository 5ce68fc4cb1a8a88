/*
 * Converts a measured kinetic parameter into the annealing kinetics and initial track length of an
 * apatite population. A column heading is parsed to a kind index, and that index then selects the
 * formula for rmr0 and kappa as well as the line that gives the initial length. The formulas are
 * fixed, while the length lines are copied per object, can be edited and are saved with the
 * document. An unknown kind falls back to defaults instead of failing.
 */
#include "aft/Zorvaftkinetics.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace kavra {

namespace {

// A kind is its position in kKinds, and the same number is used by ParseKind, the switch in
// KineticsFromKpar and the stored length lines, so the order must match in all of them.
struct KindInfo {
    const char* name;
    const char* unit;
    loDef def;
};

// Names are held as UTF-8 in memory; "µ" is written as 0xB5 in files.
const std::array<KindInfo, zorvAFTKinetics::kDefaultKindCount> kKinds{{
    {"Dpar (\xC2\xB5m)", "\xC2\xB5m", {0.283, 15.63, 0.205, 16.1}},
    {"Cl (apfu)", "apfu", {0.544, 16.18, 0.407, 16.49}},
    {"OH (apfu)", "apfu", {0.0, 16.18, 0.0, 16.57}},
    {"Cl (wt. %)", "wt.%", {0.13824, 16.288, 0.17317, 16.495}},
    {"Rmr0", "", {0.544, 16.18, 0.407, 16.49}},
}};

constexpr double kFallbackL0 = 16.3;

// Only text is lowered, so prefix must already be lower case. The unsigned char cast is needed
// because std::tolower is undefined for negative values, which UTF-8 bytes can be.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        if (std::tolower(a) != static_cast<unsigned char>(prefix[i])) return false;
    }
    return true;
}

// Chlorine-type kinetics: tracks in apatites near the end-member anneal easily.
double RmrFromDeviation(float d) {
    // The curve meets zero at about d = 0.13 and would turn negative below it, hence the cut; at d
    // = 1 it gives 1 - exp(-1.834), about 0.84.
    if (d > 0.13f) return 1.0 - std::exp(2.107 * (1.0 - d) - 1.834);
    return 0.0;
}

}  // namespace

zorvAFTKinetics::zorvAFTKinetics() {
    loDefs_.reserve(kKinds.size());
    for (const auto& k : kKinds) loDefs_.push_back(k.def);
}

std::string zorvAFTKinetics::KindName(std::int32_t kind) {
    if (kind < 0 || kind >= kDefaultKindCount) return "undefined";
    return kKinds[static_cast<std::size_t>(kind)].name;
}

std::string zorvAFTKinetics::KindUnit(std::int32_t kind) {
    if (kind < 0 || kind >= kDefaultKindCount) return "unknown";
    return kKinds[static_cast<std::size_t>(kind)].unit;
}

// The prefixes stop at the first letter of the unit, which is what separates kinds 1 and 3; a bare
// "Cl" is ambiguous and yields kNoKind.
std::int32_t zorvAFTKinetics::ParseKind(std::string_view h) {
    if (StartsWithNoCase(h, "dpar")) return 0;
    if (StartsWithNoCase(h, "cl (a") || StartsWithNoCase(h, "cl(a")) return 1;
    if (StartsWithNoCase(h, "oh")) return 2;
    if (StartsWithNoCase(h, "cl (w") || StartsWithNoCase(h, "cl(w")) return 3;
    if (StartsWithNoCase(h, "rmr0")) return 4;
    return kNoKind;
}

KparKinetics zorvAFTKinetics::KineticsFromKpar(std::int32_t kind, double x) {
    double rmr0 = 0.0;
    switch (kind) {
        case 0:
            // The limits join the curve almost without a step: it gives 0.840 at 1.75 and 0.003 at
            // 4.58. In between, x = 3 gives rmr0 of about 0.641 and kappa of about 0.359.
            if (x <= 1.75)
                rmr0 = 0.84;
            else if (x >= 4.58)
                rmr0 = 0.0;
            else
                rmr0 = 1.0 - std::exp(0.647 * (x - 1.75) - 1.834);
            break;
        case 1:
            // The deviation is single precision in the calibration, and so decides the 0.13 edge.
            rmr0 = RmrFromDeviation(static_cast<float>(std::fabs(x - 1.0)));
            break;
        case 2: {
            const float d = static_cast<float>(std::fabs(x - 1.0));
            // Beyond the end-members (d > 1) the power of a negative base has no value; such
            // apatites are taken as resistant as the end-members themselves.
            rmr0 = 0.84 * (1.0 - std::pow(std::max(0.0, 1.0 - d), 4.5));
            break;
        }
        case 3:
            // The factor rescales x so that the deviation is zero near x = 3.358; from there the
            // curve is the one used for kind 1.
            rmr0 = RmrFromDeviation(static_cast<float>(std::fabs(0.2978 * x - 1.0)));
            break;
        case 4:
            rmr0 = x;
            break;
        default:
            // With rmr0 = 0 and kappa = 1, PopulationReducedLength returns its input, so an
            // unknown kind anneals like the most resistant apatite.
            rmr0 = 0.0;
    }
    return {rmr0, 1.0 - rmr0};
}

double zorvAFTKinetics::InitialLength(std::int32_t kind, bool caxis, double x) const {
    if (kind < 0 || static_cast<std::size_t>(kind) >= loDefs_.size()) {
        // The c-axis fallback is derived from the mean one: (16.3 + 6.655) / 1.381 is about 16.62.
        return caxis ? (kFallbackL0 + 6.655) / 1.381 : kFallbackL0;
    }
    const loDef& d = loDefs_[static_cast<std::size_t>(kind)];
    return caxis ? x * d.caxisSlope + d.caxisIntercept : x * d.meanSlope + d.meanIntercept;
}

loDef zorvAFTKinetics::LoDef(std::int32_t kind) const {
    if (kind < 0 || static_cast<std::size_t>(kind) >= loDefs_.size()) return {};
    return loDefs_[static_cast<std::size_t>(kind)];
}

void zorvAFTKinetics::SetLoDef(std::int32_t kind, const loDef& def) {
    if (kind < 0 || static_cast<std::size_t>(kind) >= loDefs_.size()) return;
    loDefs_[static_cast<std::size_t>(kind)] = def;
}

std::int32_t zorvAFTKinetics::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(1);
        out.WriteFloat64(dparConvSlope_);
        out.WriteFloat64(dparConvIntercept_);
        out.WriteInt32(static_cast<std::int32_t>(loDefs_.size()));
        for (const auto& d : loDefs_) {
            out.WriteFloat64(d.meanSlope);
            out.WriteFloat64(d.meanIntercept);
            out.WriteFloat64(d.caxisSlope);
            out.WriteFloat64(d.caxisIntercept);
        }
    });
}

std::int32_t zorvAFTKinetics::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] {
        in.ReadInt32();
        dparConvSlope_ = in.ReadFloat64();
        dparConvIntercept_ = in.ReadFloat64();
        // The count comes from the stream and may differ from the built-in number of kinds, which
        // is why the length lookups test against loDefs_.size(). The four values must be read in
        // the order SaveToStream writes them.
        const std::int32_t count = in.ReadCount(4 * sizeof(double));
        kindCount_ = count;
        loDefs_.resize(static_cast<std::size_t>(count));
        for (auto& d : loDefs_) {
            d.meanSlope = in.ReadFloat64();
            d.meanIntercept = in.ReadFloat64();
            d.caxisSlope = in.ReadFloat64();
            d.caxisIntercept = in.ReadFloat64();
        }
    });
}

}  // namespace kavra

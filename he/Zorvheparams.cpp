/*
 * Reads and writes the parameter record of a helium model and decides whether a zoning profile is
 * well formed. The fields follow one another without tags, so loading has to keep exactly the
 * order of saving. After the plain settings come the U and Th profiles, each a count and its
 * nodes, and then the nested mineral and calibration records.
 */
#include "he/Zorvheparams.h"

#include <cmath>

namespace kavra {

namespace {

constexpr std::size_t kNodeBytes = 16;

void WriteProfile(BinaryWriter& out, const std::vector<zoningNodeType>& nodes) {
    out.WriteInt32(static_cast<std::int32_t>(nodes.size()));
    for (const auto& n : nodes) {
        out.WriteFloat64(n.position);
        out.WriteFloat64(n.ppm);
    }
}

// The count is checked against what remains before the profile grows.
void ReadProfile(BinaryReader& in, std::vector<zoningNodeType>& nodes) {
    const std::int32_t count = in.ReadCount(kNodeBytes);
    nodes.resize(static_cast<std::size_t>(count));
    for (auto& n : nodes) {
        n.position = in.ReadFloat64();
        n.ppm = in.ReadFloat64();
    }
}

}  // namespace

// Equal neighbouring positions pass, so 0, 0.5, 0.5, 1 can describe a sharp step. The isfinite
// test is needed even between valid ends: comparisons with NaN are false, so the order test alone
// would let a NaN position through.
bool IsWellFormedProfile(std::span<const zoningNodeType> nodes) {
    if (nodes.empty()) return true;
    if (nodes.size() < 2 || nodes.front().position != 0.0 || nodes.back().position != 1.0) return false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!std::isfinite(nodes[i].position) || !std::isfinite(nodes[i].ppm)) return false;
        if (i > 0 && nodes[i].position < nodes[i - 1].position) return false;
    }
    return true;
}

std::int32_t zorvHeParams::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(2);
        out.WriteBool(zoned_);
        out.WriteInt32(alphaMode_);
        out.WriteInt32(ageToReport_);
        out.WriteFloat64(uPpm_);
        out.WriteFloat64(thPpm_);
        out.WriteFloat64(uAxisMax_);
        out.WriteFloat64(thAxisMax_);
        out.WriteFloat64(radius_);
        out.WriteInt32(alphaCorrection_);
        WriteProfile(out, uZoning_);
        WriteProfile(out, thZoning_);
        // Nested records report failure by return value; throwing here makes the enclosing record
        // fail as well.
        if (minerals_.SaveToStream(out) != 0) throw StreamError("minerals record");
        if (calibrations_.SaveToStream(out) != 0) throw StreamError("calibrations record");
    });
}

std::int32_t zorvHeParams::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] {
        const std::int32_t version = in.ReadInt32();
        zoned_ = in.ReadBool();
        alphaMode_ = in.ReadInt32();
        ageToReport_ = in.ReadInt32();
        uPpm_ = in.ReadFloat64();
        thPpm_ = in.ReadFloat64();
        uAxisMax_ = in.ReadFloat64();
        thAxisMax_ = in.ReadFloat64();
        radius_ = in.ReadFloat64();
        // A version 1 record leaves alphaCorrection_ at the value the object already had.
        if (version >= 2) alphaCorrection_ = in.ReadInt32();
        ReadProfile(in, uZoning_);
        ReadProfile(in, thZoning_);
        if (minerals_.LoadFromStream(in) != 0) throw StreamError("minerals record");
        if (calibrations_.LoadFromStream(in) != 0) throw StreamError("calibrations record");
    });
}

}  // namespace kavra

/*
 * Keeps the geometry of one constraint box, tests which corner a click hit, and moves the box to
 * and from a binary record. SetBox puts the bounds in order, and the corner logic relies on that
 * order. HitCorner leaves its code in hitCorner, which OppositeCorner and AnchorTime read
 * afterwards, so the hit test has to come first. Saving and loading walk the fields in the same
 * order.
 */
#include "inverse/Zorvconstraint.h"

#include <algorithm>
#include <charconv>

namespace kavra {

std::string FormatRate(double rate) {
    // printf's %g, but never with the decimal comma of a user's locale.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, rate, std::chars_format::general, 6);
    // to_chars writes no terminating zero, so the string ends at the returned pointer. With 6
    // digits 12.3456789 becomes "12.3457".
    return std::string(buf, r.ptr);
}

std::string SegmentLabel(const SegmentParams& params) {
    std::string s = std::to_string(params.halvings);
    // Halvings 3, gradual and a limit of 10 give "3G/10", a code that InsertConstraint reads back.
    s += params.randomizer == SegmentParams::kEpisodic       ? "E"
         : params.randomizer == SegmentParams::kIntermediate ? "I"
                                                             : "G";
    if (params.imposeMaxRate) {
        // Appended in two steps: GCC 12 at -O3 warns falsely (-Wrestrict) on "/" + string.
        s += '/';
        s += FormatRate(params.maxRate);
    }
    return s;
}

void zorvConstraint::SetBox(double timeA, double tempA, double timeB, double tempB) {
    timeMax = std::max(timeA, timeB);
    timeMin = std::min(timeA, timeB);
    tempMin = std::min(tempA, tempB);
    tempMax = std::max(tempA, tempB);
}

bool zorvConstraint::HitCorner(double time, double temp, double dTime, double dTemp) {
    auto near = [](double v, double x, double d) { return x - d < v && v < x + d; };
    if (near(timeMax, time, dTime))
        hitCorner = near(tempMin, temp, dTemp) ? kOldCool : near(tempMax, temp, dTemp) ? kOldHot : 0;
    else if (near(timeMin, time, dTime))
        hitCorner = near(tempMin, temp, dTemp) ? kYoungCool : near(tempMax, temp, dTemp) ? kYoungHot : 0;
    else
        hitCorner = 0;
    return hitCorner != 0;
}

TTPathPoint zorvConstraint::OppositeCorner() const {
    // The odd codes 1 and 3 are the older corners, so their opposite lies at timeMin. For kOldHot
    // (3) the result is {timeMin, tempMin}.
    const double time = hitCorner % 2 == 1 ? timeMin : timeMax;
    const double temp = hitCorner == kOldCool || hitCorner == kYoungCool ? tempMax : tempMin;
    return {time, temp};
}

double zorvConstraint::AnchorTime() const {
    // Code 0 has no opposite corner, so the middle of the box stands in as the anchor.
    return hitCorner == 0 ? MidTime() : OppositeCorner().time;
}

std::int32_t zorvConstraint::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(2);
        out.WriteFloat64(timeMax);
        out.WriteFloat64(tempMin);
        out.WriteFloat64(timeMin);
        out.WriteFloat64(tempMax);
        out.WriteInt32(hitCorner);
        out.WriteUInt8(reserved);
        out.WriteInt32(segment.segmentType);
        out.WriteInt32(segment.randomizer);
        out.WriteInt32(segment.halvings);
        out.WriteUInt8(segment.direction);
        out.WriteUInt8(segment.imposeMaxRate);
        // Two bytes of padding, matched by Skip(2) in LoadFromStream; changing one side alone
        // would shift maxRate.
        out.WriteZeros(2);
        out.WriteFloat64(segment.maxRate);
    });
}

std::int32_t zorvConstraint::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] {
        const std::int32_t version = in.ReadInt32();
        // Fields are read into a copy and assigned at the end, so a read that throws halfway
        // leaves this box as it was.
        zorvConstraint c = *this;
        c.timeMax = in.ReadFloat64();
        c.tempMin = in.ReadFloat64();
        c.timeMin = in.ReadFloat64();
        c.tempMax = in.ReadFloat64();
        c.hitCorner = in.ReadInt32();
        c.reserved = in.ReadUInt8();
        c.segment.segmentType = in.ReadInt32();
        c.segment.randomizer = in.ReadInt32();
        c.segment.halvings = in.ReadInt32();
        // Version 1 keeps the direction in four bytes and ends there, so the limit is set to off
        // with the default rate.
        if (version == 1) {
            c.segment.direction = static_cast<std::uint8_t>(in.ReadInt32() & 0xff);
            c.segment.imposeMaxRate = 0;
            c.segment.maxRate = 10.0;
        } else {
            c.segment.direction = in.ReadUInt8();
            c.segment.imposeMaxRate = in.ReadUInt8();
            in.Skip(2);
            c.segment.maxRate = in.ReadFloat64();
        }
        // A path has 2^halvings points per segment: a damaged count must not size a path.
        if (c.segment.halvings < 0 || c.segment.halvings > SegmentParams::kMaxHalvings)
            throw StreamError("constraint record: halvings out of range");
        *this = c;
    });
}

}  // namespace kavra

/*
 * Stores a measured helium age with its error as a versioned record, and scores a model by
 * comparing that age with the calculator's uncorrected one.
 */
#include "he/Zorvhedata.h"

namespace kavra {

std::int32_t zorvHeData::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(1);
        out.WriteFloat64(age_);
        out.WriteFloat64(error_);
        out.WriteFloat64(reserved_);
    });
}

std::int32_t zorvHeData::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] {
        in.ReadInt32();
        age_ = in.ReadFloat64();
        error_ = in.ReadFloat64();
        reserved_ = in.ReadFloat64();
    });
}

void zorvHeGOF::Calculate() {
    // Reads whatever age the calculator currently holds, so the path must be solved first.
    gof_ = NormalProbability(calculator_.AgeUncorrected(), data_.Age(), data_.Error());
}

std::int32_t zorvHeGOF::SaveToStream(BinaryWriter& out) const {
    if (zorvGOF::SaveToStream(out) != 0) return 1;
    return GuardRecord([&] { out.WriteInt32(1); });
}

std::int32_t zorvHeGOF::LoadFromStream(BinaryReader& in) {
    if (zorvGOF::LoadFromStream(in) != 0) return 1;
    // gof_ is not in the record: after loading it keeps its earlier value until Calculate runs.
    return GuardRecord([&] { in.ReadInt32(); });
}

}  // namespace kavra

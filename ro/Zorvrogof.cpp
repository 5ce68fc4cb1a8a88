#include "ro/Zorvrogof.h"

namespace kavra {

void zorvRoGOF::Calculate() {
    const double model = calculator_->Ro();
    const double measured = data_->ro;
    const double sigma = data_->error;
    if (calculator_->State() != zorvRoCalculator::kLowerBound) {
        gof_ = NormalProbability(model, measured, sigma);
        return;
    }
    // The model value is a minimum: a measured value above it is no misfit, one below it is.
    const float measured32 = static_cast<float>(measured);
    const float p = static_cast<float>(NormalProbability(model, measured32, sigma) * 0.5);
    gof_ = measured32 <= model ? p : 1.0f - p;
}

std::int32_t zorvRoGOF::SaveToStream(BinaryWriter& out) const {
    if (zorvGOF::SaveToStream(out) != 0) return 1;
    return GuardRecord([&] { out.WriteInt32(1); });
}

std::int32_t zorvRoGOF::LoadFromStream(BinaryReader& in) {
    if (zorvGOF::LoadFromStream(in) != 0) return 1;
    return GuardRecord([&] { in.ReadInt32(); });
}

}  // namespace kavra

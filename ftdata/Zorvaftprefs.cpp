/*
 * Stores the starting settings of a new model as one flat record and applies them to a model.
 * Loading takes the numbers as they come; the range checks wait until ApplyToAFTModel, which
 * passes each setting to the calculator, parameters, data or fit that owns it. That function sets
 * the annealing model and the kinetic parameter before the population value that depends on them,
 * and ends by letting the model drop combinations it does not support.
 */
#include "ftdata/Zorvaftprefs.h"

#include "ftdata/Zorvaftthermalmodel.h"

namespace kavra {

namespace {

// Bytes one loDef takes in the record, handed to ReadCount along with the count.
constexpr std::size_t kLoDefBytes = 4 * sizeof(double);

}  // namespace

// The order of the writes is the file format and must match LoadFromStream. Twelve integers and
// five single doubles take 88 bytes; five definitions add 160 and five axis maxima 40, which makes
// 288.
std::int32_t zorvAFTPrefs::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(kRecordVersion);
        out.WriteInt32(annealingModel);
        out.WriteInt32(projectionModel);
        out.WriteInt32(kparKind);
        out.WriteInt32(caxisProjection);
        out.WriteFloat64(kparValue);
        out.WriteInt32(cfIrradiated);
        out.WriteInt32(uncertaintyMode);
        out.WriteInt32(zetaMode);
        out.WriteFloat64(lengthReductionStd);
        out.WriteInt32(lengthGOFMethod);
        out.WriteInt32(l0Source);
        out.WriteFloat64(constantL0);
        out.WriteInt32(static_cast<std::int32_t>(loDefs.size()));
        for (const loDef& d : loDefs) {
            out.WriteFloat64(d.meanSlope);
            out.WriteFloat64(d.meanIntercept);
            out.WriteFloat64(d.caxisSlope);
            out.WriteFloat64(d.caxisIntercept);
        }
        out.WriteFloat64(dparConvSlope);
        out.WriteFloat64(dparConvIntercept);
        out.WriteInt32(static_cast<std::int32_t>(axisMax.size()));
        for (const double m : axisMax) out.WriteFloat64(m);
    });
}

std::int32_t zorvAFTPrefs::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] {
        const std::int32_t version = in.ReadInt32();
        annealingModel = in.ReadInt32();
        projectionModel = in.ReadInt32();
        kparKind = in.ReadInt32();
        caxisProjection = in.ReadInt32();
        kparValue = in.ReadFloat64();
        cfIrradiated = in.ReadInt32();
        uncertaintyMode = in.ReadInt32();
        zetaMode = in.ReadInt32();
        lengthReductionStd = in.ReadFloat64();
        // Reading this field from a version 1 record would take the bytes of l0Source and shift
        // everything after it.
        if (version > 1) lengthGOFMethod = in.ReadInt32();
        l0Source = in.ReadInt32();
        constantL0 = in.ReadFloat64();
        const std::int32_t n = in.ReadCount(kLoDefBytes);
        // The list takes its length from the record, so it need not match the number of kinds.
        loDefs.resize(static_cast<std::size_t>(n));
        for (loDef& d : loDefs) {
            d.meanSlope = in.ReadFloat64();
            d.meanIntercept = in.ReadFloat64();
            d.caxisSlope = in.ReadFloat64();
            d.caxisIntercept = in.ReadFloat64();
        }
        dparConvSlope = in.ReadFloat64();
        dparConvIntercept = in.ReadFloat64();
        const std::int32_t m = in.ReadCount(sizeof(double));
        axisMax.resize(static_cast<std::size_t>(m));
        for (double& v : axisMax) v = in.ReadFloat64();
    });
}

void ApplyToAFTModel(const zorvAFTPrefs& p, zorvAFTThermalModel& model) {
    zorvAFTCalculator& calculator = model.Calculator();
    zorvAFTParams& params = model.Params();
    zorvAFTData& data = model.Data();
    calculator.SetAnnealingModel(p.annealingModel);
    params.Projection().SetCurrent(p.projectionModel);
    // An unknown kind also holds back kparValue below, since that value has a meaning only under
    // its own kind.
    const bool kindKnown = p.kparKind >= zorvAFTKinetics::kNoKind && p.kparKind < params.Kinetics().KindCount();
    if (kindKnown) params.SetKineticKind(p.kparKind);
    params.SetCaxisProjection(p.caxisProjection != 0);
    // Comes after the annealing model and the kind are set, because the population's annealing
    // constants are derived under both. Only the first population gets a preferred value.
    if (kindKnown && p.kparKind != zorvAFTKinetics::kNoKind) params.SetPopulationKpar(0, p.kparValue);
    calculator.SetCfIrradiated(p.cfIrradiated != 0);
    if (IsUncertaintyMode(p.uncertaintyMode)) data.SetUncertaintyMode(p.uncertaintyMode);
    if (IsZetaMode(p.zetaMode)) data.SetZetaMode(p.zetaMode);
    // The preference is edited with three decimals and kept in single precision.
    calculator.SetLengthReductionStd(static_cast<float>(p.lengthReductionStd));
    if (p.l0Source == zorvAFTParams::kL0Constant || p.l0Source == zorvAFTParams::kL0FromKpar)
        params.SetL0Source(p.l0Source);
    params.SetConstantL0(p.constantL0);
    for (std::size_t i = 0; i < p.loDefs.size(); ++i)
        params.Kinetics().SetLoDef(static_cast<std::int32_t>(i), p.loDefs[i]);
    params.Kinetics().SetDparConversion(p.dparConvSlope, p.dparConvIntercept);
    if (IsLengthGOFMethod(p.lengthGOFMethod)) model.GOF().SetLengthGOFMethod(p.lengthGOFMethod);
    // The initial lengths were computed before the preferred definitions arrived; the new input
    // frame shows them computed with those definitions.
    params.RecomputeL0s();
    // Switches off, for example, a c-axis projection that the preferred annealing model cannot
    // handle.
    model.RefreshFromSettings();
}

}  // namespace kavra

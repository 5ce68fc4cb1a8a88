/*
 * Works out the age and errors of a grain from its counts and the calibration, builds track
 * records with projected lengths, and writes and reads the data set as a versioned binary record.
 * CalculateAge picks a ratio term by zeta mode, turns it into an age through one shared formula,
 * then shapes the errors by uncertainty mode. It changes just the record it is given, so stored
 * grains must be recomputed by the caller once the calibration or a mode changes. Saving and
 * loading walk the same fields in the same order.
 */
#include "ftdata/Zorvftdata.h"

#include <cmath>

namespace kavra {

namespace {

// Bytes per record in the stream: two int32 and seven doubles make 8 + 56 = 64. Version 1 lacks
// three of the doubles, 64 - 24 = 40. These must change together with the field lists in
// SaveToStream and LoadFromStream.
constexpr std::size_t kGrainBytes = 64;
constexpr std::size_t kGrainBytesVersion1 = 40;
constexpr std::size_t kTrackBytes = 56;

bool Positive(double v) {
    return v > 0.0 && std::isfinite(v);
}

}  // namespace

// An empty project leaves lengthC and loC equal to the unprojected values.
tlType MakeTrack(double length, double angle, double lo, double kpar, const ProjectFn& project) {
    tlType t;
    t.length = length;
    t.lo = lo;
    t.angle = angle;
    t.lengthC = project ? project(angle, length) : length;
    t.loC = project ? project(angle, lo) : lo;
    t.kpar = kpar;
    return t;
}

double zorvFTData::TrackLength(std::int32_t i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= lengths.size()) return 0.0;
    return lengths[static_cast<std::size_t>(i)].length;
}

void zorvFTData::CalculateAge(ageType& record) const {
    double relError = 0.0;
    CalculateAge(record, relError);
}

void zorvFTData::CalculateAge(ageType& r, double& relError) const {
    auto undated = [&] {
        r.age = r.errMinus = r.errPlus = 0.0;
        relError = 0.0;
    };
    const bool laIcpms = zetaMode == kZetaLaIcpms;
    // Counts and calibration that cannot give a ratio term: no age and no error, rather than a
    // division by zero or the logarithm of a negative number.
    if (!IsZetaMode(zetaMode) || r.ns < 0 || !Positive(zeta)) return undated();
    // Each mode checks just the inputs it divides by: LA-ICPMS uses area and ratio and ignores ni
    // and rhoD.
    if (laIcpms) {
        if (!Positive(r.area) || !Positive(r.ratio)) return undated();
    } else if (r.ni < 1 || !Positive(rhoD)) {
        return undated();
    }

    const double ns = r.ns;
    const double ni = r.ni;
    const double zetaTerm = std::pow(sigmaZeta / zeta, 2);
    // The ratio term for a given spontaneous count (Phi: for a given Ns/Ni ratio) and the age it
    // gives.
    std::function<double(double)> ratioTerm;
    double ageScale = kLambdaD;
    double s2 = 0.0;
    // Traditional example: zeta 350, rhoD 1e6, 50 spontaneous and 100 induced tracks give 350 *
    // 1e6 * 50 / 200 = 8.75e7, and the age is 6446.4 * ln(1 + 0.01357), about 86.9 Ma. With nd and
    // sigmaZeta at 0, s2 is 1/50 + 1/100 = 0.03, a relative error of about 0.173.
    switch (zetaMode) {
        case kZetaTraditional:
            ratioTerm = [&](double count) { return zeta * rhoD * count / (2.0 * ni); };
            s2 = (ns > 0 ? 1.0 / ns : 0.0) + 1.0 / ni + (nd > 0 ? 1.0 / nd : 0.0) + zetaTerm;
            break;
        case kZetaPhi:
            ratioTerm = [&](double count) { return zeta * rhoD * kCrossSection * kIsotopeRatio * count / ni; };
            ageScale = kLambdaD / kLambdaF;
            // Here nd holds the absolute error of rhoD, not a count, so it enters as (nd / rhoD)
            // squared instead of 1 / nd.
            s2 = (ns > 0 ? 1.0 / ns : 0.0) + 1.0 / ni + std::pow(nd / rhoD, 2) + zetaTerm +
                 std::pow(kIsotopeRatioError / kIsotopeRatio, 2) +
                 std::pow(kCrossSectionFactorError / kCrossSectionFactor, 2);
            break;
        default:  // LA-ICPMS
            ratioTerm = [&](double count) { return zeta * count / (2.0 * r.area * r.ratio); };
            s2 = (ns > 0 ? 1.0 / ns : 0.0) + std::pow(r.ratioSigma / r.ratio, 2) + zetaTerm;
            break;
    }
    auto ageOf = [&](double x) { return kInverseLambdaDMa * std::log(1.0 + ageScale * x); };

    const double x = ratioTerm(ns);
    const double s = std::sqrt(s2);
    r.age = ageOf(x);
    relError = s;
    switch (uncertaintyMode) {
        case kUncertainty1SE:
        case kUncertainty2SE: {
            const double k = uncertaintyMode == kUncertainty1SE ? 1.0 : 2.0;
            // Without spontaneous tracks the error is the age a single track would give.
            const double err = ns > 0 ? r.age * s * k : k * ageOf(ratioTerm(1.0));
            r.errMinus = r.errPlus = err;
            break;
        }
        case kUncertainty95PlusMinus:
        case kUncertainty95Interval:
            // Without spontaneous tracks x is 0 and has no finite logarithm, hence the split. With
            // s at 0.173 the ratio term is divided and multiplied by exp(0.346), about 1.41, so
            // errPlus comes out larger than errMinus.
            if (ns > 0) {
                // Two standard errors either side on the logarithm of the ratio term.
                const double lower = ageOf(std::exp(std::log(x) - 2.0 * s));
                const double upper = ageOf(std::exp(std::log(x) + 2.0 * s));
                r.errMinus = r.age - lower;
                r.errPlus = upper - r.age;
            } else {
                // Zero counted tracks: the upper limit is that of three tracks (Phi: of the ratio
                // 20^(1/(Ni+1)) − 1), the lower limit the age itself.
                r.errMinus = 0.0;
                // ratioTerm divides by ni, so the limiting ratio is passed in multiplied by ni.
                // For ni = 19 the ratio is 20^(1/20) - 1, about 0.162, which stands for about 3.07
                // tracks.
                r.errPlus = zetaMode == kZetaPhi ? ageOf(ratioTerm(ni * (std::pow(20.0, 1.0 / (ni + 1.0)) - 1.0)))
                                                 : ageOf(ratioTerm(3.0));
            }
            break;
        default:
            r.errMinus = r.errPlus = 0.0;
            break;
    }
    // An overflow in any step clears the whole record, so no half-valid age is left behind.
    if (!std::isfinite(r.age) || !std::isfinite(r.errMinus) || !std::isfinite(r.errPlus) || !std::isfinite(s))
        undated();
}

// Stricter than CalculateAge, which accepts a sigmaZeta or nd of 0. The test is written as a
// negated "all hold" so that a NaN in zeta or sigmaZeta fails it.
bool zorvFTData::IsCalibrationValid() const {
    if (!(zeta > 0.0 && sigmaZeta > 0.0 && sigmaZeta <= zeta)) return false;
    return zetaMode == kZetaLaIcpms || (rhoD > 0.0 && nd > 0.0);
}

std::int32_t zorvFTData::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(kRecordVersion);
        out.WriteInt32(uncertaintyMode);
        out.WriteFloat64(zeta);
        out.WriteFloat64(sigmaZeta);
        out.WriteFloat64(rhoD);
        out.WriteFloat64(nd);
        out.WriteInt32(zetaMode);
        out.WriteUInt32(static_cast<std::uint32_t>(ages.size()));
        for (const ageType& a : ages) {
            out.WriteInt32(a.ns);
            out.WriteInt32(a.ni);
            out.WriteFloat64(a.area);
            out.WriteFloat64(a.ratio);
            out.WriteFloat64(a.ratioSigma);
            out.WriteFloat64(a.age);
            out.WriteFloat64(a.errMinus);
            out.WriteFloat64(a.errPlus);
            out.WriteFloat64(a.kpar);
        }
        out.WriteUInt32(static_cast<std::uint32_t>(lengths.size()));
        for (const tlType& t : lengths) {
            out.WriteFloat64(t.length);
            out.WriteFloat64(t.lo);
            out.WriteFloat64(t.angle);
            out.WriteFloat64(t.lengthC);
            out.WriteFloat64(t.loC);
            // Fills the place of the reserved field; without it a track would be 48 bytes and not
            // the 56 that loading expects.
            out.WriteFloat64(0.0);
            out.WriteFloat64(t.kpar);
        }
    });
}

std::int32_t zorvFTData::LoadFromStream(BinaryReader& in) {
    return GuardRecord([&] {
        const std::int32_t version = in.ReadInt32();
        if (version < 1) throw StreamError("Unknown fission-track data record version");
        const std::int32_t mode = in.ReadInt32();
        if (!IsUncertaintyMode(mode)) throw StreamError("Unknown uncertainty mode");
        uncertaintyMode = mode;
        zeta = in.ReadFloat64();
        sigmaZeta = in.ReadFloat64();
        rhoD = in.ReadFloat64();
        nd = in.ReadFloat64();
        if (version >= 2) {
            const std::int32_t zm = in.ReadInt32();
            if (!IsZetaMode(zm)) throw StreamError("Unknown zeta mode");
            zetaMode = zm;
        } else {
            // Version 1 stored no zeta mode, so the mode is set explicitly and a value left from
            // earlier data cannot survive the load.
            zetaMode = kZetaTraditional;
        }
        // Version 1 grains lack the LA-ICPMS fields.
        const bool version1 = version == 1;
        const std::int32_t grainCount = in.ReadCount(version1 ? kGrainBytesVersion1 : kGrainBytes);
        // Starts from default records, so the fields that version 1 lacks stay 0.
        ages.assign(static_cast<std::size_t>(grainCount), ageType{});
        for (ageType& a : ages) {
            a.ns = in.ReadInt32();
            a.ni = in.ReadInt32();
            if (!version1) {
                a.area = in.ReadFloat64();
                a.ratio = in.ReadFloat64();
                a.ratioSigma = in.ReadFloat64();
            }
            a.age = in.ReadFloat64();
            a.errMinus = in.ReadFloat64();
            a.errPlus = in.ReadFloat64();
            a.kpar = in.ReadFloat64();
        }
        const std::int32_t trackCount = in.ReadCount(kTrackBytes);
        lengths.assign(static_cast<std::size_t>(trackCount), tlType{});
        for (tlType& t : lengths) {
            t.length = in.ReadFloat64();
            t.lo = in.ReadFloat64();
            t.angle = in.ReadFloat64();
            t.lengthC = in.ReadFloat64();
            t.loC = in.ReadFloat64();
            in.ReadFloat64();  // reserved
            t.kpar = in.ReadFloat64();
        }
    });
}

}  // namespace kavra

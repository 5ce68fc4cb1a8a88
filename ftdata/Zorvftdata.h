#pragma once
// Measured fission-track data of one thermal model: single-grain counts, confined track lengths,
// the age calibration and the way age uncertainties are reported.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/BinaryStream.h"

namespace kavra {

// Uncertainty modes: how grain and pooled age errors are reported.
inline constexpr std::int32_t kUncertainty1SE = 0;
inline constexpr std::int32_t kUncertainty2SE = 1;
inline constexpr std::int32_t kUncertainty95PlusMinus = 2;
inline constexpr std::int32_t kUncertainty95Interval = 3;
inline constexpr std::array<std::string_view, 4> kUncertaintyModeNames = {"1 SE", "2 SE", "95% +/-", "95% int."};

// Zeta modes: the age calibration.
inline constexpr std::int32_t kZetaTraditional = 0;
inline constexpr std::int32_t kZetaPhi = 1;
inline constexpr std::int32_t kZetaLaIcpms = 2;
inline constexpr std::array<std::string_view, 3> kZetaModeNames = {"Traditional", "Phi method (J2003)",
                                                                   "LA-ICPMS ratio"};

inline bool IsUncertaintyMode(std::int32_t m) {
    return m >= 0 && m < static_cast<std::int32_t>(kUncertaintyModeNames.size());
}
inline bool IsZetaMode(std::int32_t m) {
    return m >= 0 && m < static_cast<std::int32_t>(kZetaModeNames.size());
}
// "1 SE" and "2 SE" report one error; the 95 % modes a lower and an upper one.
inline int ErrorColumnCount(std::int32_t uncertaintyMode) {
    return uncertaintyMode == kUncertainty95PlusMinus || uncertaintyMode == kUncertainty95Interval ? 2 : 1;
}

// One grain (64 bytes in the file). errMinus and errPlus are distances from age in every mode.
struct ageType {
    std::int32_t ns = 0;
    std::int32_t ni = 0;      // 0 in LA-ICPMS
    double area = 0.0;        // cm², LA-ICPMS
    double ratio = 0.0;       // Pcorr, LA-ICPMS
    double ratioSigma = 0.0;  // σ(Pcorr), absolute
    double age = 0.0;         // Ma
    double errMinus = 0.0;    // Ma
    double errPlus = 0.0;     // Ma
    double kpar = 0.0;        // 0 when none was entered
    bool operator==(const ageType&) const = default;
};

// One confined track (56 bytes in the file).
struct tlType {
    double length = 0.0;    // µm
    double lo = 0.0;        // initial length assigned to the track, µm
    double angle = 0.0;     // to the c-axis, degrees
    double lengthC = 0.0;   // c-axis projected length
    double loC = 0.0;       // c-axis projected lo
    double reserved = 0.0;  // written as 0
    double kpar = 0.0;      // 0 when none was entered
    bool operator==(const tlType&) const = default;
};

// The projection of a track onto the c-axis: (angle in degrees, length) → projected length.
// The AFT parameters' projection table supplies it.
using ProjectFn = std::function<double(double angleDegrees, double length)>;

// A track as entered: its projected length and projected Lo come from the projection.
tlType MakeTrack(double length, double angle, double lo, double kpar, const ProjectFn& project);

class zorvFTData {
public:
    // Total decay constant of 238U per year, and its inverse in Ma.
    static constexpr double kLambdaD = 1.55125e-10;
    static constexpr double kInverseLambdaDMa = 6446.414182111201;
    // Phi calibration: spontaneous fission decay constant per year, thermal-neutron cross-section
    // (times 0.9792), the 235U/238U ratio and the errors of the last two.
    static constexpr double kLambdaF = 8.46e-17;
    static constexpr double kCrossSection = 5.86e-22 * 0.9792;
    static constexpr double kIsotopeRatio = 0.00725;
    static constexpr double kIsotopeRatioError = 2.5e-05;
    static constexpr double kCrossSectionFactor = 0.9792;
    static constexpr double kCrossSectionFactorError = 0.002;
    static constexpr std::int32_t kRecordVersion = 2;

    zorvFTData() = default;
    virtual ~zorvFTData() = default;
    zorvFTData(const zorvFTData&) = default;
    zorvFTData& operator=(const zorvFTData&) = default;

    virtual double TrackLength(std::int32_t i) const;
    virtual bool IsChanged() const { return changed; }
    virtual void SetChanged(bool value) { changed = value; }
    virtual std::int32_t GetUncertaintyMode() const { return uncertaintyMode; }
    virtual void SetUncertaintyMode(std::int32_t mode) { uncertaintyMode = mode; }
    virtual std::int32_t GetZetaMode() const { return zetaMode; }
    virtual void SetZetaMode(std::int32_t mode) { zetaMode = mode; }
    virtual void SetZeta(double value) { zeta = value; }
    virtual double GetZeta() const { return zeta; }
    virtual void SetSigmaZeta(double value) { sigmaZeta = value; }
    virtual double GetSigmaZeta() const { return sigmaZeta; }
    virtual void SetRhoD(double value) { rhoD = value; }
    virtual double GetRhoD() const { return rhoD; }
    virtual void SetNd(double value) { nd = value; }
    virtual double GetNd() const { return nd; }
    virtual void ClearAgeRecord(ageType& record) const { record = ageType{}; }
    // Fills age, errMinus and errPlus from the counts and the calibration; the second form also
    // returns the relative standard error. A record that cannot be dated (no induced tracks,
    // no area or ratio, no usable calibration) gets age, errors and relative error 0, except
    // that a grain without spontaneous tracks still gets the error of the age one or three
    // tracks would give.
    virtual void CalculateAge(ageType& record) const;
    virtual void CalculateAge(ageType& record, double& relError) const;
    virtual bool IsCalibrationValid() const;

    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

    // The record lists; the input grids and the import rebuild them wholesale.
    std::vector<ageType>& Ages() { return ages; }
    const std::vector<ageType>& Ages() const { return ages; }
    std::vector<tlType>& Lengths() { return lengths; }
    const std::vector<tlType>& Lengths() const { return lengths; }
    std::int32_t HistogramBins() const { return histogramBins; }

protected:
    bool changed = false;
    std::int32_t uncertaintyMode = kUncertainty1SE;
    std::int32_t zetaMode = kZetaTraditional;
    std::int32_t histogramBins = 20;
    double zeta = 0.0;
    double sigmaZeta = 0.0;
    double rhoD = 0.0;  // Traditional: ρd; Phi: φ
    double nd = 0.0;    // Traditional: Nd; Phi: σ(φ)
    std::vector<ageType> ages;
    std::vector<tlType> lengths;
};

}  // namespace kavra

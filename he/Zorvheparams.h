#pragma once
// Every user setting of one (U-Th)/He model except the numerical precision and the measured age:
// composition (uniform or zoned), grain radius, alpha options, age reporting, and the model's own
// mineral and calibration tables.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/BinaryStream.h"
#include "he/Zorvhedamage.h"
#include "he/Zorvheminerals.h"

namespace kavra {

// One node of a radial zoning profile of U or Th.
struct zoningNodeType {
    double position = 0.0;  // fraction of the grain radius: 0 centre, 1 rim
    double ppm = 0.0;
    friend bool operator==(const zoningNodeType&, const zoningNodeType&) = default;
};

// AlphaMode
inline constexpr std::int32_t kAlphaNone = 0;
inline constexpr std::int32_t kAlphaEjection = 1;
inline constexpr std::int32_t kAlphaRedistribution = 2;
inline constexpr std::array<const char*, 3> kAlphaModeItems{"None", "Ejection", "Redistribution"};

// AlphaCorrection
inline constexpr std::int32_t kCorrectionOrsbeck = 0;
inline constexpr std::int32_t kCorrectionFarley = 1;
inline constexpr std::array<const char*, 2> kAlphaCorrectionItems{"Orsbeck in prep.", "Farley et al. 1996"};

// AgeToReport
inline constexpr std::int32_t kReportCorrected = 0;
inline constexpr std::int32_t kReportUncorrected = 1;
inline constexpr std::array<const char*, 2> kAgeToReportItems{"Corrected", "Uncorrected"};

// The geometry list of the preferences; only the sphere is in effect.
inline constexpr std::array<const char*, 2> kGeometryItems{"Sphere", "Infinite Cylinder"};

// What the profile editor guarantees: no nodes at all, or at least two with the first at the
// centre, the last at the rim, positions never decreasing, every number finite.
bool IsWellFormedProfile(std::span<const zoningNodeType> nodes);

class zorvHeParams {
public:
    zorvHeParams() = default;

    // Each writes one field; rebuilding the calculator is the caller's business.
    void SetZoned(bool zoned) { zoned_ = zoned; }
    void SetUppm(double ppm) { uPpm_ = ppm; }
    void SetThppm(double ppm) { thPpm_ = ppm; }
    void SetRadius(double microns) { radius_ = microns; }
    void SetAlphaMode(std::int32_t mode) { alphaMode_ = mode; }
    void SetAlphaCorrection(std::int32_t method) { alphaCorrection_ = method; }
    void SetAgeToReport(std::int32_t which) { ageToReport_ = which; }
    void SetUAxisMax(double ppm) { uAxisMax_ = ppm; }
    void SetThAxisMax(double ppm) { thAxisMax_ = ppm; }
    void SetZoning(std::span<const zoningNodeType> u, std::span<const zoningNodeType> th) {
        uZoning_.assign(u.begin(), u.end());
        thZoning_.assign(th.begin(), th.end());
    }
    void GetZoning(std::vector<zoningNodeType>& u, std::vector<zoningNodeType>& th) const {
        u = uZoning_;
        th = thZoning_;
    }
    void GetComposition(double& uPpm, double& thPpm) const {
        uPpm = uPpm_;
        thPpm = thPpm_;
    }

    bool Zoned() const { return zoned_; }
    double Uppm() const { return uPpm_; }
    double Thppm() const { return thPpm_; }
    double UAxisMax() const { return uAxisMax_; }
    double ThAxisMax() const { return thAxisMax_; }
    const std::vector<zoningNodeType>& UZoning() const { return uZoning_; }
    const std::vector<zoningNodeType>& ThZoning() const { return thZoning_; }
    std::int32_t AlphaMode() const { return alphaMode_; }
    std::int32_t AlphaCorrection() const { return alphaCorrection_; }
    std::int32_t AgeToReport() const { return ageToReport_; }
    double Radius() const { return radius_; }

    // Radiation-damage kinetics; not part of the He parameter record (the document keeps them in an
    // extension chunk of their own).
    HeDamageSettings& Damage() { return damage_; }
    const HeDamageSettings& Damage() const { return damage_; }
    void SetDamage(const HeDamageSettings& damage) { damage_ = damage; }

    zorvHeMinerals& Minerals() { return minerals_; }
    const zorvHeMinerals& Minerals() const { return minerals_; }
    zorvHeCalibrations& Calibrations() { return calibrations_; }
    const zorvHeCalibrations& Calibrations() const { return calibrations_; }

    // He parameter record, version 2; version 1 has no alphaCorrection.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

private:
    bool zoned_ = false;
    double uPpm_ = 10.0;
    double thPpm_ = 40.0;
    double uAxisMax_ = 50.0;
    double thAxisMax_ = 100.0;
    std::vector<zoningNodeType> uZoning_;
    std::vector<zoningNodeType> thZoning_;
    std::int32_t alphaMode_ = kAlphaRedistribution;
    std::int32_t alphaCorrection_ = kCorrectionOrsbeck;
    std::int32_t ageToReport_ = kReportCorrected;
    double radius_ = 100.0;
    zorvHeMinerals minerals_;
    zorvHeCalibrations calibrations_;
    HeDamageSettings damage_;
};

}  // namespace kavra

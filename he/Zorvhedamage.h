#pragma once
// Radiation-damage diffusion kinetics for (U-Th)/He: the settings of RDAAM for apatite (Flowers,
// Ketcham, Shuster and Farley 2009, GCA 73:2347) and ZRDAAM for zircon (Guenthner, Reiners,
// Ketcham, Nasdala and Giester 2013, AJS 313:145). With either model the diffusivity of every time
// step comes from the grain's damage at that step instead of the calibration's fixed E and D0.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kavra {

// damageModel
inline constexpr std::int32_t kDamageFixed = 0;
inline constexpr std::int32_t kDamageRdaam = 1;
inline constexpr std::int32_t kDamageZrdaam = 2;
inline constexpr std::array<const char*, 3> kDamageModelItems{"Fixed calibration", "RDAAM (Flowers et al., 2009)",
                                                              "ZRDAAM (Guenthner et al., 2013)"};

// Apatite: fanning-curvilinear annealing of damage, length -> density, trapping diffusivity.
struct RdaamParams {
    double C0 = 0.39528;  // annealing fit of Flowers et al. 2009 (after Ketcham et al. 2007)
    double C1 = 0.01073;
    double C2 = -65.12969;
    double C3 = -7.91715;
    double alpha = 0.04672;
    double kappa = 0.21;              // 1.04 - rmr0 unless given explicitly
    double lengthCut = 0.5274435107;  // r' below which damage counts nothing
    double etaq = 0.91;               // etching efficiency
    double L = 8.15e-4;               // cm, mean etchable length
    double lambdaF = 8.46e-17;        // per year, 238U spontaneous fission
    double lambdaD = 1.55125e-10;     // per year, 238U total decay
    double rhoAp = 3.19;              // g/cm3, apatite density
    double doseWeight238 = 1.0;       // 238U-equivalent weights of each parent's decays
    double doseWeight235 = 0.875;
    double doseWeight232 = 0.75;
    double D0L = 0.6071;  // cm2/s, absolute (not scaled by the radius)
    double EL = 122.3;    // kJ/mol
    double Etrap = 34.0;  // kJ/mol
    double psi = 1e-13;
    double omega = 1e-22;
    friend bool operator==(const RdaamParams&, const RdaamParams&) = default;
};

// Zircon: annealing of alpha dose, percolation of amorphous domains, tortuous crystalline paths.
struct ZrdaamParams {
    double C0 = 6.24534;  // zircon damage annealing fit of Guenthner et al. 2013
    double C1 = -0.11977;
    double C2 = -314.937;
    double C3 = -14.2868;
    double alpha = -0.05721;
    double rmin = 0.2;         // rho = (r - rmin) / (1 - rmin)
    double densityCut = 0.36;  // rho at or below counts nothing (r <= 0.488)
    double alphas238 = 8.0;    // alphas per decay chain
    double alphas235 = 7.0;
    double alphas232 = 6.0;
    double Ba = 5.48e-19;  // g per alpha, amorphised mass per alpha event
    double phi = 3.0;
    double SV = 1.669;   // nm^-1
    double lintA = 4.2;  // lint = lintA / (fa SV) - lintB, nm
    double lintB = 2.5;
    double lint0 = 45920.0;   // nm
    double doseFloor = 1e14;  // alpha/g below which D is the crystalline one; 0 turns it off
    double D0z = 193188.0;    // cm2/s
    double Ez = 165.0;        // kJ/mol
    double D0N17 = 6.367e-3;  // cm2/s
    double EN17 = 71.0;       // kJ/mol
    friend bool operator==(const ZrdaamParams&, const ZrdaamParams&) = default;
};

// Everything the switch needs; a He model owns one. Stored in the document's "HEDM" chunk.
struct HeDamageSettings {
    std::int32_t damageModel = kDamageFixed;
    double rmr0 = 0.83;                // RDAAM: apatite's rmr0
    bool kappaGiven = false;           // false: kappa follows as 1.04 - rmr0
    double gasConstant = 8.314472e-3;  // kJ/(mol K)
    RdaamParams rdaam;
    ZrdaamParams zrdaam;
    // The kappa in effect.
    double Kappa() const { return kappaGiven ? rdaam.kappa : 1.04 - rmr0; }
    friend bool operator==(const HeDamageSettings&, const HeDamageSettings&) = default;
};

// One named constant, as the console's damageParameters and the "Advanced..." dialog show it.
struct DamageParamInfo {
    std::string_view name;
    std::int32_t model;  // kDamageRdaam, kDamageZrdaam, or kDamageFixed for both
    double defaultValue;
};

// Every named constant of one model (kDamageRdaam or kDamageZrdaam), gasConstant last, in the
// order the console documents and the dialog shows them.
std::span<const DamageParamInfo> DamageParameters(std::int32_t model);
// The value in effect of a named constant of `model`; nothing for a name the model does not have.
std::optional<double> GetDamageParameter(const HeDamageSettings& s, std::int32_t model, std::string_view name);
// Stores a named constant of `model` (kappa then no longer follows rmr0); false for an unknown name.
bool SetDamageParameter(HeDamageSettings& s, std::int32_t model, std::string_view name, double value);
// Empty when the settings of the chosen model can be calculated, else a message naming the bad value.
std::string CheckDamageSettings(const HeDamageSettings& s);

}  // namespace kavra

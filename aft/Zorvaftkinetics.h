#pragma once
// Kinetic parameters (Dpar, Cl, OH, Cl wt. %, rmr0): their names, the conversion of a value to the
// population constants rmr0 and kappa, and the initial track length they imply.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/BinaryStream.h"

namespace kavra {

// Initial track length as a linear function of the kinetic parameter.
struct loDef {
    double meanSlope = 0.0;
    double meanIntercept = 0.0;
    double caxisSlope = 0.0;
    double caxisIntercept = 0.0;
    friend bool operator==(const loDef&, const loDef&) = default;
};

struct KparKinetics {
    double rmr0 = 0.0;
    double kappa = 1.0;
};

class zorvAFTKinetics {
public:
    static constexpr std::int32_t kDefaultKindCount = 5;
    // No kinetic parameter chosen.
    static constexpr std::int32_t kNoKind = -1;

    zorvAFTKinetics();

    std::int32_t KindCount() const { return kindCount_; }
    // "undefined" / "unknown" for a kind outside the table.
    static std::string KindName(std::int32_t kind);
    static std::string KindUnit(std::int32_t kind);
    // The kind named by an import-file column header, or -1.
    static std::int32_t ParseKind(std::string_view header);
    static KparKinetics KineticsFromKpar(std::int32_t kind, double x);

    // Initial length (um) for a Kpar value. A kind without a definition (-1, or one a damaged
    // record left out) gives the default constant initial length, 16.3 um or its projected form.
    double InitialLength(std::int32_t kind, bool caxis, double x) const;

    const std::vector<loDef>& LoDefs() const { return loDefs_; }
    loDef LoDef(std::int32_t kind) const;
    // Ignored for a kind outside the table.
    void SetLoDef(std::int32_t kind, const loDef& def);
    double DparConvSlope() const { return dparConvSlope_; }
    double DparConvIntercept() const { return dparConvIntercept_; }
    void SetDparConversion(double slope, double intercept) {
        dparConvSlope_ = slope;
        dparConvIntercept_ = intercept;
    }

    // Record: int32 version 1, float64 slope, float64 intercept, int32 kindCount, kindCount x
    // {meanSlope, meanIntercept, caxisSlope, caxisIntercept}. The count is checked against the bytes
    // that remain before the list is resized to it.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

private:
    std::int32_t kindCount_ = kDefaultKindCount;
    double dparConvSlope_ = 0.0;
    double dparConvIntercept_ = 0.0;
    std::vector<loDef> loDefs_;
};

}  // namespace kavra

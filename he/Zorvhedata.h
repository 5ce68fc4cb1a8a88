#pragma once
// The measured (U-Th)/He age of a sample and how well a model fits it.

#include <cstdint>

#include "core/BinaryStream.h"
#include "ftdata/Zorvgof.h"
#include "he/Zorvhecalculator.h"
#include "he/Zorvheparams.h"

namespace kavra {

class zorvHeData {
public:
    explicit zorvHeData(const zorvHeParams& params) : params_(params) {}

    void SetAge(double age) { age_ = age; }
    void SetError(double error) { error_ = error; }
    double Age() const { return age_; }
    double Error() const { return error_; }
    double Reserved() const { return reserved_; }
    // A measured age is present when it is positive.
    bool HasAge() const { return age_ > 0.0; }
    const zorvHeParams& Params() const { return params_; }

    // int32 version 1, float64 age, error, reserved.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

private:
    double age_ = 0.0;    // uncorrected, Ma
    double error_ = 0.0;  // 1σ, Ma
    double reserved_ = 0.0;
    const zorvHeParams& params_;
};

// The fit compares uncorrected ages, whatever is reported or how it is corrected.
class zorvHeGOF : public zorvGOF {
public:
    zorvHeGOF(const zorvHeCalculator& calculator, const zorvHeData& data, const zorvHeParams& params)
        : calculator_(calculator), data_(data), params_(params) {}

    void Calculate() override;
    double GetGOF() const override { return gof_; }

    // The base record, then int32 version 1.
    std::int32_t SaveToStream(BinaryWriter& out) const override;
    std::int32_t LoadFromStream(BinaryReader& in) override;

    const zorvHeParams& Params() const { return params_; }

private:
    const zorvHeCalculator& calculator_;
    const zorvHeData& data_;
    const zorvHeParams& params_;
    double gof_ = 0.0;
};

}  // namespace kavra

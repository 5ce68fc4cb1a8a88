#pragma once
// Fit of the predicted %Ro to the measured value; one-sided when the prediction is a lower bound.

#include "ftdata/Zorvgof.h"
#include "ro/Zorvrocalculator.h"
#include "ro/Zorvroparams.h"

namespace kavra {

class zorvRoGOF : public zorvGOF {
public:
    zorvRoGOF(const zorvRoCalculator& calculator, const zorvRoData& data, const zorvRoParams& params)
        : calculator_(&calculator), data_(&data), params_(&params) {}

    void Calculate() override;
    double GetGOF() const override { return gof_; }
    void SetGOF(double gof) { gof_ = gof; }

    // The base record, then int32 version 1.
    std::int32_t SaveToStream(BinaryWriter& out) const override;
    std::int32_t LoadFromStream(BinaryReader& in) override;

private:
    const zorvRoCalculator* calculator_;
    const zorvRoData* data_;
    const zorvRoParams* params_;
    double gof_ = 0.0;
};

}  // namespace kavra

#pragma once
// The vitrinite reflectance model: EASY %Ro on the path, fitted to one measured value. Passive
// when created, so it sees only the history the other thermochronometers constrain.

#include <memory>

#include "core/Zorvthermalmodel.h"
#include "ro/Zorvrocalculator.h"
#include "ro/Zorvrogof.h"
#include "ro/Zorvroparams.h"

namespace kavra {

class zorvRoThermalModel : public zorvThermalModel {
public:
    static constexpr const char* kDefaultName = "%Ro";
    static constexpr const char* kTypeName = "RoModel";

    zorvRoThermalModel();
    ~zorvRoThermalModel() override;

    std::int32_t SaveToStream(BinaryWriter& out) const override;
    std::int32_t LoadFromStream(BinaryReader& in) override;
    void ResetName() override;
    double GetGOF() const override { return gof_->GetGOF(); }
    std::int32_t CalculateOnPath(const TTPath& path) override;

    // Edits of the measured value, shared by the input frame and the console.
    void SetMeasuredRo(double ro);
    void SetMeasuredRoError(double error);
    // Nothing was calculated for the current path: the frame shows no result.
    void ClearResults();

    const zorvRoParams& Params() const { return *params_; }
    zorvRoParams& Params() { return *params_; }
    const zorvRoData& Data() const { return *data_; }
    const zorvRoCalculator& Calculator() const { return *calculator_; }
    const zorvRoGOF& GOF() const { return *gof_; }

private:
    std::unique_ptr<zorvRoParams> params_;
    std::unique_ptr<zorvRoData> data_;
    std::unique_ptr<zorvRoCalculator> calculator_;
    std::unique_ptr<zorvRoGOF> gof_;
};

}  // namespace kavra

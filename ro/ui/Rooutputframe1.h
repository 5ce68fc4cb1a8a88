/*
 * Declares a results row that keeps a reference to its model and reads current values from it
 * whenever one of the refresh methods is called.
 */
#pragma once
// One row beside the t-T chart: the model's %Ro, the measured value and their fit.

#include "widgets/ModelFrames.h"

class QLabel;

namespace kavra {
class zorvRoThermalModel;
}

class TRoOutputFrame1 : public TModelOutputFrame {
    Q_OBJECT
public:
    // A minimum in pixels: the constructor fixes a greater height if the layout asks for it.
    static constexpr int kFrameHeight = 37;
    static constexpr const char* kDefaultTitle = "Easy %Ro";

    TRoOutputFrame1(kavra::zorvRoThermalModel& model, QWidget* owner);

    void SetTitle(std::string_view title) override;
    void RefreshResults() override;
    void RefreshMeasured() override;

    QLabel* TitleLabel() const { return titleLabel_; }
    QLabel* ModelRoLabel() const { return modelRoLabel_; }
    QLabel* MeasuredRoLabel() const { return measuredRoLabel_; }
    QLabel* GOFLabel() const { return gofLabel_; }

private:
    // Held by reference, so the model must outlive the frame.
    kavra::zorvRoThermalModel& model_;
    QLabel* titleLabel_ = nullptr;
    QLabel* modelRoLabel_ = nullptr;
    QLabel* measuredRoLabel_ = nullptr;
    QLabel* gofLabel_ = nullptr;
};

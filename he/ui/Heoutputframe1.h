#pragma once
// The result of one (U-Th)/He model beside the t-T chart: the helium concentration profile across
// the grain, and one line with the model age, the measured age and the goodness of fit.

#include "widgets/ModelFrames.h"

class QCustomPlot;
class QCPGraph;
class QLabel;
class QMenu;

namespace kavra {
class zorvHeThermalModel;
}

class THeOutputFrame1 : public TModelOutputFrame {
    Q_OBJECT
public:
    static constexpr const char* kChartTitle = "Helium Diffusional Profile";

    THeOutputFrame1(kavra::zorvHeThermalModel& model, QWidget* owner);

    // "name: Helium Diffusional Profile", or the bare title for an empty name.
    void SetTitle(std::string_view name) override;
    void RefreshResults() override { ShowModel(); }
    void RefreshMeasured() override { ShowMeasured(); }
    void ShowMeasured();
    void ShowModel();

    // "0.0" above 10, "0.00" above 1, "0.000" below.
    static QString AgeText(double value, double formatFrom);

    QCustomPlot* HeProfileChart() const { return chart_; }
    QCPGraph* AHeSeries() const { return series_; }
    QString ChartTitle() const;
    QLabel* AgeRowLabel() const { return ageRowLabel_; }
    QLabel* ModelAgeLabel() const { return modelAgeLabel_; }
    QLabel* MeasuredAgeLabel() const { return measuredAgeLabel_; }
    QLabel* GOFLabel() const { return gofLabel_; }
    QMenu* Popup() const { return popup_; }

private:
    // One point per profile radius, all at 0.
    void ResetProfilePoints();

    kavra::zorvHeThermalModel& model_;
    QCustomPlot* chart_ = nullptr;
    QCPGraph* series_ = nullptr;
    QCPGraph* legendEntry_ = nullptr;  // stands for the profile in the legend
    class QCPTextElement* title_ = nullptr;
    QLabel* ageRowLabel_ = nullptr;
    QLabel* modelAgeLabel_ = nullptr;
    QLabel* measuredAgeLabel_ = nullptr;
    QLabel* gofLabel_ = nullptr;
    QMenu* popup_ = nullptr;
};

#pragma once
// The result of one (U-Th)/He model beside the t-T chart: the helium concentration profile across
// the grain and, on a second tab, the diffusivity along the path; one line with the model age,
// the measured age and the goodness of fit, and under damage kinetics the grain's eU and its
// present-day damage.

#include "widgets/ModelFrames.h"

class QCustomPlot;
class QCPGraph;
class QLabel;
class QMenu;
class QTabWidget;

namespace kavra {
class zorvHeThermalModel;
}

class THeOutputFrame1 : public TModelOutputFrame {
    Q_OBJECT
public:
    static constexpr const char* kChartTitle = "Helium Diffusional Profile";
    static constexpr const char* kDiffusivityTitle = "Diffusivity Through Time";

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
    QTabWidget* Tabs() const { return tabs_; }
    // log10(D/a²) (1/s) at the middle of each interval of the path, time in Ma.
    QCustomPlot* DiffusivityChart() const { return diffusivityChart_; }
    QCPGraph* DiffusivitySeries() const { return diffusivitySeries_; }
    QString DiffusivityChartTitle() const;
    // Shown under damage kinetics only.
    QLabel* EULabel() const { return eULabel_; }
    QLabel* DamageCaption() const { return damageCaption_; }
    QLabel* DamageLabel() const { return damageLabel_; }
    // "3.45e+06": the damage's magnitude in the user's decimal separator.
    static QString DamageText(double value);

private:
    // One point per profile radius, all at 0.
    void ResetProfilePoints();
    void ShowDamage();
    void ShowDiffusivity();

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
    QTabWidget* tabs_ = nullptr;
    QCustomPlot* diffusivityChart_ = nullptr;
    QCPGraph* diffusivitySeries_ = nullptr;
    class QCPTextElement* diffusivityTitle_ = nullptr;
    QWidget* damageBox_ = nullptr;
    QLabel* eULabel_ = nullptr;
    QLabel* damageCaption_ = nullptr;
    QLabel* damageLabel_ = nullptr;
};

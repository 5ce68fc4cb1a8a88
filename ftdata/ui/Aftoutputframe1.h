#pragma once
// The result of an apatite fission-track model beside the t-T chart: measured (bars) and modelled
// (line) track-length distributions, one panel per modelled kinetic population, and a table with
// each population's model and measured age, the age of the oldest track, mean lengths and fits.

#include <QStringList>
#include <array>

#include "widgets/ModelFrames.h"

class QCPAxisRect;
class QCPBars;
class QCPGraph;
class QCPTextElement;
class QCustomPlot;
class QLabel;
class QMenu;
class QTableWidget;

namespace kavra {
class zorvAFTThermalModel;
}

class TAFTOutputFrame1 : public TModelOutputFrame {
    Q_OBJECT
public:
    static constexpr int kPanelCount = 6;
    static constexpr const char* kChartTitle = "Track Length Distribution";

    TAFTOutputFrame1(kavra::zorvAFTThermalModel& model, QWidget* owner);
    ~TAFTOutputFrame1() override;

    void SetTitle(std::string_view name) override;
    void RefreshResults() override { ShowModel(); }
    void RefreshMeasured() override { ShowMeasured(); }
    // Panels and population numbers for the modelled populations.
    void LayoutPopulations();
    void ShowModel();
    void ShowMeasured();

    // "0" above 100, "0.0" above 10, "0.00" otherwise.
    static QString AgeText(double value, double formatFrom);

    QCustomPlot* FTHist() const { return chart_; }
    QString ChartTitle() const;
    int PanelsShown() const { return panelsShown_; }
    QCPAxisRect* Panel(int k) const { return panels_.at(static_cast<std::size_t>(k)); }
    QCPBars* DataSeries(int k) const { return dataSeries_.at(static_cast<std::size_t>(k)); }
    QCPGraph* ModelSeries(int k) const { return modelSeries_.at(static_cast<std::size_t>(k)); }
    QTableWidget* ResultGrid() const { return grid_; }
    QLabel* ResultLabel() const { return resultLabel_; }
    QMenu* Popup() const { return popup_; }
    // The legend's entries as shown: "Measured lengths" (when there are any) and "Model lengths".
    QStringList LegendTexts() const;

private:
    void BuildLegend();
    void UpdateLegend();
    void SetColumnWidths();
    int RowHeight() const;
    void SetCell(int row, int column, const QString& text);

    kavra::zorvAFTThermalModel& model_;
    QCustomPlot* chart_ = nullptr;
    QCPTextElement* title_ = nullptr;
    std::array<QCPAxisRect*, kPanelCount> panels_{};
    std::array<QCPBars*, kPanelCount> dataSeries_{};
    std::array<QCPGraph*, kPanelCount> modelSeries_{};
    int panelsShown_ = 0;
    QLabel* resultLabel_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QMenu* popup_ = nullptr;
    // Empty series standing for every panel's bars and curve in the legend.
    QCPBars* legendMeasured_ = nullptr;
    QCPGraph* legendModel_ = nullptr;
};

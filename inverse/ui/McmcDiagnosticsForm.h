#pragma once
// "Bayesian Run Diagnostics": what a reviewer checks a Bayesian run's convergence with. The
// log-likelihood traces of the chains, the histogram of the number of free nodes, R-hat and the
// effective sample sizes (R-hat of 1.05 or more is flagged), the acceptance of each move, and the
// posterior predictive of every datum beside its measured value, and of each AFT population's
// mean length over its measured length histogram.

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QCustomPlot;
class QLabel;
class QTableWidget;
class QVBoxLayout;

namespace kavra {
struct McmcRunResult;
}

// A population's measured track lengths, beside which its predicted mean length is drawn.
struct TMcmcMeasuredLengths {
    std::string model;  // the model's name
    std::int32_t population = 0;
    std::vector<double> histogram;  // fraction of the tracks in each 1-µm bin from 0 µm
    bool operator==(const TMcmcMeasuredLengths&) const = default;
};

class TMcmcDiagnosticsForm : public QDialog {
    Q_OBJECT
public:
    explicit TMcmcDiagnosticsForm(QWidget* parent);

    // Shows `result` (nothing when null) of the document `caption`.
    // `lengths`: the document's measured length histograms, by model and population.
    void ShowResult(const kavra::McmcRunResult* result, const QString& caption, bool outOfDate,
                    std::vector<TMcmcMeasuredLengths> lengths = {});
    const kavra::McmcRunResult* Shown() const { return shown_; }
    const std::vector<TMcmcMeasuredLengths>& ShownLengths() const { return shownLengths_; }

    QCustomPlot* TraceChart() const { return traceChart_; }
    QCustomPlot* NodeChart() const { return nodeChart_; }
    QTableWidget* ConvergenceTable() const { return convergenceTable_; }
    QTableWidget* AcceptanceTable() const { return acceptanceTable_; }
    QTableWidget* PredictiveTable() const { return predictiveTable_; }
    QLabel* SummaryLabel() const { return summaryLabel_; }
    // One chart per AFT population with measured lengths and a predicted mean length.
    const std::vector<QCustomPlot*>& LengthCharts() const { return lengthCharts_; }

    // R-hat from this value up says the chains have not mixed.
    static constexpr double kRhatWarning = 1.05;
    static QColor WarningColour() { return QColor(255, 200, 120); }

private:
    QCustomPlot* traceChart_ = nullptr;
    QCustomPlot* nodeChart_ = nullptr;
    QTableWidget* convergenceTable_ = nullptr;
    QTableWidget* acceptanceTable_ = nullptr;
    QTableWidget* predictiveTable_ = nullptr;
    QLabel* summaryLabel_ = nullptr;
    QVBoxLayout* lengthLayout_ = nullptr;
    QLabel* lengthNote_ = nullptr;
    std::vector<QCustomPlot*> lengthCharts_;
    const kavra::McmcRunResult* shown_ = nullptr;
    std::vector<TMcmcMeasuredLengths> shownLengths_;
};

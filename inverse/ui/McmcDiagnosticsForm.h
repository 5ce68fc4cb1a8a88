#pragma once
// "Bayesian Run Diagnostics": what a reviewer checks a Bayesian run's convergence with. The
// log-likelihood traces of the chains, the histogram of the number of free nodes, R-hat and the
// effective sample sizes (R-hat of 1.05 or more is flagged), the acceptance of each move, and the
// posterior predictive of every datum beside its measured value.

#include <QDialog>

class QCustomPlot;
class QLabel;
class QTableWidget;

namespace kavra {
struct McmcRunResult;
}

class TMcmcDiagnosticsForm : public QDialog {
    Q_OBJECT
public:
    explicit TMcmcDiagnosticsForm(QWidget* parent);

    // Shows `result` (nothing when null) of the document `caption`.
    void ShowResult(const kavra::McmcRunResult* result, const QString& caption, bool outOfDate);
    const kavra::McmcRunResult* Shown() const { return shown_; }

    QCustomPlot* TraceChart() const { return traceChart_; }
    QCustomPlot* NodeChart() const { return nodeChart_; }
    QTableWidget* ConvergenceTable() const { return convergenceTable_; }
    QTableWidget* AcceptanceTable() const { return acceptanceTable_; }
    QTableWidget* PredictiveTable() const { return predictiveTable_; }
    QLabel* SummaryLabel() const { return summaryLabel_; }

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
    const kavra::McmcRunResult* shown_ = nullptr;
};

/*
 * Shows the outcome of a Bayesian run in a tabbed tool window: chain traces, node counts,
 * convergence and acceptance tables, measured against predicted values, and track length charts.
 * The constructor builds the permanent widgets empty, and ShowResult then clears and refills them
 * from one run result, so it can be called repeatedly on the same window. Charts and tables
 * outside the Lengths tab are reused, while the length charts are deleted and rebuilt because
 * their number depends on the result. The free functions above the class code format numbers, fill
 * cells and draw chart parts. Values that are not finite are left out or replaced by a dash or
 * words on the way to the screen.
 */
#include "inverse/ui/McmcDiagnosticsForm.h"

#include <qcustomplot.h>

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "document/McmcResults.h"

namespace {

// The header list fixes the number of columns, and the table starts without rows: the caller must
// set the row count before filling cells.
QTableWidget* Table(QWidget* parent, const char* name, const QStringList& header) {
    auto* t = new QTableWidget(0, static_cast<int>(header.size()), parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(header);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// Uses the default locale's decimal mark and digit grouping, so 1234.6 with 0 digits reads "1,235"
// in US English. NaN and infinity become a dash, which lets callers pass a missing value straight
// through.
QString Number(double v, int digits = 3) {
    return std::isfinite(v) ? QLocale().toString(v, 'f', digits) : QStringLiteral("–");
}

// The row must already exist. The table takes ownership of the new item and deletes the one it
// replaces. Column 0 keeps the default left alignment for names; later columns are aligned right
// so that figures line up.
void SetCell(QTableWidget* t, int row, int column, const QString& text) {
    auto* item = new QTableWidgetItem(text);
    if (column > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->setItem(row, column, item);
}

// Names the console writes, as a reader says them.
QString QuantityText(const std::string& quantity) {
    // These keys are compared exactly as they are stored in the results; a quantity without an
    // entry here is shown under its stored name rather than dropped.
    if (quantity == "heAge") return QStringLiteral("He age (Ma)");
    if (quantity == "ro") return QStringLiteral("%Ro");
    if (quantity == "ftAge") return QStringLiteral("FT age (Ma)");
    if (quantity == "meanLength") return QStringLiteral("Mean length (µm)");
    return QString::fromStdString(quantity);
}

// Line colours of the trace chart, taken in order. There are eight, so a ninth chain starts again
// with the first.
const QColor kChainColours[] = {QColor(0, 90, 200),  QColor(220, 60, 30), QColor(0, 150, 60),    QColor(150, 60, 180),
                                QColor(200, 140, 0), QColor(0, 160, 170), QColor(120, 120, 120), QColor(0, 0, 0)};

// Stands for an item in a chart's legend.
void LegendEntry(QCustomPlot* chart, const QString& name, const QPen& pen, const QBrush& brush = Qt::NoBrush) {
    // Chart items such as lines and rectangles get no legend entry of their own in QCustomPlot,
    // while a graph does. This graph receives no data, so it draws nothing in the plot and
    // contributes just its name, pen and brush to the legend.
    QCPGraph* g = chart->addGraph();
    g->setName(name);
    g->setPen(pen);
    g->setBrush(brush);
}

// A vertical line at `x` across the axis rectangle.
void VerticalLine(QCustomPlot* chart, double x, const QPen& pen) {
    // A straight line item runs on without end through its two points, so the y values 0 and 1
    // merely make it vertical and need not match the axis range.
    auto* line = new QCPItemStraightLine(chart);
    line->point1->setCoords(x, 0.0);
    line->point2->setCoords(x, 1.0);
    line->setPen(pen);
}

// The measured length histogram, the predicted mean length's 95 % interval as a shaded span and its
// median as a line, and the measured mean.
QCustomPlot* LengthChart(QWidget* parent, const kavra::McmcPredictive& d, const std::vector<double>& histogram) {
    auto* chart = new QCustomPlot(parent);
    chart->setObjectName(QStringLiteral("LengthChart"));
    chart->setMinimumHeight(220);
    // The axis rectangle occupies cell (0, 0) by default; the new row pushes it down and leaves
    // that cell free for the title.
    chart->plotLayout()->insertRow(0);
    chart->plotLayout()->addElement(0, 0,
                                    new QCPTextElement(chart, QStringLiteral("%1, population %2")
                                                                  .arg(QString::fromStdString(d.datum.model))
                                                                  .arg(d.datum.population + 1)));
    chart->xAxis->setLabel(QStringLiteral("Track length (µm)"));
    chart->yAxis->setLabel(QStringLiteral("Tracks (%)"));

    auto* bars = new QCPBars(chart->xAxis, chart->yAxis);
    bars->setName(QStringLiteral("Measured lengths"));
    bars->setPen(QPen(QColor(90, 90, 90)));
    bars->setBrush(QColor(190, 190, 190));
    bars->setWidth(1.0);
    QVector<double> x, y;
    double most = 0.0;
    for (std::size_t i = 0; i < histogram.size(); ++i) {
        // Bin i covers i to i + 1 µm, so its bar, 1.0 wide, is centred half a unit up: bin 14 is
        // drawn at 14.5 and spans 14 to 15. The histogram holds fractions, so 0.25 is plotted as
        // 25 %.
        x << static_cast<double>(i) + 0.5;
        y << 100.0 * histogram[i];
        most = std::max(most, 100.0 * histogram[i]);
    }
    bars->setData(x, y, true);

    const QColor band(0, 90, 200, 70);
    if (std::isfinite(d.q025) && std::isfinite(d.q975)) {
        auto* span = new QCPItemRect(chart);
        // Vertical positions are ratios of the axis rectangle, 0 at the top and 1 at the bottom,
        // while x stays in µm. The band thus fills the full height whatever the y range is.
        span->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
        span->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
        span->topLeft->setCoords(d.q025, 0.0);
        span->bottomRight->setCoords(d.q975, 1.0);
        span->setPen(Qt::NoPen);
        span->setBrush(band);
        LegendEntry(chart, QStringLiteral("Predicted mean: 95 % interval"), QPen(band), band);
    }
    const QPen median(QColor(0, 60, 160), 2.0);
    if (std::isfinite(d.q50)) {
        VerticalLine(chart, d.q50, median);
        LegendEntry(chart, QStringLiteral("Predicted mean: median"), median);
    }
    const QPen measured(Qt::black, 1.5, Qt::DashLine);
    VerticalLine(chart, d.datum.measured, measured);
    LegendEntry(chart, QStringLiteral("Measured mean"), measured);

    // At least 0 to 20 µm is shown, and more if the histogram has more than 20 bins.
    chart->xAxis->setRange(0.0, std::max<double>(20.0, static_cast<double>(histogram.size())));
    // Leaves a tenth of headroom: a highest bar of 25 % gives an axis up to 27.5. With an empty or
    // all-zero histogram the lower limit of 1 keeps the range from collapsing to nothing.
    chart->yAxis->setRange(0.0, std::max(1.0, most * 1.1));
    chart->legend->setVisible(true);
    chart->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    chart->replot();
    return chart;
}

}  // namespace

// Builds each permanent widget once, without results; ShowResult relies on the layout and object
// set-up made here.
TMcmcDiagnosticsForm::TMcmcDiagnosticsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("McmcDiagnosticsForm"));
    setWindowTitle(QStringLiteral("Bayesian Run Diagnostics"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    resize(720, 560);

    summaryLabel_ = new QLabel(this);
    summaryLabel_->setObjectName(QStringLiteral("SummaryLabel"));
    summaryLabel_->setWordWrap(true);

    traceChart_ = new QCustomPlot(this);
    traceChart_->setObjectName(QStringLiteral("TraceChart"));
    traceChart_->xAxis->setLabel(QStringLiteral("Recorded state"));
    traceChart_->yAxis->setLabel(QStringLiteral("Log-likelihood"));
    traceChart_->legend->setVisible(true);
    traceChart_->setMinimumHeight(180);
    nodeChart_ = new QCustomPlot(this);
    nodeChart_->setObjectName(QStringLiteral("NodeChart"));
    nodeChart_->xAxis->setLabel(QStringLiteral("Free nodes k"));
    nodeChart_->yAxis->setLabel(QStringLiteral("Recorded paths"));
    nodeChart_->setMinimumHeight(140);

    convergenceTable_ =
        Table(this, "ConvergenceTable",
              {QStringLiteral("Quantity"), QStringLiteral("R-hat"), QStringLiteral("Effective sample size")});
    // The 1.05 is plain text here, whereas the shading in ShowResult tests kRhatWarning; change
    // both together.
    convergenceTable_->setToolTip(QStringLiteral(
        "Split, rank-normalised R-hat and bulk effective sample size. R-hat of 1.05 or more (shaded) says the "
        "chains have not mixed: run longer chains or a longer burn-in."));
    acceptanceTable_ = Table(this, "AcceptanceTable", {QStringLiteral("Move"), QStringLiteral("Acceptance")});
    predictiveTable_ = Table(this, "PredictiveTable",
                             {QStringLiteral("Model"), QStringLiteral("Datum"), QStringLiteral("Measured"),
                              QStringLiteral("2.5 %"), QStringLiteral("50 %"), QStringLiteral("97.5 %")});
    predictiveTable_->setToolTip(QStringLiteral(
        "The posterior predictive: each measured value beside the 2.5, 50 and 97.5 % of its prediction over the "
        "recorded paths."));

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("DiagnosticsTabs"));
    auto* chains = new QWidget(tabs);
    auto* chainsLayout = new QVBoxLayout(chains);
    chainsLayout->addWidget(traceChart_, 3);
    chainsLayout->addWidget(nodeChart_, 2);
    tabs->addTab(chains, QStringLiteral("Chains"));
    auto* convergence = new QWidget(tabs);
    auto* convergenceLayout = new QVBoxLayout(convergence);
    convergenceLayout->addWidget(convergenceTable_, 3);
    convergenceLayout->addWidget(acceptanceTable_, 2);
    tabs->addTab(convergence, QStringLiteral("Convergence"));
    tabs->addTab(predictiveTable_, QStringLiteral("Predictive"));
    auto* lengthScroll = new QScrollArea(tabs);
    lengthScroll->setObjectName(QStringLiteral("LengthScroll"));
    lengthScroll->setWidgetResizable(true);
    auto* lengths = new QWidget(lengthScroll);
    lengthLayout_ = new QVBoxLayout(lengths);
    lengthNote_ = new QLabel(QStringLiteral("No AFT population with measured lengths was fitted."), lengths);
    // The note must come first and the stretch last in this layout: ShowResult inserts charts just
    // before the last item, and the stretch keeps a few charts from being spread down the tab.
    lengthLayout_->addWidget(lengthNote_);
    lengthLayout_->addStretch(1);
    lengthScroll->setWidget(lengths);
    tabs->addTab(lengthScroll, QStringLiteral("Lengths"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summaryLabel_);
    layout->addWidget(tabs, 1);
}

// Everything from the previous result is cleared before the null test, so a null `result` leaves
// empty charts and tables with a summary naming `caption`. `lengths` supplies the measured
// histograms, which are paired with the predictions by model and population.
void TMcmcDiagnosticsForm::ShowResult(const kavra::McmcRunResult* result, const QString& caption, bool outOfDate,
                                      std::vector<TMcmcMeasuredLengths> lengths) {
    shown_ = result;
    shownLengths_ = std::move(lengths);
    // Deleting a chart also takes it out of its parent and layout, so the layout is back to the
    // note and the stretch. The list must be emptied straight after, as its pointers now dangle.
    for (QCustomPlot* c : lengthCharts_) delete c;
    lengthCharts_.clear();
    lengthNote_->show();
    traceChart_->clearGraphs();
    // The node chart holds bars, which are not graphs: clearGraphs would leave them, and the bars
    // of successive results would pile up.
    nodeChart_->clearPlottables();
    for (QTableWidget* t : {convergenceTable_, acceptanceTable_, predictiveTable_}) t->setRowCount(0);
    if (!result) {
        summaryLabel_->setText(QStringLiteral("No Bayesian run results in \"%1\".").arg(caption));
        traceChart_->replot();
        nodeChart_->replot();
        return;
    }
    const kavra::McmcPosterior& p = result->posterior;
    QString summary = QStringLiteral("\"%1\": %2 chains, %3 recorded paths, seed %4%5.")
                          .arg(caption)
                          .arg(result->settings.chains)
                          .arg(p.recorded)
                          .arg(result->seed)
                          .arg(result->status == 2 ? QStringLiteral(", terminated before completion") : QString());
    if (outOfDate) summary += QStringLiteral(" Out of date: the models' data changed since this run.");
    for (const std::string& w : p.warnings) summary += QLatin1Char(' ') + QString::fromStdString(w);
    summaryLabel_->setText(summary);

    // The traces: chains that mixed overlap; one that wanders off shows at a glance.
    std::size_t colour = 0;
    for (const kavra::McmcChainTrace& c : result->traces) {
        QCPGraph* g = traceChart_->addGraph();
        g->setName(QStringLiteral("Chain %1").arg(c.chain + 1));
        g->setPen(QPen(kChainColours[colour++ % std::size(kChainColours)], 1.0));
        QVector<double> x, y;
        for (std::size_t i = 0; i < c.logLikelihood.size(); ++i)
            if (std::isfinite(c.logLikelihood[i])) {
                // The x value counts recorded states from 1 and keeps its place when a non-finite
                // value is skipped: if the second of three is missing, points stand at 1 and 3 and
                // the line joins them.
                x << static_cast<double>(i + 1);
                y << c.logLikelihood[i];
            }
        // The true argument tells QCustomPlot that the keys are already ascending, which holds
        // because i only grows.
        g->setData(x, y, true);
    }
    traceChart_->rescaleAxes();
    traceChart_->replot();

    auto* bars = new QCPBars(nodeChart_->xAxis, nodeChart_->yAxis);
    bars->setName(QStringLiteral("Recorded paths"));
    bars->setPen(QPen(QColor(0, 60, 140)));
    bars->setBrush(QColor(0, 90, 200, 150));
    bars->setWidth(0.8);
    QVector<double> k, n;
    for (std::size_t i = 0; i < p.nodeCounts.size(); ++i) {
        // The index into nodeCounts is itself the number of free nodes, so element 3 counts the
        // recorded paths with three.
        k << static_cast<double>(i);
        n << static_cast<double>(p.nodeCounts[i]);
    }
    bars->setData(k, n, true);
    nodeChart_->rescaleAxes();
    // These ranges must follow rescaleAxes, which would overwrite them. Five counts give an x
    // range of -0.5 to 4.5, half a unit beyond the outer bar centres; with no counts the range
    // still ends at 1.
    nodeChart_->yAxis->setRangeLower(0.0);
    nodeChart_->xAxis->setRange(-0.5, std::max<double>(1.0, static_cast<double>(p.nodeCounts.size()) - 0.5));
    nodeChart_->replot();

    convergenceTable_->setRowCount(static_cast<int>(p.rhat.size()));
    for (std::size_t i = 0; i < p.rhat.size(); ++i) {
        const int row = static_cast<int>(i);
        const double rhat = p.rhat[i].value;
        double ess = std::nan("");
        // The two lists are matched by name, not position. A quantity without an effective sample
        // size keeps the NaN and shows a dash; one that has no R-hat gets no row.
        for (const kavra::McmcQuantity& q : p.ess)
            if (q.name == p.rhat[i].name) ess = q.value;
        SetCell(convergenceTable_, row, 0, QString::fromStdString(p.rhat[i].name));
        SetCell(convergenceTable_, row, 1, Number(rhat, 3));
        SetCell(convergenceTable_, row, 2, Number(ess, 0));
        // The shading comes after the SetCell calls because item() returns null until a cell has
        // been filled. An R-hat that is not finite shows as a dash and is not shaded.
        if (std::isfinite(rhat) && rhat >= kRhatWarning)
            for (int c = 0; c < 3; ++c) convergenceTable_->item(row, c)->setBackground(WarningColour());
    }

    acceptanceTable_->setRowCount(static_cast<int>(kavra::kMcmcMoveKinds));
    // Read by the same index as p.acceptance, so the texts must keep its order, and a new move
    // kind needs a text here or the loop reads past the end.
    static const char* const kMoveTexts[] = {"Perturb a box node", "Perturb a free node", "Birth of a free node",
                                             "Death of a free node"};
    for (std::size_t m = 0; m < kavra::kMcmcMoveKinds; ++m) {
        const int row = static_cast<int>(m);
        SetCell(acceptanceTable_, row, 0, QString::fromLatin1(kMoveTexts[m]));
        // Acceptance is a fraction: 0.234 reads "23.4 %". A value that is not finite stands for a
        // move that was never proposed, as distinct from 0.0 %, which was proposed but not
        // accepted.
        const double a = p.acceptance[m];
        SetCell(acceptanceTable_, row, 1,
                std::isfinite(a) ? QStringLiteral("%1 %").arg(QLocale().toString(100.0 * a, 'f', 1))
                                 : QStringLiteral("never proposed"));
    }

    predictiveTable_->setRowCount(static_cast<int>(p.predictive.size()));
    for (std::size_t i = 0; i < p.predictive.size(); ++i) {
        const kavra::McmcPredictive& d = p.predictive[i];
        const int row = static_cast<int>(i);
        QString datum = QuantityText(d.datum.quantity);
        // Populations count from 0 in the results and from 1 on screen; a negative number means
        // the datum belongs to no population, and the suffix is left out.
        if (d.datum.population >= 0) datum += QStringLiteral(", population %1").arg(d.datum.population + 1);
        SetCell(predictiveTable_, row, 0, QString::fromStdString(d.datum.model));
        SetCell(predictiveTable_, row, 1, datum);
        SetCell(predictiveTable_, row, 2, Number(d.datum.measured, 3));
        SetCell(predictiveTable_, row, 3, Number(d.q025, 3));
        SetCell(predictiveTable_, row, 4, Number(d.q50, 3));
        SetCell(predictiveTable_, row, 5, Number(d.q975, 3));
        // A measured value outside its 95 % interval: the paths cannot explain it.
        if (std::isfinite(d.q025) && std::isfinite(d.q975) && (d.datum.measured < d.q025 || d.datum.measured > d.q975))
            predictiveTable_->item(row, 2)->setBackground(WarningColour());
    }

    for (const kavra::McmcPredictive& d : p.predictive) {
        // Compares the stored key, not the text from QuantityText, so rewording the table does not
        // affect which charts appear.
        if (d.datum.quantity != "meanLength") continue;
        for (const TMcmcMeasuredLengths& m : shownLengths_)
            if (m.model == d.datum.model && m.population == d.datum.population) {
                QCustomPlot* chart = LengthChart(lengthLayout_->parentWidget(), d, m.histogram);
                // Inserting before the final stretch keeps the charts in the order of the
                // predictions: with just the note and stretch the first chart goes to index 1, the
                // next to index 2.
                lengthLayout_->insertWidget(lengthLayout_->count() - 1, chart);
                lengthCharts_.push_back(chart);
                // The first matching histogram is enough; going on would draw a second chart for
                // the same prediction if `lengths` held a duplicate.
                break;
            }
    }
    // Decided by the charts actually made, so the note also stays when mean lengths were predicted
    // but no measured histogram matched them.
    lengthNote_->setVisible(lengthCharts_.empty());
}

// The t-T chart's view of a Bayesian run: the posterior density as a colour map under the boxes,
// with its colour scale beside the plot, and the band, median, expected and maximum-posterior
// paths over it.

#include <algorithm>
#include <cmath>

#include "app/THistoryChart.h"
#include "document/KavraDocument.h"

namespace {

// Pale where few paths pass, dark red where most do: the boxes and the curves stay readable.
QCPColorGradient PosteriorGradient() {
    QCPColorGradient g;
    g.clearColorStops();
    // Stops are fractions of the data range. With a highest count of 100 the orange at 0.35 falls
    // on 35 on the linear scale, but near 5 on the logarithmic one, which starts at 1.
    g.setColorStopAt(0.0, QColor(255, 255, 204));
    g.setColorStopAt(0.35, QColor(254, 178, 76));
    g.setColorStopAt(0.7, QColor(240, 59, 32));
    g.setColorStopAt(1.0, QColor(128, 0, 38));
    g.setColorInterpolation(QCPColorGradient::ciRGB);
    // Cells no path passed through show the chart beneath.
    g.setNanHandling(QCPColorGradient::nhTransparent);
    return g;
}

// A thumbnail of a density concentrated in a narrow band is mostly empty: the legend shows the
// colour ramp instead.
class PosteriorColorMap : public QCPColorMap {
public:
    using QCPColorMap::QCPColorMap;

protected:
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override {
        QLinearGradient ramp(rect.topLeft(), rect.topRight());
        QCPColorGradient g = gradient();  // color() fills its lookup table
        // Five samples over a range of 0 to 1 are enough for the icon; Qt blends the colours
        // between them.
        for (const double at : {0.0, 0.25, 0.5, 0.75, 1.0})
            ramp.setColorAt(at, QColor(g.color(at, QCPRange(0.0, 1.0))));
        painter->setPen(QPen(Qt::gray, 0));
        painter->setBrush(ramp);
        // Moved in by half a pixel on each side, so that the thin outline stays inside the icon's
        // rectangle.
        painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// Starts hidden and unlisted: ShowLine makes it visible once there is data, and UpdateLegend lists
// it. The layer named "posterior" must exist already, as setLayer finds it by name.
QCPGraph* PosteriorLine(THistoryChart* chart, const QPen& pen, const QString& name) {
    auto* g = new QCPGraph(chart->xAxis, chart->yAxis);
    g->setLayer(QStringLiteral("posterior"));
    g->setPen(pen);
    g->setName(name);
    g->setSelectable(QCP::stNone);
    g->removeFromLegend();
    g->setVisible(false);
    return g;
}

// Pairs the lists up to the shorter one: five times with three values give three points. With no
// pairs the line is hidden.
void ShowLine(QCPGraph* g, const std::vector<double>& times, const std::vector<double>& values) {
    QVector<double> keys, data;
    for (std::size_t i = 0; i < times.size() && i < values.size(); ++i) {
        keys << times[i];
        data << values[i];  // NaN (no recorded path reaches the bin) breaks the line
    }
    // The last argument says that the times already ascend, so the graph does not sort them; a
    // caller must pass them in that order.
    g->setData(keys, data, true);
    g->setVisible(!keys.isEmpty());
}

}  // namespace

// Creates everything hidden, once; UpdatePosterior later fills the items and shows them.
void THistoryChart::BuildPosteriorItems() {
    posteriorMap_ = new PosteriorColorMap(xAxis, yAxis);
    posteriorMap_->setLayer(QStringLiteral("posterior"));
    posteriorMap_->setSelectable(QCP::stNone);
    // Each cell keeps the colour of its own count instead of blending into its neighbours, of
    // which the empty ones hold NaN.
    posteriorMap_->setInterpolate(false);
    // The first and last times and temperatures are cell centres, so the outer cells reach half a
    // cell beyond them.
    posteriorMap_->setTightBoundary(false);
    posteriorMap_->setGradient(PosteriorGradient());
    posteriorMap_->removeFromLegend();
    posteriorMap_->setVisible(false);
    posteriorScale_ = new QCPColorScale(this);
    posteriorScale_->setObjectName(QStringLiteral("PosteriorScale"));
    posteriorScale_->setType(QCPAxis::atRight);
    posteriorScale_->setLabel(QStringLiteral("Recorded paths per cell"));
    posteriorScale_->setBarWidth(12);
    posteriorScale_->setVisible(false);
    // The map takes the scale's gradient: both are set.
    posteriorScale_->setGradient(PosteriorGradient());
    posteriorMap_->setColorScale(posteriorScale_);
    // The scale's bar spans the plot's height. It takes its place beside the plot only while a
    // posterior is shown.
    auto* margins = new QCPMarginGroup(this);
    axisRect()->setMarginGroup(QCP::msTop | QCP::msBottom, margins);
    posteriorScale_->setMarginGroup(QCP::msTop | QCP::msBottom, margins);

    posteriorLow_ = PosteriorLine(this, QPen(Qt::black, 1.2, Qt::DashLine), QStringLiteral("95 % credible band"));
    posteriorHigh_ = PosteriorLine(this, QPen(Qt::black, 1.2, Qt::DashLine), QStringLiteral("95 % credible band"));
    posteriorMedian_ = PosteriorLine(this, QPen(Qt::black, 2.0), QStringLiteral("Median"));
    posteriorExpected_ = PosteriorLine(this, QPen(QColor(0, 90, 200), 2.0), QStringLiteral("Expected path"));
    // A curve rather than a graph, because it joins its points in the order given, while a graph
    // sorts them by time.
    posteriorMapPath_ = new QCPCurve(xAxis, yAxis);
    posteriorMapPath_->setLayer(QStringLiteral("posterior"));
    posteriorMapPath_->setPen(QPen(QColor(0, 150, 60), 2.5));
    posteriorMapPath_->setSelectable(QCP::stNone);
    posteriorMapPath_->removeFromLegend();
    posteriorMapPath_->setVisible(false);
}

// A stored result stays hidden while a run is going, so it and the live density never show
// together. The times must not be empty, since FillPosteriorMap reads the first and last of them.
bool THistoryChart::ShowsPosterior() const {
    return inverseMode_ && document_ && !mcmcRunning_ && document_->McmcResult() &&
           document_->Display().displayMode == kPosteriorDisplay && !document_->McmcResult()->posterior.times.empty();
}

// Stores the wish and asks for a replot; UpdatePosterior sees that it differs from
// posteriorShownLog_ and fills the map again.
void THistoryChart::SetPosteriorLogCounts(bool on) {
    if (posteriorLog_ == on) return;
    posteriorLog_ = on;
    replot(QCustomPlot::rpQueuedReplot);
}

bool THistoryChart::ShowsLiveDensity() const {
    return inverseMode_ && document_ && mcmcRunning_ && document_->Display().displayMode == kPosteriorDisplay &&
           !live_.times.empty() && !live_.temperatures.empty();
}

// Drops the live density at both the start and the end of a run, so a new run does not open with
// the cells of the last one.
void THistoryChart::SetMcmcRunning(bool on) {
    mcmcRunning_ = on;
    live_ = LiveDensity{};
    InvalidatePosterior();
}

void THistoryChart::ShowLiveDensity(std::vector<double> times, std::vector<double> temperatures,
                                    std::vector<std::vector<std::int64_t>> counts, std::int64_t recorded) {
    // Counts that arrive once the run has been marked as ended are dropped. SetMcmcRunning(true)
    // must therefore come before the first delivery.
    if (!mcmcRunning_) return;
    live_.times = std::move(times);
    live_.temperatures = std::move(temperatures);
    live_.counts = std::move(counts);
    live_.recorded = recorded;
    InvalidatePosterior();
}

// Forgets what is drawn, so that the next replot fills the map again. Comparing pointers in
// UpdatePosterior can't tell new contents at an old address.
void THistoryChart::InvalidatePosterior() {
    posteriorShown_ = nullptr;
    liveDrawn_ = false;
    replot(QCustomPlot::rpQueuedReplot);
}

// Runs from UpdateLegend before each replot and ends in one of three states: everything hidden,
// the live map alone, or the finished posterior with its curves. The early returns spare a refill
// when nothing has changed.
void THistoryChart::UpdatePosterior() {
    if (!posteriorMap_) return;
    const bool live = ShowsLiveDensity();
    const bool show = ShowsPosterior() || live;
    const kavra::McmcRunResult* result = show && !live ? document_->McmcResult() : nullptr;
    // Beside the axis rectangle, whichever row the title leaves it.
    int row = 0, column = 0;
    bool inLayout = false;
    for (int i = 0; i < plotLayout()->elementCount(); ++i) {
        if (plotLayout()->elementAt(i) == axisRect()) plotLayout()->indexToRowCol(i, row, column);
        // Records whether the scale is already in the grid, so that it is neither added twice nor
        // taken out when absent.
        inLayout |= plotLayout()->elementAt(i) == posteriorScale_;
    }
    if (!show) {
        for (QCPAbstractPlottable* p : std::initializer_list<QCPAbstractPlottable*>{
                 posteriorMap_, posteriorLow_, posteriorHigh_, posteriorMedian_, posteriorExpected_, posteriorMapPath_})
            p->setVisible(false);
        posteriorScale_->setVisible(false);
        if (inLayout) {
            // Taking the scale out does not delete it, so it can return later; simplify then
            // removes the column left empty.
            plotLayout()->take(posteriorScale_);
            plotLayout()->simplify();
        }
        // Without this, showing the same result again would stop at the pointer test below and
        // leave the curves hidden.
        posteriorShown_ = nullptr;
        return;
    }
    if (!inLayout) plotLayout()->addElement(row, column + 1, posteriorScale_);
    posteriorScale_->setVisible(true);
    if (live) {
        // The paths so far: the map alone, the curves come with the posterior.
        if (liveDrawn_ && posteriorShownLog_ == posteriorLog_) return;
        liveDrawn_ = true;
        posteriorShown_ = nullptr;
        posteriorShownLog_ = posteriorLog_;
        FillPosteriorMap(live_.times, live_.temperatures, live_.counts);
        for (QCPAbstractPlottable* p : std::initializer_list<QCPAbstractPlottable*>{
                 posteriorLow_, posteriorHigh_, posteriorMedian_, posteriorExpected_, posteriorMapPath_})
            p->setVisible(false);
        return;
    }
    liveDrawn_ = false;
    // Same result and same count scale: the items are still filled from an earlier replot.
    if (result == posteriorShown_ && posteriorShownLog_ == posteriorLog_) return;
    posteriorShown_ = result;
    posteriorShownLog_ = posteriorLog_;

    const kavra::McmcPosterior& p = result->posterior;
    FillPosteriorMap(p.times, p.temperatures, p.density);

    ShowLine(posteriorLow_, p.times, p.q025);
    ShowLine(posteriorHigh_, p.times, p.q975);
    ShowLine(posteriorMedian_, p.times, p.q50);
    ShowLine(posteriorExpected_, p.times, p.expected);
    QVector<double> t, T;
    for (const kavra::TTPathPoint& q : p.mapPath) {
        t << q.time;
        T << q.temperature;
    }
    posteriorMapPath_->setData(t, T);
    // UpdateLegend reads this visibility to decide whether the path gets an entry.
    posteriorMapPath_->setVisible(t.size() >= 2);
}

// Row i of counts belongs to times[i] and column j to temperatures[j]. The times must not be
// empty, whereas an empty temperature list still gives a map one cell high. Cells are spaced
// evenly between the first and last entry of each axis.
void THistoryChart::FillPosteriorMap(const std::vector<double>& times, const std::vector<double>& temperatures,
                                     const std::vector<std::vector<std::int64_t>>& counts) {
    const int nt = static_cast<int>(times.size()), nT = static_cast<int>(temperatures.size());
    auto* data = new QCPColorMapData(nt, std::max(nT, 1), QCPRange(times.front(), times.back()),
                                     nT > 0 ? QCPRange(temperatures.front(), temperatures.back()) : QCPRange());
    std::int64_t most = 0;
    for (int i = 0; i < nt && i < static_cast<int>(counts.size()); ++i) {
        const auto& row = counts[static_cast<std::size_t>(i)];
        for (int j = 0; j < nT && j < static_cast<int>(row.size()); ++j) {
            const std::int64_t c = row[static_cast<std::size_t>(j)];
            most = std::max(most, c);
            // Counts of 0, 4 and 9 become NaN, 4 and 9: the first cell is transparent, and the
            // highest count is 9.
            data->setCell(i, j, c > 0 ? static_cast<double>(c) : std::nan(""));
        }
    }
    // The map takes ownership of the new data and deletes the old.
    posteriorMap_->setData(data);
    // Set on the scale, which passes the type on to the map linked to it.
    posteriorScale_->setDataScaleType(posteriorLog_ ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    if (posteriorLog_) {
        posteriorScale_->axis()->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
    } else {
        posteriorScale_->axis()->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    }
    // The logarithmic range starts at 1 because 0 has no logarithm. The upper end is at least 2,
    // so a highest count of 1 gives 1 to 2 rather than a range of no width.
    posteriorMap_->setDataRange(QCPRange(posteriorLog_ ? 1.0 : 0.0, std::max<double>(static_cast<double>(most), 2.0)));
    posteriorMap_->setVisible(true);
}

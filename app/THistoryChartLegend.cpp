// The t-T chart's legend and the looks of the run results it names. The boxes and the run's paths
// are drawn on layers of their own, so each legend entry stands for them through an empty series
// in the same colours.

#include <QHelpEvent>
#include <QToolTip>
#include <algorithm>

#include "app/THistoryChart.h"
#include "document/KavraDocument.h"
#include "inverse/Zorvconstraint.h"
#include "widgets/ChartLegend.h"

namespace {

// Opaque base colours. RunPathColour changes the alpha on its own copy of lime or fuchsia, so
// these constants stay as they are.
const QColor kLegendNavy(0, 0, 128);
const QColor kLegendLime(0, 255, 0);
const QColor kLegendFuchsia(255, 0, 255);

// The graph gets no data, so nothing of it appears in the plot; it lends its pen, brush and
// markers to a legend icon. The plot takes ownership when the graph is constructed on its axes,
// and may list it in the legend at once, which removeFromLegend undoes so that UpdateLegend
// decides what is listed.
QCPGraph* LegendEntry(THistoryChart* chart, const QPen& pen, const QBrush& brush = Qt::NoBrush) {
    auto* g = new QCPGraph(chart->xAxis, chart->yAxis);
    g->setPen(pen);
    g->setBrush(brush);
    g->setSelectable(QCP::stNone);
    g->removeFromLegend();
    return g;
}

}  // namespace

QColor THistoryChart::RunPathColour(bool good) {
    // Translucent, so that where thousands of paths cross the colour deepens instead of turning
    // into a solid block.
    QColor c = good ? kLegendFuchsia : kLegendLime;
    c.setAlpha(good ? kGoodPathAlpha : kAcceptablePathAlpha);
    return c;
}

QPen THistoryChart::InvPathPen(InvPathRole role) {
    switch (role) {
        case InvPathRole::BestFit:
            return QPen(Qt::black, 3.0);
        case InvPathRole::TestPath:
            return QPen(QColor(0, 110, 255), 2.0, Qt::DashLine);
        case InvPathRole::LatestPath:
            // Leaves the switch for the return below it, so the latest path gets the test path's
            // blue, but thinner and solid.
            break;
    }
    return QPen(QColor(0, 110, 255), 1.5);
}

// Tells what the curve in invPath_ stands for; UpdateLegend takes both its pen and its name from
// the answer.
THistoryChart::InvPathRole THistoryChart::CurrentInvPathRole() const {
    // Tested first: while runDisplay_ is set, even a curve equal to the stored best path counts as
    // the latest path.
    if (runDisplay_) return InvPathRole::LatestPath;
    // The curve must equal the stored best path point for point, so moving one point turns it into
    // a test path. The test for an empty path keeps a missing curve from matching an empty best
    // path.
    if (document_ && document_->Modeler().HasResults() && !invPath_.empty() &&
        invPath_ == document_->Modeler().BestPath())
        return InvPathRole::BestFit;
    return InvPathRole::TestPath;
}

// The best-fit case uses document_ without a check because CurrentInvPathRole gives that role only
// when a document is there. A score of 0.873 whose settings have since changed reads "Best fit
// (GOF 0.87, out of date)", with the locale's decimal point.
QString THistoryChart::InvPathLegendText() const {
    switch (CurrentInvPathRole()) {
        case InvPathRole::BestFit:
            return QStringLiteral("Best fit (GOF %1%2)")
                .arg(QLocale().toString(document_->Modeler().BestScore(), 'f', 2),
                     document_->RunResultsOutOfDate() ? QStringLiteral(", out of date") : QString());
        case InvPathRole::TestPath:
            return QStringLiteral("Test path");
        case InvPathRole::LatestPath:
            break;
    }
    return QStringLiteral("Latest path");
}

// Needs pathSeries_ to exist, since its pen and markers are copied here.
void THistoryChart::BuildLegend() {
    // Wider icons: the boxes and the kinds of run path must be told apart.
    ShowInsetLegend(*this, *axisRect(), Qt::AlignBottom | Qt::AlignRight, QSize(24, 10));

    legendPath_ = LegendEntry(this, pathSeries_->pen());
    legendPath_->setScatterStyle(pathSeries_->scatterStyle());
    legendAcceptable_ = LegendEntry(this, QPen(RunPathColour(false), 2.0));
    legendGood_ = LegendEntry(this, QPen(RunPathColour(true), 2.0));
    legendBest_ = LegendEntry(this, InvPathPen(InvPathRole::BestFit));
    legendBoxes_ = LegendEntry(this, QPen(kLegendNavy, 1.0));
    // Without a line the icon is a bare hollow square, like a box in the chart.
    legendBoxes_->setLineStyle(QCPGraph::lsNone);
    legendBoxes_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(kLegendNavy, 1.0), Qt::NoBrush, 9));
    // Every replot rebuilds the legend first, so code that changes the mode, the counts or the
    // results has to ask for a replot and nothing more.
    connect(this, &QCustomPlot::beforeReplot, this, &THistoryChart::UpdateLegend);
    UpdateLegend();
}

// Gives the names in the order the legend shows them; an item that stands for no plottable fails
// the cast and is skipped.
QStringList THistoryChart::LegendTexts() const {
    QStringList texts;
    for (int i = 0; i < legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i))) texts << item->plottable()->name();
    return texts;
}

void THistoryChart::UpdateLegend() {
    // Comes first because it sets the visibility of posteriorMapPath_, which is read further down.
    // It also runs while the legend has not been built.
    UpdatePosterior();
    if (!legendPath_) return;
    // Rebuilt in a fixed order each time: entries come and go with the mode and the results.
    legend->clearItems();
    // Clearing the legend deletes its items but not the graphs behind them, so the same graphs can
    // be added again on each pass.
    auto Show = [this](QCPGraph* entry, bool shown, const QString& name) {
        entry->setName(name);
        if (shown) entry->addToLegend(legend);
    };
    legendPath_->setPen(pathSeries_->pen());
    legendPath_->setScatterStyle(pathSeries_->scatterStyle());
    // Order: what the user drew, then the run's results, then the curve on top of them.
    Show(legendPath_, true, inverseMode_ ? QStringLiteral("t-T path (forward model)") : QStringLiteral("t-T path"));
    // Guards the uses of the modeler below: with no document, or outside inverse mode, the box
    // count is not asked for.
    const bool inverse = inverseMode_ && document_;
    Show(legendBoxes_, inverse && Modeler()->ConstraintCount() > 0, QStringLiteral("Constraint boxes"));

    bool results = false, outOfDate = false;
    std::int32_t mode = 0;
    if (inverse) {
        const kavra::zorvInverseModeler& m = document_->Modeler();
        // A run with nothing found still gets its entries, so "Good paths (0)" can appear once
        // paths have been tried.
        results = runDisplay_ || m.Status() != kavra::kStatusNoResults || m.PathsTried() != 0;
        mode = document_->Display().displayMode;
        // Counts of a run on display are its own, so they are not marked as out of date.
        outOfDate = !runDisplay_ && document_->RunResultsOutOfDate();
    }
    const QString what = mode == 1   ? QStringLiteral("envelope")
                         : mode == 2 ? QStringLiteral("constraint points")
                                     : QStringLiteral("paths");
    for (const bool good : {false, true}) {
        QCPGraph* entry = good ? legendGood_ : legendAcceptable_;
        QColor colour = RunPathColour(good);
        if (mode == 1) {
            // Copied before the outline is made opaque: the envelope's icon has a translucent fill
            // inside a solid edge.
            QColor fill = colour;
            fill.setAlpha(110);
            colour.setAlpha(255);
            entry->setBrush(fill);
            entry->setChannelFillGraph(nullptr);
        } else {
            // The entries are reused, so a fill left from the envelope display has to be cleared.
            entry->setBrush(Qt::NoBrush);
        }
        entry->setPen(QPen(colour, mode == 1 ? 1.0 : 2.0));
        entry->setLineStyle(mode == 2 ? QCPGraph::lsNone : QCPGraph::lsLine);
        entry->setScatterStyle(mode == 2 ? QCPScatterStyle(QCPScatterStyle::ssSquare, colour, colour, 4)
                                         : QCPScatterStyle());
        // During a run the counts the run's status shows; afterwards the stored results'.
        std::size_t count = 0;
        // A negative count is raised to 0 before the conversion to an unsigned type, where -1
        // would become a huge number.
        if (runDisplay_)
            count = static_cast<std::size_t>(std::max<std::int64_t>(0, good ? runCountGood_ : runCountAcceptable_));
        else if (document_)
            count = good ? document_->Modeler().GoodPaths().size() : document_->Modeler().AcceptablePaths().size();
        Show(entry, results,
             QStringLiteral("%1 %2 (%3%4)")
                 .arg(good ? QStringLiteral("Good") : QStringLiteral("Acceptable"), what,
                      QLocale().toString(static_cast<qulonglong>(count)),
                      outOfDate ? QStringLiteral(", out of date") : QString()));
    }

    // One point makes no line, so the curve is listed from two points on.
    const bool curve = inverse && invPathSeries_->visible() && invPath_.size() >= 2;
    const InvPathRole role = CurrentInvPathRole();
    // The drawn curve and its legend entry get the same pen, so an edit that turns the best fit
    // into a test path changes both in one replot.
    invPathSeries_->setPen(InvPathPen(role));
    legendBest_->setPen(InvPathPen(role));
    Show(legendBest_, curve, curve ? InvPathLegendText() : QString());

    if (ShowsLiveDensity()) {
        posteriorMap_->setName(QStringLiteral("Posterior density (%1 paths so far)")
                                   .arg(QLocale().toString(static_cast<qlonglong>(live_.recorded))));
        posteriorMap_->addToLegend(legend);
    } else if (ShowsPosterior()) {
        const kavra::McmcRunResult& r = *document_->McmcResult();
        const QString stale = document_->RunResultsOutOfDate() ? QStringLiteral(", out of date") : QString();
        posteriorMap_->setName(QStringLiteral("Posterior density (%1 paths%2)")
                                   .arg(QLocale().toString(static_cast<qlonglong>(r.posterior.recorded)), stale));
        posteriorMap_->addToLegend(legend);
        posteriorMedian_->addToLegend(legend);
        // Both band lines share a name and a pen, so the upper one stands for the pair.
        posteriorHigh_->addToLegend(legend);
        posteriorExpected_->addToLegend(legend);
        if (posteriorMapPath_->visible()) {
            posteriorMapPath_->setName(QStringLiteral("Maximum posterior path (log L %1%2)")
                                           .arg(QLocale().toString(r.posterior.mapLogLikelihood, 'f', 1), stale));
            posteriorMapPath_->addToLegend(legend);
        }
    }

    // The legend goes with the last entry: never an empty frame.
    legend->setVisible(legend->itemCount() > 0);
}

QString THistoryChart::SegmentToolTip(std::int32_t i) const {
    const kavra::SegmentParams p = document_->Modeler().GetSegmentParams(i);
    const QString style = p.randomizer == kavra::SegmentParams::kEpisodic       ? QStringLiteral("E: episodic")
                          : p.randomizer == kavra::SegmentParams::kIntermediate ? QStringLiteral("I: intermediate")
                                                                                : QStringLiteral("G: gradual");
    // The step count is a power of two: 3 halvings give 1 << 3 = 8 steps. The clamp keeps the
    // shift from being negative or larger than kMaxHalvings.
    QString text = QStringLiteral("Segment %1 (%2)\n%3 halvings: random paths take %4 steps across it\n%5")
                       .arg(i)
                       .arg(QString::fromStdString(kavra::SegmentLabel(p)))
                       .arg(p.halvings)
                       .arg(1 << std::clamp(p.halvings, 0, kavra::SegmentParams::kMaxHalvings))
                       .arg(style);
    // One arg call fills both markers: a limit of 10 gives "/10: at most 10 °C/My", which explains
    // the number after the slash in the label.
    text += p.imposeMaxRate ? QStringLiteral("\n/%1: at most %1 °C/My").arg(QLocale().toString(p.maxRate))
                            : QStringLiteral("\nNo limit on the heating or cooling rate");
    return text + QStringLiteral("\nDouble-click to edit.");
}

bool THistoryChart::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && inverseMode_ && ShowsSegmentLabels()) {
        // The segment labels are short codes ("2E", "3G/10"): resting on one spells it out.
        auto* help = static_cast<QHelpEvent*>(e);
        const auto p = ReadPosition(help->pos());
        kavra::zorvInverseModeler* m = Modeler();
        if (p && m) {
            const auto [dTime, dTemp] = Tolerances(help->pos());
            // Remembered so that the selection can be put back after FindSegment; otherwise moving
            // the mouse over the chart could change which segment is selected.
            const std::int32_t selected = m->SelectedSegment();
            // The pointer may be three times the usual tolerance away on either axis. A result
            // below 1 means no segment is near.
            const std::int32_t hit = m->FindSegment(p->time, p->temperature, 3.0 * dTime, 3.0 * dTemp);
            m->SetSelectedSegment(selected);  // resting selects nothing for the popup
            if (hit >= 1) {
                QToolTip::showText(help->globalPos(), SegmentToolTip(hit), this);
                return true;
            }
        }
        // Reached when the position can't be read, there is no modeler or no segment is near: a
        // tip from an earlier segment is taken down, and returning true keeps the base class out.
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QCustomPlot::event(e);
}

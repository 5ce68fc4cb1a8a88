/*
 * Draws and edits a time-temperature path and, in inverse mode, the constraint boxes and the
 * results of an inverse run. ReadPosition turns a mouse position into axis values and holds its
 * time within the limits set by UpdateDragLimits, so these must be renewed after a change of drag
 * index, path, mode or axis range. A press grabs or creates an item, moves reshape it and the
 * release lets it go, with signals reporting the edits. During a run the paths arrive one by one
 * and are painted from cached images on a layer of their own; afterwards they come from the
 * document's modeler.
 */
#include "app/THistoryChart.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "document/KavraDocument.h"
#include "document/McRunEngine.h"
#include "inverse/ui/Segmentparamdialog.h"
#include "widgets/ChartCopy.h"
#include "widgets/TAxisEditor.h"
#include "widgets/TDelayThread.h"
#include "widgets/TExactEntryDialogs.h"
#include "widgets/UserPrompts.h"

using kavra::TTPath;
using kavra::TTPathPoint;
using kavra::TTPathSet;
using kavra::zorvConstraint;

namespace {

// How far from a marker's centre a press still grabs the point, in pixels.
constexpr int kMarkerHitRadius = 6;

// The path series: its markers may hang over the plot's edge, where the present-day point sits.
// Zoomed in, the path runs on beyond the frame, and is cut at the frame.
class TPathGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;
    // True while the whole chart is shown. ZoomRectAccepted clears it and UndoZoom sets it again,
    // through a cast of pathSeries_ to this class, so pathSeries_ has to stay a TPathGraph.
    bool overhang = true;

protected:
    // Widens the clip by the same radius that PointAt uses for a hit, so the part of a marker that
    // can be grabbed beyond the frame is also drawn. The extra pixel at the right and bottom
    // matches PlotRect.
    QRect clipRect() const override {
        if (!overhang) return QCPGraph::clipRect();
        return QCPGraph::clipRect().adjusted(-kMarkerHitRadius, -kMarkerHitRadius, kMarkerHitRadius + 1,
                                             kMarkerHitRadius + 1);
    }
};

// Navy is a box with no hit corner, lime and fuchsia are the acceptable and the good envelope, and
// the last colour is for segment lines and label frames.
const QColor kNavy(0, 0, 128);
const QColor kLime(0, 255, 0);
const QColor kFuchsia(255, 0, 255);
const QColor kSegmentLine(255, 128, 64);

}  // namespace

// Boxes and run results, drawn under the path series.
class TInverseLayer : public QCPLayerable {
public:
    // The base class makes the plot the QObject parent of the layerable, so the chart deletes it;
    // nothing else has to.
    TInverseLayer(THistoryChart* chart, const QString& layer) : QCPLayerable(chart, layer), chart_(chart) {}

protected:
    // Follows the plot's antialiasing setting for plottables, as this layerable has no setting of
    // its own.
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
        applyAntialiasingHint(painter, false, QCP::aePlottables);
    }
    void draw(QCPPainter* painter) override { chart_->DrawInverse(painter); }

private:
    // Back pointer to the plot that owns this object, valid for the object's whole life.
    THistoryChart* chart_;
};

// The paths of a run, on a buffered layer of their own: an arriving path redraws this layer
// alone, from images that already hold the paths before it.
class TRunPathsLayer : public QCPLayerable {
public:
    TRunPathsLayer(THistoryChart* chart, const QString& layer) : QCPLayerable(chart, layer), chart_(chart) {}

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
        applyAntialiasingHint(painter, false, QCP::aePlottables);
    }
    void draw(QCPPainter* painter) override { chart_->DrawRunLayer(painter); }

private:
    THistoryChart* chart_;
};

// Builds the chart in an order that matters: series before ShowPath fills them, each layer before
// the object placed on it, and both popups before AddSaveChartActions looks up their entries.
THistoryChart::THistoryChart(QWidget* parent) : QCustomPlot(parent) {
    setObjectName(QStringLiteral("TTChart"));
    setMouseTracking(true);
    setLocale(QLocale());
    setBackground(palette().window());
    axisRect()->setBackground(Qt::white);

    // The new row 0 moves the axis rectangle down one row and leaves the cell above it free for
    // the title.
    plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(this, QStringLiteral("Time-Temperature History "),
                                     QFont(font().family(), font().pointSize() + 1, QFont::Bold));
    plotLayout()->addElement(0, 0, title);

    xAxis->setLabel(QStringLiteral("Time (Ma)"));
    yAxis->setLabel(QStringLiteral("Temperature (°C)"));
    // With both ranges reversed, time 0 lies at the right edge and temperature grows downwards. A
    // step to the left is therefore a step to an older time, which TimeLeftOf, TimeRightOf and
    // DrawBoxes count on.
    xAxis->setRangeReversed(true);
    yAxis->setRangeReversed(true);
    for (QCPAxis* axis : {xAxis, yAxis}) axis->grid()->setPen(QPen(QColor(200, 200, 200), 0, Qt::DotLine));
    // The top and right axes only close the frame; they carry neither ticks nor labels.
    xAxis2->setVisible(true);
    yAxis2->setVisible(true);
    xAxis2->setTicks(false);
    yAxis2->setTicks(false);
    xAxis2->setTickLabels(false);
    yAxis2->setTickLabels(false);
    ApplyAxisParams(xAxis, timeAxis_);
    ApplyAxisParams(yAxis, temperatureAxis_);

    // Constructing a graph on the two axes registers it with the plot, which then owns it.
    pathSeries_ = new TPathGraph(xAxis, yAxis);
    pathSeries_->setName(QStringLiteral("TTPathSeries"));
    pathSeries_->setPen(QPen(Qt::black, 1.5));
    pathSeries_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDiamond, QPen(Qt::black), QBrush(Qt::black), 9));
    pathSeries_->setLineStyle(QCPGraph::lsLine);
    // Adaptive sampling may thin out points that lie close together. Without it each point that
    // PointAt can grab also has its marker on the screen.
    pathSeries_->setAdaptiveSampling(false);

    selectionRect()->setPen(QPen(Qt::black, 1, Qt::DashLine));
    selectionRect()->setBrush(QColor(0, 0, 128, 30));
    // The rectangle is rebuilt from the press and the release position, so that it keeps the
    // direction of the drag: ZoomRectAccepted treats a drag up and to the left as a request to
    // undo the zoom.
    connect(selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect&, QMouseEvent* event) { ZoomRectAccepted(QRect(zoomStart_, event->pos())); });

    pathPopup_ = new QMenu(this);
    pathPopup_->setObjectName(QStringLiteral("TTChartPopup"));
    deletePointAction_ = pathPopup_->addAction(QStringLiteral("&Delete Point"));
    clearAllAction_ = pathPopup_->addAction(QStringLiteral("Clear &All"));
    pathPopup_->addSeparator();
    copyBitmapAction_ = pathPopup_->addAction(QStringLiteral("Copy as Bitmap"));
    copyMetafileAction_ = pathPopup_->addAction(QStringLiteral("Copy as SVG"));
    connect(deletePointAction_, &QAction::triggered, this, &THistoryChart::DeletePointClick);
    connect(clearAllAction_, &QAction::triggered, this, &THistoryChart::ClearAllClick);
    connect(copyBitmapAction_, &QAction::triggered, this, [this] { RunGuarded(this, [this] { CopyAsBitmap(); }); });
    connect(copyMetafileAction_, &QAction::triggered, this, [this] { RunGuarded(this, [this] { CopyAsMetafile(); }); });
    pathPopup_->addSeparator();
    fitAxesAction_ = pathPopup_->addAction(QStringLiteral("Fit Axes to Path"));
    connect(fitAxesAction_, &QAction::triggered, this, [this] {
        // The click that chose this command has already closed the menu. If the flag stayed set,
        // mousePressEvent would swallow the next left press on the plot.
        popupShown_ = false;
        // The boxes count too, drawn or not: the next look at them finds them in view.
        RunGuarded(this, [this] { FitAxesToPath(true); });
    });
    resetZoomAction_ = pathPopup_->addAction(QStringLiteral("Reset Zoom"));
    connect(resetZoomAction_, &QAction::triggered, this, [this] {
        popupShown_ = false;
        RunGuarded(this, [this] { UndoZoom(); });
    });

    // Each layer goes below the one before it, so painting runs from posterior through runpaths
    // and inverse to main: run paths lie under the boxes, and the boxes under the path series.
    addLayer(QStringLiteral("inverse"), layer(QStringLiteral("main")), QCustomPlot::limBelow);
    inverseLayer_ = new TInverseLayer(this, QStringLiteral("inverse"));
    addLayer(QStringLiteral("runpaths"), layer(QStringLiteral("inverse")), QCustomPlot::limBelow);
    // A buffered layer has a paint buffer of its own, which is what lets QueueRunLayerReplot
    // redraw it without the rest of the plot.
    layer(QStringLiteral("runpaths"))->setMode(QCPLayer::lmBuffered);
    runPathsLayer_ = new TRunPathsLayer(this, QStringLiteral("runpaths"));
    addLayer(QStringLiteral("posterior"), layer(QStringLiteral("runpaths")), QCustomPlot::limBelow);
    BuildPosteriorItems();
    // A QCPCurve joins its points in the order they are given, where a QCPGraph would sort them by
    // key. It stays hidden until SetInvPathVisible shows it.
    invPathSeries_ = new QCPCurve(xAxis, yAxis);
    invPathSeries_->setName(QStringLiteral("InvPathSeries"));
    invPathSeries_->setPen(InvPathPen(InvPathRole::BestFit));
    invPathSeries_->setVisible(false);

    inversePopup_ = new QMenu(this);
    inversePopup_->setObjectName(QStringLiteral("InversePopup"));
    deleteConstraintAction_ = inversePopup_->addAction(QStringLiteral("Delete Constraint"));
    editSegmentAction_ = inversePopup_->addAction(QStringLiteral("Edit Segment Parameters..."));
    editConstraintAction_ = inversePopup_->addAction(QStringLiteral("Edit Constraint..."));
    inversePopup_->addSeparator();
    inverseCopyBitmapAction_ = inversePopup_->addAction(QStringLiteral("Copy as Bitmap"));
    inverseCopyMetafileAction_ = inversePopup_->addAction(QStringLiteral("Copy as SVG"));
    connect(deleteConstraintAction_, &QAction::triggered, this, &THistoryChart::DeleteConstraintClick);
    connect(editSegmentAction_, &QAction::triggered, this,
            [this] { RunGuarded(this, [this] { EditSelectedSegment(); }); });
    connect(inverseCopyBitmapAction_, &QAction::triggered, this,
            [this] { RunGuarded(this, [this] { CopyAsBitmap(); }); });
    connect(inverseCopyMetafileAction_, &QAction::triggered, this,
            [this] { RunGuarded(this, [this] { CopyAsMetafile(); }); });
    inversePopup_->addSeparator();
    inverseFitAxesAction_ = inversePopup_->addAction(QStringLiteral("Fit Axes to Path"));
    connect(inverseFitAxesAction_, &QAction::triggered, this, [this] {
        popupShown_ = false;
        // The boxes count too, drawn or not: the next look at them finds them in view.
        RunGuarded(this, [this] { FitAxesToPath(true); });
    });
    inverseResetZoomAction_ = inversePopup_->addAction(QStringLiteral("Reset Zoom"));
    connect(inverseResetZoomAction_, &QAction::triggered, this, [this] {
        popupShown_ = false;
        RunGuarded(this, [this] { UndoZoom(); });
    });
    connect(editConstraintAction_, &QAction::triggered, this, [this] {
        popupShown_ = false;
        RunGuarded(this, [this] {
            // The selected centre is the one found when contextMenuEvent opened the menu. An index
            // of -1, for no box, is turned away by EditConstraintExactly.
            if (kavra::zorvInverseModeler* m = Modeler()) EditConstraintExactly(m->SelectedCentre());
        });
    });

    AddSaveChartActions();
    BuildLegend();
    // Comes last because it needs the finished series, and UpdateDragLimits needs the axis ranges.
    ShowPath();
    UpdateDragLimits();
}

// Registers the chart for export and adds a save command to both popups, then moves that command
// next to the copy commands.
void THistoryChart::AddSaveChartActions() {
    RegisterChartExport(*this, [] { return QStringLiteral("Time-Temperature History"); });
    // Beside the two copies, above "Fit Axes to Path".
    for (auto [popup, copy] :
         {std::pair{pathPopup_, copyMetafileAction_}, {inversePopup_, inverseCopyMetafileAction_}}) {
        QAction* save = AddSaveChartAction(*popup, *this);
        const QList<QAction*> items = popup->actions();
        // In pathPopup_ the SVG copy has index 4, so after is 5, the separator, and the save
        // command is put in front of it. If the copy is not found, indexOf gives -1, after becomes
        // 0 and the command stays where it was added.
        const qsizetype after = items.indexOf(copy) + 1;
        if (after > 0 && after < items.size()) {
            popup->removeAction(save);
            popup->insertAction(items[after], save);
        }
    }
}

// Replaces the whole path. Times must ascend, because PathMouseDown searches the path with a
// binary search and ShowPath passes it on as sorted; index 0 is treated as the present-day point.
// Both stored indices are dropped since they refer to the old path.
void THistoryChart::SetPath(const TTPath& path) {
    path_ = path;
    dragIndex_ = -1;
    popupPointIndex_ = -1;
    ShowPath();
    UpdateDragLimits();
}

void THistoryChart::SetTimeAxis(const TAxisParams& axis) {
    timeAxis_ = axis;
    ApplyAxisParams(xAxis, timeAxis_);
    replot();
    // Has to follow ApplyAxisParams, since the limits are read from the range now on the axis.
    UpdateDragLimits();
}

void THistoryChart::SetTemperatureAxis(const TAxisParams& axis) {
    temperatureAxis_ = axis;
    ApplyAxisParams(yAxis, temperatureAxis_);
    replot();
    UpdateDragLimits();
}

QRect THistoryChart::PlotRect() const {
    // The axis rectangle ends one pixel short of the pixel of its far values (time 0 on the
    // inverted time axis); that pixel belongs to the plot too.
    return axisRect()->rect().adjusted(0, 0, 1, 1);
}

QPointF THistoryChart::PixelOf(double time, double temperature) const {
    return {xAxis->coordToPixel(time), yAxis->coordToPixel(temperature)};
}

// Turns a mouse position into a time and temperature, or nothing when it lies outside the plot.
// The time is held to the current drag limits; the temperature is not limited here, so callers
// check or raise it against absolute zero themselves.
std::optional<TTPathPoint> THistoryChart::ReadPosition(const QPointF& pos) const {
    QPointF at = pos;
    const QRect plot = PlotRect();
    if (dragIndex_ >= 0) {
        // A dragged marker may hang over the plot's edge (the present-day point always does).
        const QRect band = plot.adjusted(-kMarkerHitRadius, -kMarkerHitRadius, kMarkerHitRadius, kMarkerHitRadius);
        // With the plot's left edge at pixel 50 the band starts at 44: a drag at 47 is read as 50,
        // while one at 40 is left as it is and fails the test below.
        if (band.contains(pos.toPoint()))
            at = {std::clamp<double>(pos.x(), plot.left(), plot.right()),
                  std::clamp<double>(pos.y(), plot.top(), plot.bottom())};
    }
    if (!plot.contains(at.toPoint())) return std::nullopt;
    double time = xAxis->pixelToCoord(at.x());
    // Written as min and max because std::clamp requires ordered bounds; here the upper limit wins
    // if the two should ever cross.
    time = std::min(std::max(time, dragTimeMin_), dragTimeMax_);
    return TTPathPoint{time, yAxis->pixelToCoord(at.y())};
}

// Returns the index of the nearest marker within the hit radius, or -1. The distance is the larger
// of the two offsets, so the hit area is a square: a press 4 pixels across and 5 down has distance
// 5 and still counts.
int THistoryChart::PointAt(const QPointF& pos) const {
    int best = -1;
    double bestDistance = kMarkerHitRadius;
    for (std::size_t i = 0; i < path_.size(); ++i) {
        const QPointF p = PixelOf(path_[i].time, path_[i].temperature);
        const double d = std::max(std::fabs(p.x() - pos.x()), std::fabs(p.y() - pos.y()));
        // At equal distance the later point wins, so of two coinciding markers the older one is
        // taken rather than the present-day point, which cannot move in time.
        if (d <= bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

QString THistoryChart::ReadoutText(double time, double temperature) const {
    const QLocale locale;
    // The number of decimals follows the largest time in view, not the time shown, so the format
    // stays steady as the mouse moves. Up to 100 Ma a time of 42.37 is given with one decimal, as
    // 42.4; a maximum of exactly 10 already gets two decimals.
    const double maxTime = xAxis->range().upper;
    QString timeText;
    if (maxTime > 10.0)
        timeText = locale.toString(time, 'f', 1);
    else if (maxTime > 1.0)
        timeText = locale.toString(time, 'f', 2);
    else
        timeText = locale.toString(time, 'e', 3);
    return QStringLiteral(" %1 Ma, %2°C").arg(timeText, locale.toString(temperature, 'f', 1));
}

double THistoryChart::TimeLeftOf(double time) const {
    return xAxis->pixelToCoord(xAxis->coordToPixel(time) - 1.0);
}

double THistoryChart::TimeRightOf(double time) const {
    return xAxis->pixelToCoord(xAxis->coordToPixel(time) + 1.0);
}

// Sets the time span that ReadPosition allows. With no item dragged it is the visible part of the
// axis from 0 up; a dragged point or box is held by its neighbours, so their order in time
// survives the drag.
void THistoryChart::UpdateDragLimits() {
    const QCPRange range = xAxis->range();
    // In inverse mode dragIndex_ counts boxes, otherwise path points; without a document the point
    // count is used.
    kavra::zorvInverseModeler* boxes = inverseMode_ ? Modeler() : nullptr;
    const int n = static_cast<int>(boxes ? boxes->ConstraintCount() : path_.size());
    if (dragIndex_ < 0 || dragIndex_ >= n) {
        // Nothing may be made at a negative time, whatever part of the axis is in view.
        dragTimeMin_ = std::max(0.0, range.lower);
        dragTimeMax_ = range.upper;
        return;
    }
    if (dragIndex_ == 0) {  // the present-day point or box
        dragTimeMin_ = dragTimeMax_ = 0.0;
        return;
    }
    if (boxes) {
        // A box keeps clear of its neighbours' sides, measured from its anchored corner.
        const auto i = static_cast<std::size_t>(dragIndex_);
        const double a = boxes->Constraint(i).AnchorTime();
        // Picks which side of a neighbour limits the drag. With 0.2 Ma per pixel, a next box from
        // 40 to 60 and the anchor at 30, its far side counts and the limit is 59.8; with the
        // anchor at 50, inside that box, its near side counts and the limit is 39.8.
        auto within = [a](const zorvConstraint& c) { return c.timeMin <= a && a <= c.timeMax; };
        if (dragIndex_ == n - 1) {
            // The oldest box has no neighbour beyond it, so just the visible end of the axis stops
            // it.
            dragTimeMax_ = range.upper;
        } else {
            const zorvConstraint& next = boxes->Constraint(i + 1);
            dragTimeMax_ = TimeRightOf(within(next) ? next.timeMin : next.timeMax);
        }
        // Index 0 has returned above, so a previous box exists here.
        const zorvConstraint& previous = boxes->Constraint(i - 1);
        dragTimeMin_ = std::max(TimeLeftOf(within(previous) ? previous.timeMax : previous.timeMin), 0.0);
        // Where the neighbours leave no room the limits would cross; the moving corner is then
        // held at the anchor's own time.
        if (dragTimeMax_ < dragTimeMin_) dragTimeMin_ = dragTimeMax_ = a;
        return;
    }
    const auto i = static_cast<std::size_t>(dragIndex_);
    // One pixel of distance on either side keeps times strictly ascending: between neighbours at
    // 10 and 30 Ma, with 0.2 Ma per pixel, the point can move from 10.2 to 29.8.
    dragTimeMin_ = TimeLeftOf(path_[i - 1].time);
    dragTimeMax_ = dragIndex_ == n - 1 ? range.upper : TimeRightOf(path_[i + 1].time);
    // Neighbours closer than two pixels (or a point beyond the axis): the point keeps its time.
    if (dragTimeMax_ < dragTimeMin_) dragTimeMin_ = dragTimeMax_ = path_[i].time;
}

void THistoryChart::ShowPath() {
    QVector<double> times, temps;
    times.reserve(static_cast<qsizetype>(path_.size()));
    temps.reserve(static_cast<qsizetype>(path_.size()));
    for (const auto& p : path_) {
        times.push_back(p.time);
        temps.push_back(p.temperature);
    }
    // The last argument promises data already sorted by time, which saves a sort and holds as long
    // as path_ ascends.
    pathSeries_->setData(times, temps, true);
    // A queued replot waits for the event loop, so several edits in one turn cost a single redraw.
    replot(QCustomPlot::rpQueuedReplot);
}

// Decides what a press starts: a pan with the middle button, a zoom rectangle with Ctrl, or an
// edit of the path or the boxes. The early returns leave only the lambda, so the selection mode
// and the base handler below are reached in those cases too.
void THistoryChart::mousePressEvent(QMouseEvent* event) {
    bool zoomStarting = false;
    RunGuarded(this, [&] {
        if (event->button() == Qt::MiddleButton) {
            // Panning needs a zoomed chart; the ranges stored here are the fixed base for the
            // whole pan.
            if (zoomed_) {
                panning_ = true;
                panStart_ = event->pos();
                panStartTime_ = xAxis->range();
                panStartTemp_ = yAxis->range();
            }
            return;
        }
        if (event->button() != Qt::LeftButton) return;
        if (popupShown_) {  // this click closed the popup menu
            popupShown_ = false;
            return;
        }
        // A press on a marker that hangs over the plot's edge still grabs it.
        if (!PlotRect().contains(event->pos()) && (inverseMode_ || PointAt(event->position()) < 0)) return;
        if (event->modifiers() & Qt::ControlModifier) {
            zoomStarting = true;
            zoomStart_ = event->pos();
            return;
        }
        if (inverseMode_)
            ConstraintMouseDown(event->position(), false);
        else
            PathMouseDown(event->position());
    });
    // Must be set before the base handler runs, because that handler starts the selection
    // rectangle when a mode is active. The custom mode has no action of its own and merely reports
    // the finished rectangle through the accepted signal.
    setSelectionRectMode(zoomStarting ? QCP::srmCustom : QCP::srmNone);
    QCustomPlot::mousePressEvent(event);
}

// Grabs the point under the mouse or inserts a new one there, which then becomes the dragged
// point, so one press and drag both creates and places it. When nothing can be inserted,
// dragIndex_ stays -1 and the following moves change no point.
void THistoryChart::PathMouseDown(const QPointF& pos) {
    dragIndex_ = PointAt(pos);
    if (dragIndex_ == -1) {
        if (const auto p = ReadPosition(pos); p && p->time >= 0.0 && p->temperature >= kAbsoluteZeroC) {
            // A second point at exactly the same time is refused, as the path needs strictly
            // ascending times.
            const auto same =
                std::find_if(path_.begin(), path_.end(), [&](const auto& q) { return q.time == p->time; });
            if (same == path_.end()) {
                // Finds the first point older than the new one. With times 0, 10 and 30 a press at
                // 20 Ma is inserted at index 2, and dragIndex_ becomes 2.
                const auto at = std::upper_bound(path_.begin(), path_.end(), p->time,
                                                 [](double t, const TTPathPoint& q) { return t < q.time; });
                dragIndex_ = static_cast<int>(path_.insert(at, *p) - path_.begin());
            }
        }
    }
    emit Modified();
    // Follows the choice of dragIndex_, so that the first move is already held between the right
    // neighbours.
    UpdateDragLimits();
    ShowPath();
    emit PathEdited();
}

void THistoryChart::mouseMoveEvent(QMouseEvent* event) {
    RunGuarded(this, [&] {
        if (panning_) {
            // Yields how far the ranges must shift. At 0.2 Ma per pixel a move of 10 pixels to the
            // right gives +2 Ma, and a view of 20 to 40 Ma becomes 22 to 42, so the content moves
            // right with the mouse.
            const double dTime = xAxis->pixelToCoord(panStart_.x()) - xAxis->pixelToCoord(event->pos().x());
            const double dTemp = yAxis->pixelToCoord(panStart_.y()) - yAxis->pixelToCoord(event->pos().y());
            // Measured on the ranges at the start, so the pan follows the mouse exactly.
            xAxis->setRange(panStartTime_.lower + dTime, panStartTime_.upper + dTime);
            yAxis->setRange(panStartTemp_.lower + dTemp, panStartTemp_.upper + dTemp);
            replot(QCustomPlot::rpQueuedReplot);
            return;
        }
        const auto p = ReadPosition(event->position());
        // Outside the plot the readout is emptied and a dragged item stays where the last valid
        // move left it.
        if (!p) {
            emit ReadoutChanged(QString());
            return;
        }
        // The readout shows the time after limiting, which is where the item really goes; the note
        // is worked out from the raw mouse position and so can tell that it was held back.
        emit ReadoutChanged(ReadoutText(p->time, p->temperature) + DragLimitNote(event->position()));
        if (inverseMode_) {
            kavra::zorvInverseModeler* m = Modeler();
            if (!m) return;
            if (dragIndex_ >= 0 && dragIndex_ < static_cast<int>(m->ConstraintCount())) {
                emit Modified();
                // The box is rebuilt on each move from the fixed anchor corner to the mouse, so no
                // rounding adds up during a drag.
                m->Constraint(static_cast<std::size_t>(dragIndex_))
                    .SetBox(anchorTime_, anchorTemp_, p->time, std::max(p->temperature, kAbsoluteZeroC));
                emit ConstraintsEdited();
                replot(QCustomPlot::rpQueuedReplot);
            } else {
                ConstraintHover(event->position());
            }
            return;
        }
        if (dragIndex_ >= 0 && dragIndex_ < static_cast<int>(path_.size())) {
            emit Modified();
            // Just the value at dragIndex_ is replaced; no sorting is needed because ReadPosition
            // already kept the time between the neighbours.
            path_[static_cast<std::size_t>(dragIndex_)] = {p->time, std::max(p->temperature, kAbsoluteZeroC)};
            ShowPath();
            emit PathEdited();
        } else {
            setCursor(PointAt(event->position()) >= 0 ? Qt::SizeAllCursor : Qt::ArrowCursor);
        }
    });
    QCustomPlot::mouseMoveEvent(event);
}

// Ends a pan or a drag. Releasing the middle button leaves dragIndex_ alone and renews the limits,
// which depend on the range the pan has moved to.
void THistoryChart::mouseReleaseEvent(QMouseEvent* event) {
    RunGuarded(this, [&] {
        if (event->button() == Qt::MiddleButton) {
            panning_ = false;
            UpdateDragLimits();
            return;
        }
        dragIndex_ = -1;
        UpdateDragLimits();
    });
    // The base handler finishes the zoom rectangle and raises accepted, so the mode may be reset
    // only after it; switching to none first would cancel the rectangle.
    QCustomPlot::mouseReleaseEvent(event);
    setSelectionRectMode(QCP::srmNone);
}

void THistoryChart::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    RunGuarded(this, [&] {
        // selectTest returns a negative value when the axis is not hit. The axes are tested first
        // because they lie outside the plot area that the later branches require.
        if (xAxis->selectTest(event->position(), false) >= 0.0) {
            EditAxis(true);
        } else if (yAxis->selectTest(event->position(), false) >= 0.0) {
            EditAxis(false);
        } else if (zoomed_ && (event->modifiers() & Qt::ControlModifier) && PlotRect().contains(event->pos())) {
            // Ctrl zooms in; a Ctrl double click shows the whole chart again.
            UndoZoom();
        } else if (!popupShown_ && PlotRect().contains(event->pos()) && !(event->modifiers() & Qt::ControlModifier)) {
            // The second press of a double click acts as any press does.
            if (inverseMode_) {
                ConstraintMouseDown(event->position(), true);
            } else if (const int point = PointAt(event->position()); point >= 0) {
                // A double click on a point types its place exactly.
                dragIndex_ = -1;
                // The first press of the double click may just have inserted this point, so a
                // double click on an empty spot opens the exact entry for the new point. The drag
                // that press began has to end before the dialog opens.
                UpdateDragLimits();
                EditPointExactly(point);
            } else {
                PathMouseDown(event->position());
            }
        }
    });
}

void THistoryChart::leaveEvent(QEvent* event) {
    // During a drag the mouse may leave the chart for a moment, so the readout is kept then.
    if (dragIndex_ < 0) emit ReadoutChanged(QString());
    QCustomPlot::leaveEvent(event);
}

// Zooms to the dragged rectangle, or shows the whole chart when the drag went up and to the left.
// A press at (200, 150) released at (100, 80) has right below left and bottom below top, which
// undoes the zoom.
void THistoryChart::ZoomRectAccepted(const QRect& rect) {
    RunGuarded(this, [&] {
        if (rect.right() < rect.left() && rect.bottom() < rect.top()) {
            UndoZoom();
            return;
        }
        const QRect r = rect.normalized();
        // Ignores a Ctrl press that hardly moved, which would otherwise zoom into a span of almost
        // nothing.
        if (r.width() < 2 || r.height() < 2) return;
        // On the reversed time axis the left edge has the larger time, so the bounds arrive in
        // descending order; setRange puts them in ascending order and leaves the reversal of the
        // axis untouched.
        xAxis->setRange(xAxis->pixelToCoord(r.left()), xAxis->pixelToCoord(r.right()));
        yAxis->setRange(yAxis->pixelToCoord(r.top()), yAxis->pixelToCoord(r.bottom()));
        zoomed_ = true;
        static_cast<TPathGraph*>(pathSeries_)->overhang = false;
        UpdateDragLimits();
        replot();
    });
}

// Puts the stored axis settings back on the plot and ends zoom and pan together. EditAxis and
// FitAxesToPath also use it to bring changed settings onto the plot, so both of them end a zoom.
void THistoryChart::UndoZoom() {
    ApplyAxisParams(xAxis, timeAxis_);
    ApplyAxisParams(yAxis, temperatureAxis_);
    zoomed_ = false;
    static_cast<TPathGraph*>(pathSeries_)->overhang = true;
    panning_ = false;
    UpdateDragLimits();
    replot();
}

void THistoryChart::EditAxis(bool timeAxis) {
    TAxisEditor editor(this);
    // A reference to the member itself: ApplyTo below changes the stored settings directly, and a
    // cancelled dialog leaves them as they were.
    TAxisParams& axis = timeAxis ? timeAxis_ : temperatureAxis_;
    editor.SetAxis(axis, timeAxis ? kTimeAxisLimit : kTemperatureAxisLimit);
    if (Prompts().ExecDialog(editor) == QDialog::Accepted) {
        editor.ApplyTo(axis);
        UndoZoom();
        emit AxesEdited();
    }
    UpdateDragLimits();
    emit Modified();
}

void THistoryChart::contextMenuEvent(QContextMenuEvent* event) {
    RunGuarded(this, [&] {
        if (inverseMode_) {
            kavra::zorvInverseModeler* m = Modeler();
            bool segment = false, centre = false;
            if (const auto p = ReadPosition(event->pos()); p && m) {
                // The hit tests run when the menu opens, because its commands later work on the
                // modeler's selected segment and centre. Segment labels get three times the
                // tolerance of a centre.
                const auto [dTime, dTemp] = Tolerances(event->pos());
                segment =
                    m->FindSegment(p->time, p->temperature, 3.0 * dTime, 3.0 * dTemp) >= 0 && ShowsSegmentLabels();
                centre = m->FindCentre(p->time, p->temperature, dTime, dTemp) >= 0;
            }
            editSegmentAction_->setEnabled(segment);
            // Box 0, the present-day one, can be edited but not deleted, hence the different
            // comparisons here and in the next line.
            deleteConstraintAction_->setEnabled(centre && m && m->SelectedCentre() > 0);
            editConstraintAction_->setEnabled(centre && m && m->SelectedCentre() >= 0);
            inverseResetZoomAction_->setEnabled(zoomed_);
            // Remembered so that the left click which closes the menu does not also grab or create
            // something in mousePressEvent.
            popupShown_ = true;
            inversePopup_->popup(event->globalPos());
            return;
        }
        // Stored for DeletePointClick, which runs after the menu has closed and the mouse may have
        // moved on.
        popupPointIndex_ = PointAt(event->pos());
        deletePointAction_->setEnabled(popupPointIndex_ > 0);  // the present-day point stays
        clearAllAction_->setEnabled(path_.size() > 1);
        resetZoomAction_->setEnabled(zoomed_);
        popupShown_ = true;
        pathPopup_->popup(event->globalPos());
    });
    event->accept();
}

// Runs a popup command on the path after a short delay, then does the follow-up each such edit
// needs: drop both indices, which may no longer fit the path, renew the limits, redraw and report.
// The edit is moved into the callback because it outlives this call.
void THistoryChart::EditAfterPopupDelay(std::function<void()> edit) {
    popupShown_ = false;
    TDelayThread::Create(kPopupCommandDelayMs, this, [this, edit = std::move(edit)] {
        RunGuarded(this, [&] {
            edit();
            dragIndex_ = -1;
            popupPointIndex_ = -1;
            UpdateDragLimits();
            ShowPath();
            emit PathEdited();
            emit Modified();
        });
    });
}

void THistoryChart::DeletePointClick() {
    // Copied now, since popupPointIndex_ may change before the delayed edit runs. The edit checks
    // the index against the path again for the same reason, and an index of 0 is refused so that
    // the present-day point remains.
    const int index = popupPointIndex_;
    EditAfterPopupDelay([this, index] {
        if (index > 0 && index < static_cast<int>(path_.size())) path_.erase(path_.begin() + index);
    });
}

void THistoryChart::ClearAllClick() {
    // Leaves a path of one point, the present day at 20 °C, rather than an empty one, so index 0
    // still exists.
    EditAfterPopupDelay([this] { path_ = {{0.0, 20.0}}; });
}

void THistoryChart::CopyAsBitmap() {
    // The background brush is a protected member of QCustomPlot, so it is handed to the helper,
    // which has no access to it.
    CopyChartAsBitmap(*this, mBackgroundBrush);
}

void THistoryChart::CopyAsMetafile() {
    CopyChartAsMetafile(*this, mBackgroundBrush, QStringLiteral("Time-Temperature History"));
}

// ---- Constraint mode and inverse results.

void THistoryChart::SetDocument(kavra::KavraDocument* document) {
    // May be null; Modeler then returns null and the inverse drawing stops early.
    document_ = document;
    // The cache compares path counts, not the paths themselves, so images made for another
    // document could otherwise pass as current.
    InvalidateRunCache();
    dragIndex_ = -1;
    UpdateDragLimits();
    replot(QCustomPlot::rpQueuedReplot);
}

kavra::zorvInverseModeler* THistoryChart::Modeler() const {
    // Gives null without a document, so callers test the result before using it.
    return document_ ? &document_->Modeler() : nullptr;
}

bool THistoryChart::ShowsSegmentLabels() const {
    // Also part of the segment hit tests, so a label that is hidden, as during a run, cannot be
    // clicked either.
    return document_ && document_->Display().showSegmentLabels && !runDisplay_;
}

// Switches between editing the path and editing the boxes. The drag index is dropped because it
// counts points in one mode and boxes in the other, and the path turns grey while the boxes are in
// front.
void THistoryChart::SetInverseMode(bool on) {
    inverseMode_ = on;
    dragIndex_ = -1;
    popupShown_ = false;
    pathSeries_->setPen(QPen(on ? QColor(192, 192, 192) : QColor(Qt::black), 1.5));
    const QColor marker = on ? QColor(192, 192, 192) : QColor(Qt::black);
    pathSeries_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDiamond, QPen(marker), QBrush(marker), 9));
    // Leaving the mode hides the inverse path; entering it does not bring that path back, which is
    // left to SetInvPathVisible.
    if (!on) {
        invPathSeries_->setVisible(false);
        setCursor(Qt::ArrowCursor);
    }
    UpdateDragLimits();
    replot();
}

// Converts two pixels into axis units at the current zoom, enlarged a little so that rounding does
// not lose a hit at exactly two pixels. With 0.2 Ma per pixel the time tolerance is 0.40004 Ma.
// The absolute value makes the result independent of the axis direction.
std::pair<double, double> THistoryChart::Tolerances(const QPointF& pos) const {
    const double dTime = (xAxis->pixelToCoord(pos.x()) - xAxis->pixelToCoord(pos.x() + 2.0)) * 1.0001;
    const double dTemp = (yAxis->pixelToCoord(pos.y()) - yAxis->pixelToCoord(pos.y() - 2.0)) * 1.0001;
    return {std::fabs(dTime), std::fabs(dTemp)};
}

// Tries the possible targets in order: a corner to drag, then a segment label, then free space for
// a new box. The order decides which one wins where they overlap, so a corner under a label can
// still be grabbed.
void THistoryChart::ConstraintMouseDown(const QPointF& pos, bool doubleClick) {
    kavra::zorvInverseModeler* m = Modeler();
    if (!m) return;
    const auto p = ReadPosition(pos);
    if (!p) return;
    const auto [dTime, dTemp] = Tolerances(pos);
    if (m->FindCorner(p->time, p->temperature, dTime, dTemp)) {
        // The grabbed corner follows the mouse; the opposite one stays.
        const auto anchor = m->SelectedCornerAnchor();
        // From here mouseMoveEvent rebuilds this box between the anchor and the mouse.
        dragIndex_ = anchor.index;
        anchorTime_ = anchor.corner.time;
        anchorTemp_ = anchor.corner.temperature;
    } else if (m->FindSegment(p->time, p->temperature, 3.0 * dTime, 3.0 * dTemp) >= 0 && ShowsSegmentLabels()) {
        // A single press on a label does nothing, but it still ends up in this branch and so
        // creates no box beneath the label.
        if (doubleClick) EditSelectedSegment();
    } else if (m->CountConstraintsCovering(p->time) > 1) {
        // No new box where two already overlap in time.
    } else {
        // Takes the raw position instead of the limited one, so a press at a negative time is
        // refused below rather than moved to 0.
        const double time = xAxis->pixelToCoord(pos.x());
        const double temp = yAxis->pixelToCoord(pos.y());
        // No box at a negative time (after panning) or below absolute zero.
        if (time >= 0.0 && temp >= kAbsoluteZeroC) {
            anchorTime_ = time;
            anchorTemp_ = temp;
            // The position of the press becomes the anchor, and the following moves stretch the
            // new box from there. The index comes from the modeler, which decides where the box
            // belongs among the others.
            dragIndex_ = m->AddConstraintAt(time, temp);
            m->Constraint(static_cast<std::size_t>(dragIndex_)).hitCorner = zorvConstraint::kNewBox;
            emit Modified();
            emit ConstraintsEdited();
        }
    }
    UpdateDragLimits();
    replot(QCustomPlot::rpQueuedReplot);
}

void THistoryChart::ConstraintHover(const QPointF& pos) {
    kavra::zorvInverseModeler* m = Modeler();
    const auto p = ReadPosition(pos);
    if (!m || !p) return;
    const auto [dTime, dTemp] = Tolerances(pos);
    // Read before FindCorner can change it, so that the end of this method can tell whether the
    // selected corner is a different one.
    const std::int32_t before = m->SelectedCorner();
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (m->FindCorner(p->time, p->temperature, dTime, dTemp)) {
        shape = Qt::CrossCursor;
    } else {
        // Kept because the FindCentre test below can change the selection that the popup commands
        // work on.
        const std::int32_t centre = m->SelectedCentre();
        const bool overLabel =
            ShowsSegmentLabels() && m->FindSegment(p->time, p->temperature, 3.0 * dTime, 3.0 * dTemp) >= 0;
        const bool overCentre = m->FindCentre(p->time, p->temperature, dTime, dTemp) >= 0;
        m->SetSelectedCentre(centre);  // hovering selects nothing for the popup
        if (overLabel || overCentre) shape = Qt::PointingHandCursor;
    }
    if (shape != cursor().shape()) setCursor(shape);
    // The comparison with the earlier corner makes the chart redraw also when the mouse leaves a
    // corner, not just while it is over one.
    if (before != m->SelectedCorner() || shape == Qt::CrossCursor) replot(QCustomPlot::rpQueuedReplot);
}

void THistoryChart::DeleteConstraintClick() {
    popupShown_ = false;
    RunGuarded(this, [&] {
        kavra::zorvInverseModeler* m = Modeler();
        // Refuses both the present-day box, index 0, and the case of no selection, -1.
        if (!m || m->SelectedCentre() <= 0) return;
        m->DeleteSelectedConstraint();
        // After the deletion the old index could name a different box, so the selection is cleared
        // before anyone can use it.
        m->SetSelectedCentre(-1);
        dragIndex_ = -1;
        UpdateDragLimits();
        emit Modified();
        emit ConstraintsEdited();
        replot();
    });
}

void THistoryChart::EditSelectedSegment() {
    kavra::zorvInverseModeler* m = Modeler();
    // Segments count from 1: segment i joins box i - 1 to box i, so box 0 has none of its own.
    if (!m || m->SelectedSegment() < 1) return;
    TSegmentParamDialog dialog(this);
    dialog.SetParams(m->GetSelectedSegmentParams());
    if (Prompts().ExecDialog(dialog) != QDialog::Accepted) return;
    const auto params = dialog.GetParams();
    // An accepted dialog can still hold no usable parameters, and the segment then stays
    // unchanged.
    if (!params) return;
    m->SetSelectedSegmentParams(*params);
    emit Modified();
    emit ConstraintsEdited();
    replot();
}

// Replaces the data of the inverse path and keeps a copy; whether it is shown does not change
// here.
void THistoryChart::SetInvPath(const TTPath& path) {
    invPath_ = path;
    QVector<double> times, temps;
    for (const auto& p : path) {
        times.push_back(p.time);
        temps.push_back(p.temperature);
    }
    invPathSeries_->setData(times, temps);
    replot(QCustomPlot::rpQueuedReplot);
}

void THistoryChart::SetInvPathVisible(bool visible) {
    // A request to show the path outside inverse mode leaves it hidden and is not remembered for
    // later.
    invPathSeries_->setVisible(visible && inverseMode_);
    replot(QCustomPlot::rpQueuedReplot);
}

bool THistoryChart::InvPathVisible() const {
    return invPathSeries_->visible();
}

// Starts showing a live run. From here until EndRunDisplay the paths and counts come from the
// chart's own lists, which start empty, and not from the modeler.
void THistoryChart::BeginRunDisplay() {
    runDisplay_ = true;
    runAcceptable_.clear();
    runGood_.clear();
    runPathDrawings_ = 0;
    runCountAcceptable_ = runCountGood_ = 0;
    // An invalid timer makes the first count update of the run wait 0 ms.
    legendRefresh_.invalidate();
    InvalidateRunCache();
    replot(QCustomPlot::rpQueuedReplot);
}

// Collects one path of a live run. Results that arrive when no run is shown, and paths of other
// classes, are dropped. The lists only grow during a run, which is what allows DrawRunResults to
// add just the new paths to its images.
void THistoryChart::AddRunPath(const kavra::McPathResult& result) {
    if (!runDisplay_) return;
    if (result.pathClass == kavra::PathClass::Good)
        runGood_.push_back(result.path);
    else if (result.pathClass == kavra::PathClass::Acceptable)
        runAcceptable_.push_back(result.path);
    else
        return;
    QueueRunLayerReplot();
}

void THistoryChart::SetRunCounts(std::int64_t acceptable, std::int64_t good) {
    if (!runDisplay_ || (acceptable == runCountAcceptable_ && good == runCountGood_)) return;
    runCountAcceptable_ = acceptable;
    runCountGood_ = good;
    // The legend is redrawn with the whole plot (the paths come from their cache): a few times a
    // second is enough to follow the status, and the last counts always arrive.
    constexpr qint64 kInterval = 250;
    // The counts are already stored above, so a redraw that is still pending shows the newest ones
    // and no second one is needed.
    if (legendRefreshQueued_) return;
    // If the last refresh was 100 ms ago the wait is 150 ms; after 400 ms the difference is
    // negative and the redraw comes at once.
    const qint64 wait = legendRefresh_.isValid() ? std::max<qint64>(0, kInterval - legendRefresh_.elapsed()) : 0;
    legendRefreshQueued_ = true;
    QTimer::singleShot(static_cast<int>(wait), this, [this] {
        legendRefreshQueued_ = false;
        legendRefresh_.start();
        replot(QCustomPlot::rpQueuedReplot);
    });
}

// Merges requests: if 50 paths arrive before the event loop gets to the queued call, the layer is
// redrawn once and that redraw adds all of them.
void THistoryChart::QueueRunLayerReplot() {
    if (runLayerReplotQueued_) return;
    runLayerReplotQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the redraw, so that a path arriving afterwards can queue the next
            // one.
            runLayerReplotQueued_ = false;
            // Falls back to a whole replot when the plot's buffers are not set up yet.
            layer(QStringLiteral("runpaths"))->replot();
        },
        Qt::QueuedConnection);
}

// Returns to the modeler as the source of paths. The cache has to go with the lists, because its
// images still show the paths of the run.
void THistoryChart::EndRunDisplay() {
    runDisplay_ = false;
    runAcceptable_.clear();
    runGood_.clear();
    InvalidateRunCache();
    replot(QCustomPlot::rpQueuedReplot);
}

// Has to be called whenever a set of paths is replaced. The check in DrawRunResults sees only that
// a set has shrunk, so a new set of the same or a larger size would be drawn on top of the old
// one.
void THistoryChart::InvalidateRunCache() {
    runCache_ = RunPathCache{};
}

QString THistoryChart::NoBestPathNote() const {
    if (!inverseMode_ || !document_) return {};
    // The sampling case comes first and decides alone, so its wording is used even if a run
    // display is active at the same time.
    if (mcmcRunning_)
        return live_.recorded > 0 ? QString()
                                  : QStringLiteral("The posterior density grows as the chains record paths");
    if (runDisplay_)
        return runAcceptable_.empty() && runGood_.empty() ? QStringLiteral("No acceptable path yet") : QString();
    const kavra::zorvInverseModeler& m = document_->Modeler();
    // A note appears only for a finished run with results but neither acceptable nor good paths;
    // before any run the chart stays without one.
    if (!m.HasResults() || !m.AcceptablePaths().empty() || !m.GoodPaths().empty()) return {};
    return QStringLiteral("No acceptable path: the run found no path that fits the data acceptably");
}

void THistoryChart::DrawInverse(QCPPainter* painter) {
    if (!inverseMode_ || !document_) return;
    painter->save();
    // Boxes at the plot's edge (the present-day one always) keep their markers.
    painter->setClipRect(
        axisRect()->rect().adjusted(-kMarkerHitRadius, -kMarkerHitRadius, kMarkerHitRadius + 1, kMarkerHitRadius + 1));
    DrawBoxes(painter);
    painter->restore();
}

// Paints the run's paths and, above them, the note about missing paths. Being on the buffered
// layer, it can be called without the rest of the plot being redrawn.
void THistoryChart::DrawRunLayer(QCPPainter* painter) {
    if (!inverseMode_ || !document_) return;
    painter->save();
    painter->setClipRect(axisRect()->rect().adjusted(0, 0, 1, 1));
    DrawRunResults(painter);
    const QString note = NoBestPathNote();
    if (!note.isEmpty()) {
        const QFontMetrics metrics(font());
        QRectF box = metrics.boundingRect(note).adjusted(-6, -3, 6, 3);
        // The centre lies one box height below the top edge: a box 20 pixels high covers pixels 10
        // to 30 under it.
        box.moveCenter(QPointF(axisRect()->rect().center().x(), axisRect()->rect().top() + box.height()));
        painter->setPen(QPen(QColor(160, 120, 0), 1.0));
        painter->setBrush(QColor(255, 250, 205));
        painter->drawRect(box);
        painter->setPen(Qt::black);
        painter->setFont(font());
        painter->drawText(box, Qt::AlignCenter, note);
    }
    painter->restore();
}

// Draws the paths of one class from index from onwards. The origin is subtracted from each pixel
// position: zero when painting straight onto the plot, the plot's corner when painting into an
// image that starts there.
void THistoryChart::DrawRunPaths(QPainter* painter, QPointF origin, bool good, std::size_t from) const {
    const kavra::zorvInverseModeler& m = document_->Modeler();
    const std::int32_t mode = document_->Display().displayMode;
    const TTPathSet& paths =
        runDisplay_ ? (good ? runGood_ : runAcceptable_) : (good ? m.GoodPaths() : m.AcceptablePaths());
    const QColor colour = RunPathColour(good);
    painter->setPen(QPen(colour, 1.0));
    painter->setBrush(mode == 2 ? QBrush(colour) : Qt::NoBrush);
    QPolygonF line;
    // The comparison also keeps the unsigned subtraction from wrapping when from lies beyond the
    // end.
    if (from < paths.size()) runPathDrawings_ += paths.size() - from;
    for (std::size_t k = from; k < paths.size(); ++k) {
        const TTPath& path = paths[k];
        if (mode == 2) {
            // In this mode a path is shown only by small squares where it passes its boxes. The
            // loop starts at 1, so the present-day box gets no square.
            for (std::size_t i = 1; i < m.ConstraintCount(); ++i) {
                const std::size_t b = m.PathPointIndex(static_cast<std::int32_t>(i));
                // Boxes drawn after the run have no point on its paths.
                if (b >= path.size()) continue;
                const QPointF c = PixelOf(path[b].time, path[b].temperature) - origin;
                painter->drawRect(QRectF(c.x() - 1.5, c.y() - 1.5, 3.0, 3.0));
            }
        } else {
            line.clear();
            line.reserve(static_cast<qsizetype>(path.size()));
            for (const auto& p : path) line << PixelOf(p.time, p.temperature) - origin;
            painter->drawPolyline(line);
        }
    }
}

// Draws the results in one of two ways: the envelopes as filled bands, or the single paths. Paths
// go directly to an export, while on the screen they come from two images that are extended as new
// paths arrive.
void THistoryChart::DrawRunResults(QCPPainter* painter) {
    const kavra::zorvInverseModeler& m = document_->Modeler();
    const std::int32_t mode = document_->Display().displayMode;
    // While a run owns the modeler its paths come from the run; afterwards from the modeler.
    const bool results = runDisplay_ || m.Status() != kavra::kStatusNoResults || m.PathsTried() != 0;
    if (!results) return;
    if (mode == 1) {
        // Envelopes: the bands between the hottest and coolest acceptable and good paths.
        const kavra::PathEnvelopes& env = document_->Envelopes();
        auto band = [&](const std::vector<kavra::EnvelopePoint>& points, const QColor& colour) {
            if (points.size() < 2) return;
            QPolygonF poly;
            for (const auto& e : points) poly << PixelOf(e.time, e.high);
            // Going back along the low side closes the outline: three points give high 0, 1, 2,
            // then low 2, 1, 0. In forward order the outline would cross itself.
            for (auto it = points.rbegin(); it != points.rend(); ++it) poly << PixelOf(it->time, it->low);
            QColor fill = colour;
            fill.setAlpha(110);
            painter->setPen(QPen(colour, 1.0));
            painter->setBrush(fill);
            painter->drawPolygon(poly);
        };
        // The good band is drawn second and so lies on the acceptable one, which shows through its
        // half-transparent fill.
        band(env.acceptable, kLime);
        band(env.good, kFuchsia);
        return;
    }
    // Exports (vector drawings, scaled images) draw every path; the screen draws from the images.
    const bool raster = painter->device() && painter->paintEngine() &&
                        painter->paintEngine()->type() == QPaintEngine::Raster && painter->transform().isIdentity();
    if (!raster || painter->modes().testFlag(QCPPainter::pmVectorized) ||
        painter->modes().testFlag(QCPPainter::pmNoCaching)) {
        DrawRunPaths(painter, QPointF(), false, 0);
        DrawRunPaths(painter, QPointF(), true, 0);
        return;
    }
    const QRect rect = axisRect()->rect().adjusted(0, 0, 1, 1);
    const qreal ratio = painter->device()->devicePixelRatioF();
    RunPathCache& c = runCache_;
    const TTPathSet& acceptable = runDisplay_ ? runAcceptable_ : m.AcceptablePaths();
    const TTPathSet& good = runDisplay_ ? runGood_ : m.GoodPaths();
    // The images stay usable while size, ranges, mode, pixel ratio and source are unchanged. Fewer
    // paths drawn than present is fine, as the rest are added below; more drawn than present means
    // the set has shrunk, and a path cannot be taken out of an image.
    const bool same = c.rect == rect && c.timeRange == xAxis->range() && c.temperatureRange == yAxis->range() &&
                      c.mode == mode && c.pixelRatio == ratio && c.fromRun == runDisplay_ &&
                      c.acceptableDrawn <= acceptable.size() && c.goodDrawn <= good.size();
    if (!same) {
        c = RunPathCache{};
        c.rect = rect;
        c.timeRange = xAxis->range();
        c.temperatureRange = yAxis->range();
        c.mode = mode;
        c.pixelRatio = ratio;
        c.fromRun = runDisplay_;
        // The images are sized in device pixels: a plot of 600 by 400 at a ratio of 1.5 needs 900
        // by 600. Setting the ratio on the image lets DrawRunPaths go on using logical
        // coordinates.
        for (QImage* image : {&c.acceptable, &c.good}) {
            *image = QImage((QSizeF(rect.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image->setDevicePixelRatio(ratio);
            image->fill(Qt::transparent);
        }
    }
    auto add = [&](QImage& image, bool isGood, std::size_t& drawn, std::size_t count) {
        // Nothing new means no painter is opened. Otherwise, with 100 paths drawn and 103 present,
        // only indices 100 to 102 are painted.
        if (drawn == count) return;
        QPainter p(&image);
        DrawRunPaths(&p, rect.topLeft(), isGood, drawn);
        drawn = count;
    };
    add(c.acceptable, false, c.acceptableDrawn, acceptable.size());
    add(c.good, true, c.goodDrawn, good.size());
    // Two images keep the good paths on top even when an acceptable path arrives after them; a
    // single image would show them in order of arrival.
    painter->drawImage(rect.topLeft(), c.acceptable);
    painter->drawImage(rect.topLeft(), c.good);
}

void THistoryChart::DrawBoxes(QCPPainter* painter) {
    const kavra::zorvInverseModeler& m = document_->Modeler();
    const bool labels = ShowsSegmentLabels();
    for (std::size_t i = 0; i < m.ConstraintCount(); ++i) {
        const zorvConstraint& c = m.Constraint(i);
        const QColor colour = c.hitCorner == 0 ? kNavy : QColor(Qt::red);
        painter->setPen(QPen(colour, 1.0));
        painter->setBrush(colour);
        // Because both axes are reversed, the old cool corner is the upper left one on the screen
        // and the young hot corner the lower right one, so the rectangle made from them has a
        // positive width and height.
        const QPointF oldCool = PixelOf(c.timeMax, c.tempMin), youngHot = PixelOf(c.timeMin, c.tempMax);
        // A box without a time span, such as one at the present day, would be a rectangle of no
        // width; it is drawn as an upright line with a 5 pixel cap at each end.
        if (c.timeMax != c.timeMin) {
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(oldCool, youngHot));
            painter->setBrush(colour);
            for (const QPointF& k : {oldCool, youngHot, PixelOf(c.timeMin, c.tempMin), PixelOf(c.timeMax, c.tempMax)})
                painter->drawRect(QRectF(k.x() - 1.5, k.y() - 1.5, 3.0, 3.0));
        } else {
            painter->drawLine(oldCool, youngHot);
            painter->drawLine(QPointF(oldCool.x() - 2.5, oldCool.y()), QPointF(oldCool.x() + 2.5, oldCool.y()));
            painter->drawLine(QPointF(youngHot.x() - 2.5, youngHot.y()), QPointF(youngHot.x() + 2.5, youngHot.y()));
        }
        const QPointF centre = PixelOf(c.MidTime(), c.MidTemperature());
        // The centre square is 5 pixels wide, but 3 for box 0, which cannot be deleted through its
        // centre.
        const double half = i >= 1 ? 2.5 : 1.5;
        painter->drawRect(QRectF(centre.x() - half, centre.y() - half, 2.0 * half, 2.0 * half));
        if (i >= 1 && labels) {
            const zorvConstraint& previous = m.Constraint(i - 1);
            painter->setPen(QPen(kSegmentLine, 1.0, Qt::DotLine));
            painter->drawLine(PixelOf(previous.MidTime(), previous.MidTemperature()), centre);
        }
    }
    // Labels get a second pass so that boxes and segment lines drawn later do not cover them.
    if (!labels) return;
    // The segment labels, each at the point the segment hit test uses.
    painter->setFont(font());
    const QFontMetrics metrics(font());
    for (std::size_t i = 1; i < m.ConstraintCount(); ++i) {
        const auto at = m.SegmentLabelPoint(static_cast<std::int32_t>(i));
        const QString text = QString::fromStdString(kavra::SegmentLabel(m.Constraint(i).segment));
        const QPointF p = PixelOf(at.time, at.temperature);
        QRectF box = metrics.boundingRect(text).adjusted(-3, -1, 3, 1);
        box.moveCenter(p);
        painter->setPen(QPen(kSegmentLine, 1.0));
        painter->setBrush(QColor(255, 255, 225));
        painter->drawRect(box);
        painter->setPen(Qt::black);
        painter->drawText(box, Qt::AlignCenter, text);
    }
}

// ---- Exact entry and fitting the axes.

QString THistoryChart::DragLimitNote(const QPointF& pos) const {
    if (dragIndex_ < 0) return {};
    // The mouse is beyond where the dragged item may go in time: say what holds it.
    const double time = xAxis->pixelToCoord(pos.x());
    // Half a pixel in time. With 0.2 Ma per pixel and a limit of 29.8, the note stays away at
    // 29.85 Ma and appears at 30, so rounding at the limit does not make it flicker.
    const double slack = std::fabs(TimeLeftOf(time) - time) * 0.5;
    if (time >= dragTimeMin_ - slack && time <= dragTimeMax_ + slack) return {};
    if (dragIndex_ == 0) return QStringLiteral("  (the present day stays at 0 Ma)");
    if (inverseMode_) return QStringLiteral("  (boxes keep their order in time: held by the neighbouring box)");
    return QStringLiteral("  (a point stays between its neighbours in time)");
}

// Picks a round axis maximum with at least 5 percent of room above the extent, capped at limit. An
// extent of 100 wants 105; with a decade of 100 the step 1.0 gives too little and 1.2 gives 120.
// An extent of 40 wants 42 and gets 50.
double FitAxisMaximum(double extent, double limit) {
    // Written as a negation so that NaN is caught too. The result 0 tells FitAxesToPath that there
    // is nothing to fit.
    if (!(extent > 0.0) || !std::isfinite(extent)) return 0.0;
    // Must stay in ascending order, as the first step that is large enough is taken.
    static constexpr double kSteps[] = {1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0};
    const double wanted = extent * 1.05;
    const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
    for (double step : kSteps)
        if (step * decade >= wanted * (1.0 - 1e-12)) return std::min(step * decade, limit);
    // By exact arithmetic the step 10 fits at the latest; this covers a decade that came out too
    // small through rounding.
    return std::min(10.0 * decade, limit);
}

// Tells whether a point or box lies beyond the upper end of an axis. It compares with the stored
// settings, not the visible range, so zooming in does not count as content being outside.
bool THistoryChart::ContentOutsideAxes() const {
    double time = 0.0, temp = 0.0;
    for (const auto& p : path_) {
        time = std::max(time, p.time);
        temp = std::max(temp, p.temperature);
    }
    if (const kavra::zorvInverseModeler* m = Modeler())
        for (const zorvConstraint& c : m->Constraints()) {
            time = std::max(time, c.timeMax);
            temp = std::max(temp, c.tempMax);
        }
    return time > timeAxis_.maximum || temp > temperatureAxis_.maximum;
}

// Chooses new maxima for both axes from the path and, if asked, the boxes; the largest values
// start at 0, so negative temperatures alone leave that axis as it is.
void THistoryChart::FitAxesToPath(bool withBoxes) {
    double time = 0.0, temp = 0.0;
    for (const auto& p : path_) {
        time = std::max(time, p.time);
        temp = std::max(temp, p.temperature);
    }
    if (const kavra::zorvInverseModeler* m = withBoxes ? Modeler() : nullptr)
        for (const zorvConstraint& c : m->Constraints()) {
            time = std::max(time, c.timeMax);
            temp = std::max(temp, c.tempMax);
        }
    // The changes are made on copies, so that they can be compared with the current settings
    // before anything is touched or reported.
    TAxisParams timeAxis = timeAxis_, temperatureAxis = temperatureAxis_;
    // A path of the present day alone has no extent to fit: that axis stays.
    if (const double t = FitAxisMaximum(time, kTimeAxisLimit); t > 0.0) timeAxis.maximum = t;
    if (const double t = FitAxisMaximum(temp, kTemperatureAxisLimit); t > 0.0) temperatureAxis.maximum = t;
    // A fixed label increment that would crowd the new axis gives way to automatic labels.
    for (TAxisParams* axis : {&timeAxis, &temperatureAxis})
        if (axis->increment > 0.0 && axis->maximum / axis->increment > 25.0) axis->increment = 0.0;
    // An extent of 0.15 Ma gives a maximum of 0.2 and so exponent labels, while a maximum of 1.0
    // keeps plain ones.
    timeAxis.exponentLabels = timeAxis.maximum < 1.0;
    // Axes that already fit raise no signal, so the command then leaves no trace as an edit.
    if (timeAxis == timeAxis_ && temperatureAxis == temperatureAxis_) return;
    // The step is named before the settings change and Modified follows the change;
    // EditPointExactly and EditConstraintExactly keep the same order.
    emit StepNamed(QStringLiteral("Fit Axes to Path"));
    timeAxis_ = timeAxis;
    temperatureAxis_ = temperatureAxis;
    UndoZoom();
    emit AxesEdited();
    emit Modified();
}

// Lets the user type the values of one point. The index is checked here, so callers may pass any
// number.
void THistoryChart::EditPointExactly(int index) {
    if (index < 0 || index >= static_cast<int>(path_.size())) return;
    TPathPointDialog dialog(path_, index, this);
    if (Prompts().ExecDialog(dialog) != QDialog::Accepted) return;
    const TTPathPoint p = dialog.Point();
    // The point is checked again after the dialog, since a time outside its neighbours would break
    // the ascending order of the path. An unchanged point ends here without signals.
    if (!PathPointProblem(path_, index, p).isEmpty() || p == path_[static_cast<std::size_t>(index)]) return;
    emit StepNamed(QStringLiteral("Edit Point"));
    path_[static_cast<std::size_t>(index)] = p;
    dragIndex_ = -1;
    UpdateDragLimits();
    ShowPath();
    emit Modified();
    emit PathEdited();
}

void THistoryChart::EditConstraintExactly(int index) {
    kavra::zorvInverseModeler* m = Modeler();
    if (!m || index < 0 || index >= static_cast<int>(m->ConstraintCount())) return;
    // A copy of all boxes, so that the dialog and the check after it judge the new box against its
    // neighbours without touching the modeler.
    const std::vector<zorvConstraint> boxes(m->Constraints().begin(), m->Constraints().end());
    TConstraintDialog dialog(boxes, index, this);
    if (Prompts().ExecDialog(dialog) != QDialog::Accepted) return;
    const zorvConstraint box = dialog.Box();
    if (!ConstraintProblem(boxes, index, box).isEmpty()) return;
    zorvConstraint& c = m->Constraint(static_cast<std::size_t>(index));
    // Unchanged sides mean no edit: neither a named step nor a signal.
    if (c.timeMax == box.timeMax && c.timeMin == box.timeMin && c.tempMin == box.tempMin && c.tempMax == box.tempMax)
        return;
    emit StepNamed(QStringLiteral("Edit Constraint"));
    // The two corners are given as the old cool one and the young hot one.
    c.SetBox(box.timeMax, box.tempMin, box.timeMin, box.tempMax);
    // Takes away the corner highlight, since DrawBoxes paints a box red while this is not 0.
    c.hitCorner = 0;
    dragIndex_ = -1;
    UpdateDragLimits();
    emit Modified();
    emit ConstraintsEdited();
    replot();
}

#pragma once
// The t-T chart of a document window: time in Ma growing to the left, temperature in °C growing
// downward. In path mode the user draws the forward-model path on it: a click adds a point, a drag
// moves one between its neighbours, the popup deletes or clears. In constraint mode (while the
// inverse-modelling window is open) the user draws and reshapes constraint boxes, and the chart
// shows the results of inverse runs. Ctrl+drag zooms (a drag towards the upper left undoes the
// zoom); the middle button pans while zoomed.

#include <qcustomplot.h>
#include <QElapsedTimer>
#include <functional>
#include <optional>
#include <vector>

#include "core/TTPath.h"
#include "widgets/ChartAxis.h"

namespace kavra {
class KavraDocument;
class zorvInverseModeler;
struct McPathResult;
struct McmcRunResult;
}  // namespace kavra

class QMenu;
class QAction;
class TInverseLayer;
class TRunPathsLayer;

// The axis maximum that shows values up to `extent` with a little room: a round number (1, 1.2,
// 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a power of ten) at least 5 % above it, at most `limit`.
double FitAxisMaximum(double extent, double limit);

class THistoryChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit THistoryChart(QWidget* parent = nullptr);

    const kavra::TTPath& Path() const { return path_; }
    // The path from the document; no signals.
    void SetPath(const kavra::TTPath& path);

    const TAxisParams& TimeAxis() const { return timeAxis_; }
    const TAxisParams& TemperatureAxis() const { return temperatureAxis_; }
    void SetTimeAxis(const TAxisParams& axis);
    void SetTemperatureAxis(const TAxisParams& axis);

    // Mouse position → {time, temperature}; nothing outside the plotting rectangle. The time is
    // clamped to the drag limits, the temperature is not.
    std::optional<kavra::TTPathPoint> ReadPosition(const QPointF& pos) const;
    // Index of the path point whose marker is under `pos`, or -1.
    int PointAt(const QPointF& pos) const;
    // Pixel of a chart value (tests and drawing).
    QPointF PixelOf(double time, double temperature) const;
    QRect PlotRect() const;
    // " 12.3 Ma, 45.6°C", with more time digits for short time axes.
    QString ReadoutText(double time, double temperature) const;

    int DragIndex() const { return dragIndex_; }
    double DragTimeMin() const { return dragTimeMin_; }
    double DragTimeMax() const { return dragTimeMax_; }
    int PopupPointIndex() const { return popupPointIndex_; }
    bool PopupShown() const { return popupShown_; }
    bool IsZoomed() const { return zoomed_; }
    void UndoZoom();

    QMenu* PathPopup() const { return pathPopup_; }
    QAction* DeletePointAction() const { return deletePointAction_; }
    QAction* ClearAllAction() const { return clearAllAction_; }
    QAction* CopyBitmapAction() const { return copyBitmapAction_; }
    QAction* CopyMetafileAction() const { return copyMetafileAction_; }

    // The chart as a PNG image or an SVG drawing on the clipboard, on a transparent background.
    void CopyAsBitmap();
    void CopyAsMetafile();
    // Opens the axis editor for one axis; afterwards the drag limits follow the new scale.
    void EditAxis(bool timeAxis);
    // Part of the path (in constraint mode also a box) lies beyond the axes' maxima.
    bool ContentOutsideAxes() const;
    // Both axes' maxima sized to the path (and the boxes when `withBoxes`); an edit of the axes.
    void FitAxesToPath(bool withBoxes);
    QAction* FitAxesAction() const { return fitAxesAction_; }
    QAction* ResetZoomAction() const { return resetZoomAction_; }
    QAction* InverseFitAxesAction() const { return inverseFitAxesAction_; }
    // Dialogs that take a path point's time and temperature, or a box's four bounds, as typed.
    void EditPointExactly(int index);
    void EditConstraintExactly(int index);
    QAction* EditConstraintAction() const { return editConstraintAction_; }

    // ---- Constraint mode and inverse results.
    // The document whose constraints, results and display switches the chart shows.
    void SetDocument(kavra::KavraDocument* document);
    void SetInverseMode(bool on);
    bool InverseMode() const { return inverseMode_; }
    // The value distances of two pixels at `pos` (both positive).
    std::pair<double, double> Tolerances(const QPointF& pos) const;
    double AnchorTime() const { return anchorTime_; }
    double AnchorTemp() const { return anchorTemp_; }
    QMenu* InversePopup() const { return inversePopup_; }
    QAction* DeleteConstraintAction() const { return deleteConstraintAction_; }
    QAction* EditSegmentAction() const { return editSegmentAction_; }
    // Opens the segment dialog for the modeler's selected segment.
    void EditSelectedSegment();

    // The path drawn over the boxes: a watched or test path, or the best fit.
    void SetInvPath(const kavra::TTPath& path);
    const kavra::TTPath& InvPath() const { return invPath_; }
    void SetInvPathVisible(bool visible);
    bool InvPathVisible() const;
    // While a run owns the modeler, its acceptable and good paths arrive here to be drawn.
    void BeginRunDisplay();
    void AddRunPath(const kavra::McPathResult& result);
    void EndRunDisplay();
    // The run's counts as its status shows them; the legend shows these during a run.
    void SetRunCounts(std::int64_t acceptable, std::int64_t good);
    std::size_t RunAcceptableCount() const { return runAcceptable_.size(); }
    std::size_t RunGoodCount() const { return runGood_.size(); }
    // Run paths drawn into the cached images so far (drawing is incremental: an arriving path is
    // drawn alone, the others are not drawn again).
    std::size_t CachedRunPathCount() const { return runCache_.acceptableDrawn + runCache_.goodDrawn; }
    // Run paths drawn since the run display began, counting each drawing again.
    std::size_t RunPathDrawings() const { return runPathDrawings_; }
    // The note shown instead of a best-fit curve when a run (so far) has no acceptable path; empty
    // when there is none.
    QString NoBestPathNote() const;
    // The next drawing draws every run path afresh (the results changed behind the chart's back).
    void InvalidateRunCache();
    // Draws the stored or arriving run paths; called by their layer.
    void DrawRunLayer(QCPPainter* painter);
    // Draws constraints and results (the inverse layer); called by the layer.
    void DrawInverse(QCPPainter* painter);

    // ---- The posterior density of a Bayesian run, drawn under the boxes when the display is
    // "Posterior density": the recorded paths per cell, the 95 % band, the median, the expected
    // path and the maximum-posterior path.
    static constexpr std::int32_t kPosteriorDisplay = 3;
    bool ShowsPosterior() const;
    QCPColorMap* PosteriorMap() const { return posteriorMap_; }
    QCPColorScale* PosteriorScale() const { return posteriorScale_; }
    // Counts on a logarithmic colour scale (the sparse tails show) or a linear one.
    void SetPosteriorLogCounts(bool on);
    bool PosteriorLogCounts() const { return posteriorLog_; }
    // A Bayesian run goes on (or ends): the map then shows the density handed over so far.
    void SetMcmcRunning(bool on);
    // While a Bayesian run goes on: the paths it recorded so far, binned as its posterior will be
    // (bin centres, counts [time bin][temperature bin]), drawn as the map in place of the
    // posterior until the run ends.
    void ShowLiveDensity(std::vector<double> times, std::vector<double> temperatures,
                         std::vector<std::vector<std::int64_t>> counts, std::int64_t recorded);
    bool ShowsLiveDensity() const;
    // The document's posterior changed (a run ended, results cleared or put back).
    void InvalidatePosterior();

    // ---- Legend: the path, the boxes, the run's paths or envelopes and the curve over them.
    // What the curve over the boxes shows: the run's best fit, a test path or, while a watched
    // run goes on, its newest path.
    enum class InvPathRole { BestFit, TestPath, LatestPath };
    InvPathRole CurrentInvPathRole() const;
    static QPen InvPathPen(InvPathRole role);
    // Acceptable (lime) and good (fuchsia) run paths, translucent.
    static QColor RunPathColour(bool good);
    static constexpr int kAcceptablePathAlpha = 110;
    static constexpr int kGoodPathAlpha = 150;
    // The legend's entries as shown, top to bottom.
    QStringList LegendTexts() const;
    // What segment i's label code means, for its tooltip.
    QString SegmentToolTip(std::int32_t i) const;

signals:
    // The path was edited: recalculate the models on Path().
    void PathEdited();
    // The user changed the document (path, axes).
    void Modified();
    // The cursor readout; empty outside the plot.
    void ReadoutChanged(const QString& text);
    // An axis' settings were edited.
    void AxesEdited();
    // Constraint boxes or segment parameters were edited.
    void ConstraintsEdited();
    // The edit about to be made, as the Edit menu's Undo names it ("Fit Axes to Path").
    void StepNamed(const QString& name);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void PathMouseDown(const QPointF& pos);
    void ConstraintMouseDown(const QPointF& pos, bool doubleClick);
    void ConstraintHover(const QPointF& pos);
    void DeleteConstraintClick();
    void BuildLegend();
    // The entries follow the mode, the display and the results before every replot.
    void UpdateLegend();
    // The posterior's items follow the document and the display (called before every replot).
    void UpdatePosterior();
    void BuildPosteriorItems();
    // The colour map and its scale drawn from counts [time bin][temperature bin].
    void FillPosteriorMap(const std::vector<double>& times, const std::vector<double>& temperatures,
                          const std::vector<std::vector<std::int64_t>>& counts);
    QString InvPathLegendText() const;
    kavra::zorvInverseModeler* Modeler() const;
    bool ShowsSegmentLabels() const;
    void DrawBoxes(QCPPainter* painter);
    void DrawRunResults(QCPPainter* painter);
    // The run paths from `acceptableFrom` and `goodFrom` on, in the run's colours and the display
    // mode's shape, onto a painter whose origin is at `origin`.
    void DrawRunPaths(QPainter* painter, QPointF origin, bool good, std::size_t from) const;
    // Asks for the run layer alone to be drawn again (once per event-loop pass).
    void QueueRunLayerReplot();
    void UpdateDragLimits();
    // "Save Chart As..." at the end of both popups.
    void AddSaveChartActions();
    void ShowPath();
    void ZoomRectAccepted(const QRect& rect);
    // A popup's path edit, made after the popup delay; then the models follow.
    void EditAfterPopupDelay(std::function<void()> edit);
    void DeletePointClick();
    void ClearAllClick();
    // Time one pixel to the left (older) or right (younger) of `time`.
    double TimeLeftOf(double time) const;
    double TimeRightOf(double time) const;
    // Why a drag stops short of the mouse (appended to the readout), or nothing.
    QString DragLimitNote(const QPointF& pos) const;

    kavra::TTPath path_{{0.0, 20.0}};
    QCPGraph* pathSeries_ = nullptr;
    TAxisParams timeAxis_{0.0, 100.0, 0.0, true, false, false};
    TAxisParams temperatureAxis_{0.0, 200.0, 20.0, true, false, false};

    int dragIndex_ = -1;
    double dragTimeMin_ = 0.0;
    double dragTimeMax_ = 100.0;
    int popupPointIndex_ = -1;
    bool popupShown_ = false;

    bool zoomed_ = false;
    QPoint zoomStart_;
    bool panning_ = false;
    QPoint panStart_;
    QCPRange panStartTime_, panStartTemp_;

    QMenu* pathPopup_ = nullptr;
    QAction* deletePointAction_ = nullptr;
    QAction* clearAllAction_ = nullptr;
    QAction* copyBitmapAction_ = nullptr;
    QAction* copyMetafileAction_ = nullptr;

    kavra::KavraDocument* document_ = nullptr;
    bool inverseMode_ = false;
    double anchorTime_ = 0.0;
    double anchorTemp_ = 0.0;
    TInverseLayer* inverseLayer_ = nullptr;
    QCPCurve* invPathSeries_ = nullptr;
    kavra::TTPath invPath_;
    bool runDisplay_ = false;
    std::vector<kavra::TTPath> runAcceptable_, runGood_;
    TRunPathsLayer* runPathsLayer_ = nullptr;
    // The paths drawn so far, one image per class, valid for one plot geometry and display mode.
    struct RunPathCache {
        QImage acceptable, good;
        QRect rect;
        QCPRange timeRange, temperatureRange;
        std::int32_t mode = -1;
        qreal pixelRatio = 0.0;
        bool fromRun = false;
        std::size_t acceptableDrawn = 0, goodDrawn = 0;
    } runCache_;
    bool runLayerReplotQueued_ = false;
    std::int64_t runCountAcceptable_ = 0, runCountGood_ = 0;
    QElapsedTimer legendRefresh_;
    bool legendRefreshQueued_ = false;
    mutable std::size_t runPathDrawings_ = 0;
    QMenu* inversePopup_ = nullptr;
    QAction* deleteConstraintAction_ = nullptr;
    QAction* editSegmentAction_ = nullptr;
    QAction* inverseCopyBitmapAction_ = nullptr;
    QAction* inverseCopyMetafileAction_ = nullptr;
    QAction* fitAxesAction_ = nullptr;
    QAction* inverseFitAxesAction_ = nullptr;
    QAction* resetZoomAction_ = nullptr;
    QAction* inverseResetZoomAction_ = nullptr;
    QAction* editConstraintAction_ = nullptr;
    QCPColorMap* posteriorMap_ = nullptr;
    QCPColorScale* posteriorScale_ = nullptr;
    QCPGraph *posteriorLow_ = nullptr, *posteriorHigh_ = nullptr, *posteriorMedian_ = nullptr,
             *posteriorExpected_ = nullptr;
    QCPCurve* posteriorMapPath_ = nullptr;
    const kavra::McmcRunResult* posteriorShown_ = nullptr;
    bool posteriorShownLog_ = false;
    bool posteriorLog_ = false;
    bool mcmcRunning_ = false;
    struct LiveDensity {
        std::vector<double> times, temperatures;
        std::vector<std::vector<std::int64_t>> counts;
        std::int64_t recorded = 0;
    };
    LiveDensity live_;
    bool liveDrawn_ = false;  // the map shows live_ as it stands
    // Empty series that stand for the drawn items in the legend.
    QCPGraph *legendPath_ = nullptr, *legendAcceptable_ = nullptr, *legendGood_ = nullptr, *legendBest_ = nullptr,
             *legendBoxes_ = nullptr;
};

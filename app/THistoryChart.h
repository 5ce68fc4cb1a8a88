#pragma once
// The t-T chart of a document window: time in Ma growing to the left, temperature in °C growing
// downward. In path mode the user draws the forward-model path on it: a click adds a point, a drag
// moves one between its neighbours, the popup deletes or clears. Ctrl+drag zooms (a drag towards
// the upper left undoes the zoom); the middle button pans while zoomed.

#include <qcustomplot.h>
#include <optional>

#include "app/ChartAxis.h"
#include "core/TTPath.h"

class QMenu;
class QAction;

// Temperatures below absolute zero are not a history.
inline constexpr double kAbsoluteZeroC = -273.15;
// Upper limits of the axis editor's maximum.
inline constexpr double kTimeAxisLimit = 5000.0;
inline constexpr double kTemperatureAxisLimit = 1000.0;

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

signals:
    // The path was edited: recalculate the models on Path().
    void PathEdited();
    // The user changed the document (path, axes).
    void Modified();
    // The cursor readout; empty outside the plot.
    void ReadoutChanged(const QString& text);
    // An axis' settings were edited.
    void AxesEdited();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void PathMouseDown(const QPointF& pos);
    void UpdateDragLimits();
    void ShowPath();
    void ZoomRectAccepted(const QRect& rect);
    void DeletePointClick();
    void ClearAllClick();
    // Time one pixel to the left (older) or right (younger) of `time`.
    double TimeLeftOf(double time) const;
    double TimeRightOf(double time) const;
    void RenderWithoutBackground(const std::function<void()>& render);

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
};

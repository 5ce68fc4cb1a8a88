#include "app/THistoryChart.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "app/TAxisEditor.h"
#include "app/TDelayThread.h"
#include "app/UserPrompts.h"

using kavra::TTPath;
using kavra::TTPathPoint;

namespace {

// How far from a marker's centre a press still grabs the point, in pixels.
constexpr int kMarkerHitRadius = 6;

// The path series: its markers may hang over the plot's edge, where the present-day point sits.
class TPathGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    QRect clipRect() const override {
        return QCPGraph::clipRect().adjusted(-kMarkerHitRadius, -kMarkerHitRadius, kMarkerHitRadius + 1,
                                             kMarkerHitRadius + 1);
    }
};

}  // namespace

THistoryChart::THistoryChart(QWidget* parent) : QCustomPlot(parent) {
    setObjectName(QStringLiteral("TTChart"));
    setMouseTracking(true);
    setLocale(QLocale());
    setBackground(palette().window());
    axisRect()->setBackground(Qt::white);
    legend->setVisible(false);

    plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(this, QStringLiteral("Time-Temperature History "),
                                     QFont(font().family(), font().pointSize() + 1, QFont::Bold));
    plotLayout()->addElement(0, 0, title);

    xAxis->setLabel(QStringLiteral("Time (Ma)"));
    yAxis->setLabel(QStringLiteral("Temperature (°C)"));
    xAxis->setRangeReversed(true);
    yAxis->setRangeReversed(true);
    for (QCPAxis* axis : {xAxis, yAxis}) axis->grid()->setPen(QPen(QColor(200, 200, 200), 0, Qt::DotLine));
    xAxis2->setVisible(true);
    yAxis2->setVisible(true);
    xAxis2->setTicks(false);
    yAxis2->setTicks(false);
    xAxis2->setTickLabels(false);
    yAxis2->setTickLabels(false);
    ApplyAxisParams(xAxis, timeAxis_);
    ApplyAxisParams(yAxis, temperatureAxis_);

    pathSeries_ = new TPathGraph(xAxis, yAxis);
    pathSeries_->setName(QStringLiteral("TTPathSeries"));
    pathSeries_->setPen(QPen(Qt::black, 1.5));
    pathSeries_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDiamond, QPen(Qt::black), QBrush(Qt::black), 9));
    pathSeries_->setLineStyle(QCPGraph::lsLine);
    pathSeries_->setAdaptiveSampling(false);

    selectionRect()->setPen(QPen(Qt::black, 1, Qt::DashLine));
    selectionRect()->setBrush(QColor(0, 0, 128, 30));
    connect(selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect&, QMouseEvent* event) { ZoomRectAccepted(QRect(zoomStart_, event->pos())); });

    pathPopup_ = new QMenu(this);
    pathPopup_->setObjectName(QStringLiteral("TTChartPopup"));
    deletePointAction_ = pathPopup_->addAction(QStringLiteral("&Delete Point"));
    clearAllAction_ = pathPopup_->addAction(QStringLiteral("Clear &All"));
    pathPopup_->addSeparator();
    copyBitmapAction_ = pathPopup_->addAction(QStringLiteral("Copy as Bitmap"));
    copyMetafileAction_ = pathPopup_->addAction(QStringLiteral("Copy as Metafile"));
    connect(deletePointAction_, &QAction::triggered, this, &THistoryChart::DeletePointClick);
    connect(clearAllAction_, &QAction::triggered, this, &THistoryChart::ClearAllClick);
    connect(copyBitmapAction_, &QAction::triggered, this, [this] { RunGuarded(this, [this] { CopyAsBitmap(); }); });
    connect(copyMetafileAction_, &QAction::triggered, this, [this] { RunGuarded(this, [this] { CopyAsMetafile(); }); });

    ShowPath();
    UpdateDragLimits();
}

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

std::optional<TTPathPoint> THistoryChart::ReadPosition(const QPointF& pos) const {
    QPointF at = pos;
    const QRect plot = PlotRect();
    if (dragIndex_ >= 0) {
        // A dragged marker may hang over the plot's edge (the present-day point always does).
        const QRect band = plot.adjusted(-kMarkerHitRadius, -kMarkerHitRadius, kMarkerHitRadius, kMarkerHitRadius);
        if (band.contains(pos.toPoint()))
            at = {std::clamp<double>(pos.x(), plot.left(), plot.right()),
                  std::clamp<double>(pos.y(), plot.top(), plot.bottom())};
    }
    if (!plot.contains(at.toPoint())) return std::nullopt;
    double time = xAxis->pixelToCoord(at.x());
    time = std::min(std::max(time, dragTimeMin_), dragTimeMax_);
    return TTPathPoint{time, yAxis->pixelToCoord(at.y())};
}

int THistoryChart::PointAt(const QPointF& pos) const {
    int best = -1;
    double bestDistance = kMarkerHitRadius;
    for (std::size_t i = 0; i < path_.size(); ++i) {
        const QPointF p = PixelOf(path_[i].time, path_[i].temperature);
        const double d = std::max(std::fabs(p.x() - pos.x()), std::fabs(p.y() - pos.y()));
        if (d <= bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

QString THistoryChart::ReadoutText(double time, double temperature) const {
    const QLocale locale;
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

void THistoryChart::UpdateDragLimits() {
    const QCPRange range = xAxis->range();
    const int n = static_cast<int>(path_.size());
    if (dragIndex_ < 0 || dragIndex_ >= n) {
        // No point may be made at a negative time, whatever part of the axis is in view.
        dragTimeMin_ = std::max(0.0, range.lower);
        dragTimeMax_ = range.upper;
        return;
    }
    if (dragIndex_ == 0) {
        dragTimeMin_ = dragTimeMax_ = 0.0;
        return;
    }
    const auto i = static_cast<std::size_t>(dragIndex_);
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
    pathSeries_->setData(times, temps, true);
    replot(QCustomPlot::rpQueuedReplot);
}

void THistoryChart::mousePressEvent(QMouseEvent* event) {
    bool zoomStarting = false;
    RunGuarded(this, [&] {
        if (event->button() == Qt::MiddleButton) {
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
        if (!PlotRect().contains(event->pos()) && PointAt(event->position()) < 0) return;
        if (event->modifiers() & Qt::ControlModifier) {
            zoomStarting = true;
            zoomStart_ = event->pos();
            return;
        }
        PathMouseDown(event->position());
    });
    setSelectionRectMode(zoomStarting ? QCP::srmCustom : QCP::srmNone);
    QCustomPlot::mousePressEvent(event);
}

void THistoryChart::PathMouseDown(const QPointF& pos) {
    dragIndex_ = PointAt(pos);
    if (dragIndex_ == -1) {
        if (const auto p = ReadPosition(pos); p && p->time >= 0.0 && p->temperature >= kAbsoluteZeroC) {
            const auto same =
                std::find_if(path_.begin(), path_.end(), [&](const auto& q) { return q.time == p->time; });
            if (same == path_.end()) {
                const auto at = std::upper_bound(path_.begin(), path_.end(), p->time,
                                                 [](double t, const TTPathPoint& q) { return t < q.time; });
                dragIndex_ = static_cast<int>(path_.insert(at, *p) - path_.begin());
            }
        }
    }
    emit Modified();
    UpdateDragLimits();
    ShowPath();
    emit PathEdited();
}

void THistoryChart::mouseMoveEvent(QMouseEvent* event) {
    RunGuarded(this, [&] {
        if (panning_) {
            const double dTime = xAxis->pixelToCoord(panStart_.x()) - xAxis->pixelToCoord(event->pos().x());
            const double dTemp = yAxis->pixelToCoord(panStart_.y()) - yAxis->pixelToCoord(event->pos().y());
            // Measured on the ranges at the start, so the pan follows the mouse exactly.
            xAxis->setRange(panStartTime_.lower + dTime, panStartTime_.upper + dTime);
            yAxis->setRange(panStartTemp_.lower + dTemp, panStartTemp_.upper + dTemp);
            replot(QCustomPlot::rpQueuedReplot);
            return;
        }
        const auto p = ReadPosition(event->position());
        if (!p) {
            emit ReadoutChanged(QString());
            return;
        }
        emit ReadoutChanged(ReadoutText(p->time, p->temperature));
        if (dragIndex_ >= 0 && dragIndex_ < static_cast<int>(path_.size())) {
            emit Modified();
            path_[static_cast<std::size_t>(dragIndex_)] = {p->time, std::max(p->temperature, kAbsoluteZeroC)};
            ShowPath();
            emit PathEdited();
        } else {
            setCursor(PointAt(event->position()) >= 0 ? Qt::SizeAllCursor : Qt::ArrowCursor);
        }
    });
    QCustomPlot::mouseMoveEvent(event);
}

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
    QCustomPlot::mouseReleaseEvent(event);
    setSelectionRectMode(QCP::srmNone);
}

void THistoryChart::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    RunGuarded(this, [&] {
        if (xAxis->selectTest(event->position(), false) >= 0.0) {
            EditAxis(true);
        } else if (yAxis->selectTest(event->position(), false) >= 0.0) {
            EditAxis(false);
        } else if (!popupShown_ && PlotRect().contains(event->pos()) && !(event->modifiers() & Qt::ControlModifier)) {
            // The second press of a double click grabs the point as any press does.
            PathMouseDown(event->position());
        }
    });
}

void THistoryChart::leaveEvent(QEvent* event) {
    if (dragIndex_ < 0) emit ReadoutChanged(QString());
    QCustomPlot::leaveEvent(event);
}

void THistoryChart::ZoomRectAccepted(const QRect& rect) {
    RunGuarded(this, [&] {
        if (rect.right() < rect.left() && rect.bottom() < rect.top()) {
            UndoZoom();
            return;
        }
        const QRect r = rect.normalized();
        if (r.width() < 2 || r.height() < 2) return;
        xAxis->setRange(xAxis->pixelToCoord(r.left()), xAxis->pixelToCoord(r.right()));
        yAxis->setRange(yAxis->pixelToCoord(r.top()), yAxis->pixelToCoord(r.bottom()));
        zoomed_ = true;
        UpdateDragLimits();
        replot();
    });
}

void THistoryChart::UndoZoom() {
    ApplyAxisParams(xAxis, timeAxis_);
    ApplyAxisParams(yAxis, temperatureAxis_);
    zoomed_ = false;
    panning_ = false;
    UpdateDragLimits();
    replot();
}

void THistoryChart::EditAxis(bool timeAxis) {
    TAxisEditor editor(this);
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
        popupPointIndex_ = PointAt(event->pos());
        deletePointAction_->setEnabled(popupPointIndex_ > 0);  // the present-day point stays
        clearAllAction_->setEnabled(path_.size() > 1);
        popupShown_ = true;
        pathPopup_->popup(event->globalPos());
    });
    event->accept();
}

void THistoryChart::DeletePointClick() {
    popupShown_ = false;
    const int index = popupPointIndex_;
    TDelayThread::Create(kPopupCommandDelayMs, this, [this, index] {
        RunGuarded(this, [&] {
            if (index > 0 && index < static_cast<int>(path_.size())) path_.erase(path_.begin() + index);
            dragIndex_ = -1;
            popupPointIndex_ = -1;
            UpdateDragLimits();
            ShowPath();
            emit PathEdited();
            emit Modified();
        });
    });
}

void THistoryChart::ClearAllClick() {
    popupShown_ = false;
    TDelayThread::Create(kPopupCommandDelayMs, this, [this] {
        RunGuarded(this, [&] {
            path_ = {{0.0, 20.0}};
            dragIndex_ = -1;
            popupPointIndex_ = -1;
            UpdateDragLimits();
            ShowPath();
            emit PathEdited();
            emit Modified();
        });
    });
}

void THistoryChart::RenderWithoutBackground(const std::function<void()>& render) {
    const QBrush background = mBackgroundBrush;
    setBackground(Qt::NoBrush);
    render();
    setBackground(background);
}

void THistoryChart::CopyAsBitmap() {
    QImage image;
    RenderWithoutBackground([&] { image = toPixmap(width(), height()).toImage(); });
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto* data = new QMimeData;
    data->setImageData(image);
    data->setData(QStringLiteral("image/png"), png);
    QApplication::clipboard()->setMimeData(data);
}

void THistoryChart::CopyAsMetafile() {
    QByteArray svg;
    QBuffer buffer(&svg);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size());
    generator.setViewBox(rect());
    generator.setTitle(QStringLiteral("Time-Temperature History"));
    RenderWithoutBackground([&] {
        QCPPainter painter;
        painter.begin(&generator);
        toPainter(&painter, width(), height());
        painter.end();
    });
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/svg+xml"), svg);
    QApplication::clipboard()->setMimeData(data);
}

#pragma once
// Mouse work on the t-T chart shared by the chart, constraint and undo tests.

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <vector>

#include "app/THistoryChart.h"

// The pixel of a time and temperature on the chart.
inline QPoint ChartPoint(const THistoryChart& chart, double time, double temperature) {
    return chart.PixelOf(time, temperature).toPoint();
}

// Press at `from`, move through each point, release at the last one.
inline void DragOnChart(THistoryChart* chart, QPoint from, const std::vector<QPoint>& through,
                        Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(chart, button, modifiers, from);
    for (const QPoint& p : through) QTest::mouseMove(chart, p);
    QTest::mouseRelease(chart, button, modifiers, through.empty() ? from : through.back());
}

// A right click's context menu request at `at`; the pop-up it opens stays open.
inline void RequestChartPopup(THistoryChart* chart, QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, chart->mapToGlobal(at));
    QApplication::sendEvent(chart, &event);
}

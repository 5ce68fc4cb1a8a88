#pragma once
// The legends inside the charts: one look for all, in the corner each chart leaves free.

#include <qcustomplot.h>

// Shows `plot`'s legend in `corner` of `rect`, the axis rect whose inset holds it: translucent
// white on a grey frame, in the chart's font one point smaller, rows close together, not
// selectable.
void ShowInsetLegend(QCustomPlot& plot, QCPAxisRect& rect, Qt::Alignment corner, QSize icon = QSize(16, 8));
